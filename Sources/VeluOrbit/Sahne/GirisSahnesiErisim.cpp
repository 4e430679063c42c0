// The scene's pieces for the keyboard and assistive technology: the folder, the photo cards with their
// remove buttons and the kind chips of the photo step.
#include "GirisSahnesi.h"
#include "Temel/Dil.h"
#include "Temel/Metinler.h"

#include <QPointer>

using namespace platform::layers;

// A control of the scene as the card's Tab order and assistive technology see it. The pointer never
// reaches it (it contains no point): clicks go through the scene's own hit test.
class GirisSahnesi::ErisimKontrolu final : public GirisKontrol {
public:
    bool icerir(QPointF) const override { return false; }
    void tetikle() override {
        if (eylem) eylem();
    }
    QString erisimAdi() const override { return ad; }
    QAccessible::Role erisimRolu() const override { return rol; }
    LayerPtr erisimKatmani() const override { return katman; }
    std::optional<bool> erisimSecili() const override { return secili; }

    QString ad;
    QAccessible::Role rol = QAccessible::Button;
    LayerPtr katman;
    std::optional<bool> secili;
    std::function<void()> eylem;
};

std::vector<GirisSahnesi::ErisimOgesi> GirisSahnesi::erisimOgeleri() const {
    std::vector<ErisimOgesi> sonuc;
    QHash<QString, std::shared_ptr<ErisimKontrolu>> listelenen;
    // The control of that identity, made on first use; its action holds the scene weakly.
    auto kontrol = [&](const QString& anahtar, const QString& ad, QAccessible::Role rol,
                       const LayerPtr& katman, std::function<void(GirisSahnesi&)> eylem) {
        std::shared_ptr<ErisimKontrolu> k = erisimKontrolleri_.value(anahtar);
        if (!k) k = std::make_shared<ErisimKontrolu>();
        k->ad = ad;
        k->rol = rol;
        k->katman = katman;
        k->secili.reset();
        QPointer<GirisSahnesi> zayif(const_cast<GirisSahnesi*>(this));
        k->eylem = [zayif, eylem = std::move(eylem)] {
            if (zayif) eylem(*zayif);
        };
        listelenen.insert(anahtar, k);
        sonuc.push_back({{}, k.get()});
        return k.get();
    };

    if (durum_.adim == GirisAkisi::Adim::fotograf) {
        kontrol(QStringLiteral("klasor"), L(QStringLiteral("Fotoğraf seç"), QStringLiteral("Choose photos")),
                QAccessible::Button, klasorArka_, [](GirisSahnesi& s) { s.klasoreBasildi(); });
        for (size_t i = 0; i < fotolar_.size(); ++i) {
            const QString id = fotolar_[i].id;
            const LayerPtr kart = fotoKatmanlari_.value(id);
            if (!kart) continue;
            const int n = int(i) + 1;
            sonuc.push_back({{Metin::fotoAdi(n), QAccessible::Graphic, kart}, nullptr});
            LayerPtr sil = kart;
            for (const LayerPtr& alt : kart->sublayers())
                if (alt->name == QLatin1String("sil")) sil = alt;
            kontrol(QStringLiteral("sil:") + id, Metin::fotoKaldir(n), QAccessible::Button, sil,
                    [id](GirisSahnesi& s) {
                        if (s.fotoSilindi) s.fotoSilindi(id);
                    });
        }
        // The chips in the order they stand, left to right.
        for (const QString& tur : {QStringLiteral("cat"), QStringLiteral("dog")}) {
            const auto hap = haplar_.constFind(tur);
            if (hap == haplar_.cend() || !hap->zemin) continue;
            const QString ad = tur == QLatin1String("dog") ? L(QStringLiteral("Köpek"), QStringLiteral("Dog"))
                                                           : L(QStringLiteral("Kedi"), QStringLiteral("Cat"));
            ErisimKontrolu* k = kontrol(QStringLiteral("tur:") + tur, ad, QAccessible::RadioButton,
                                        hap->zemin, [tur](GirisSahnesi& s) {
                                            for (const OyuncuPtr& o : s.oyuncular_)
                                                if (o && o->etiket == tur) return s.hayvanaTiklandi(o);
                                        });
            k->secili = tur == durum_.tur;
        }
    }
    erisimKontrolleri_ = std::move(listelenen);
    return sonuc;
}
