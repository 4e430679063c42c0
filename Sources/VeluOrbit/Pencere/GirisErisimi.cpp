#include "GirisErisimi.h"

#include "GirisGorunumu.h"
#include "Temel/CizimErisimi.h"

namespace {

// An element's identity across redraws: a control by its object, a text or picture by its role and label.
QString anahtarOf(const GirisGorunumu::ErisimOgesi& o) {
    if (o.kontrol) return QStringLiteral("k:%1").arg(quintptr(o.kontrol));
    return QStringLiteral("e:%1:%2").arg(int(o.rol)).arg(o.ad);
}

// The card: its drawn elements first, then its platform widgets (the name field).
class KartErisimi : public CizimErisimi {
public:
    explicit KartErisimi(GirisGorunumu* kart)
        : CizimErisimi(kart, QAccessible::Pane, QStringLiteral("Tamsel")) {}

    GirisGorunumu* kart() const { return static_cast<GirisGorunumu*>(widget()); }

    std::vector<CizimOgesi> cizimOgeleri() const override {
        std::vector<CizimOgesi> sonuc;
        GirisKontrol* odak = kart()->hasFocus() ? kart()->odakliKontrol() : nullptr;
        for (const auto& o : kart()->erisimOgeleri()) {
            // Card frames are measured from the bottom edge.
            const QPointF sol =
                GirisGorunumu::widgetNoktasi(o.cerceve.topLeft() + QPointF(0, o.cerceve.height()));
            GirisKontrol* k = o.kontrol;
            sonuc.push_back({.anahtar = anahtarOf(o),
                             .ad = o.ad,
                             .rol = o.rol,
                             .alan = QRect(sol.toPoint(), o.cerceve.size().toSize()),
                             .kontrol = k != nullptr,
                             .etkin = !k || k->etkin(),
                             .odakli = k && k == odak,
                             .isaretli = k ? k->erisimSecili() : std::nullopt,
                             .yardim = k ? k->ipucu() : QString()});
        }
        return sonuc;
    }

    void bas(const QString& anahtar) override {
        for (const auto& o : kart()->erisimOgeleri())
            if (o.kontrol && anahtarOf(o) == anahtar) o.kontrol->tetikle();
    }
};

} // namespace

void girisErisiminiKur() {
    cizimErisiminiKur<GirisGorunumu, KartErisimi>();
}

void girisOdagiBildir(GirisGorunumu* kart, GirisKontrol* kontrol) {
    if (!kart) return;
    for (const auto& o : kart->erisimOgeleri())
        if (o.kontrol == kontrol) return CizimErisimi::odagiBildir(kart, anahtarOf(o));
}
