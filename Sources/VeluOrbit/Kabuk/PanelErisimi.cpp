/*
 * Presents the painted panel to assistive technology as a list of controls and passes a press back
 * to the panel as a click. The list, a press and a focus notice each ask the panel for its current
 * state, and an element's key ties the three together.
 */
#include "PanelErisimi.h"

#include "Panel.h"
#include "Temel/CizimErisimi.h"

namespace {

using Oge = PanelGorunumu::Oge;

// Kind number and index, so the picker's level 2 is "1:2". Presses and focus notices are matched
// by this text, so it has to stay unique within a layout.
QString anahtarOf(const Oge& o) {
    return QStringLiteral("%1:%2").arg(int(o.tur)).arg(o.sira);
}

// The switches are check boxes and the text links links; everything else is a button.
QAccessible::Role rolOf(Oge::Tur t) {
    switch (t) {
    case Oge::Tur::onden:
    case Oge::Tur::simgeler:
        return QAccessible::CheckBox;
    case Oge::Tur::duvarGeri:
    case Oge::Tur::giris:
    case Oge::Tur::cik:
        return QAccessible::Link;
    default:
        return QAccessible::Button;
    }
}

class PanelErisimi : public CizimErisimi {
public:
    explicit PanelErisimi(PanelGorunumu* panel)
        : CizimErisimi(panel, QAccessible::Pane, QStringLiteral("Tamsel")) {}

    PanelGorunumu* panel() const { return static_cast<PanelGorunumu*>(widget()); }

    std::vector<CizimOgesi> cizimOgeleri() const override {
        std::vector<CizimOgesi> sonuc;
        const auto odak = panel()->hasFocus() ? panel()->odakliOge() : std::nullopt;
        for (const Oge& o : panel()->ogeler()) {
            sonuc.push_back({.anahtar = anahtarOf(o),
                             .ad = panel()->baslik(o.tur, o.sira),
                             .rol = rolOf(o.tur),
                             .alan = o.alan.toAlignedRect(),
                             .kontrol = true,
                             .etkin = o.etkin,
                             .odakli = odak && odak->tur == o.tur && odak->sira == o.sira,
                             .isaretli = isaretli(o),
                             .yardim = yardim(o)});
        }
        return sonuc;
    }

    void bas(const QString& anahtar) override {
        // The loop runs over a copy of the layout, so a click that changes the model cannot
        // disturb it. A key the layout no longer has does nothing, and tikla ignores a disabled
        // element.
        for (const Oge& o : panel()->ogeler())
            if (anahtarOf(o) == anahtar) panel()->tikla(o);
    }

private:
    // A snow level that cannot be chosen says why.
    static QString yardim(const Oge& o) {
        return o.tur == Oge::Tur::segment && !o.etkin ? PanelGorunumu::karYokNotu() : QString();
    }

    // The switches show their field, and the picker's segments which level is chosen.
    std::optional<bool> isaretli(const Oge& o) const {
        // Null once the model is destroyed, as the panel holds it weakly; no element then has a
        // checked state.
        const PanelModeli* m = panel()->model();
        if (!m) return std::nullopt;
        switch (o.tur) {
        case Oge::Tur::onden:
            return m->onden();
        case Oge::Tur::simgeler:
            return m->simgeler();
        case Oge::Tur::segment:
            return m->kar() == o.sira;
        default:
            return std::nullopt;
        }
    }
};

} // namespace

void panelErisiminiKur() {
    cizimErisiminiKur<PanelGorunumu, PanelErisimi>();
}

void panelOdagiBildir(PanelGorunumu* panel) {
    // A null panel, or one without a focused element, sends nothing.
    if (const auto o = panel ? panel->odakliOge() : std::nullopt)
        CizimErisimi::odagiBildir(panel, anahtarOf(*o));
}
