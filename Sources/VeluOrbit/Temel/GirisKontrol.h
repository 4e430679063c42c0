#pragma once

#include "Platform/layers/Layers.h"

#include <QAccessible>
#include <QPointF>
#include <QString>
#include <Qt>
#include <optional>

// An interactive piece of the onboarding card (a button, the language menu, a text field's frame).
// The card routes the mouse to the front-most control under the pointer; every other click, hover and
// drop reaches the scene behind. Points are card points: 720 × 480, origin bottom left, y up.
class GirisKontrol {
public:
    virtual ~GirisKontrol() = default;

    virtual bool icerir(QPointF kartNoktasi) const = 0;
    virtual bool etkin() const { return true; }
    // The press turned on (true) or off (false, also when the pointer left before release).
    virtual void basiliDegisti(bool basili) { (void)basili; }
    // Released over the control: do its action.
    virtual void tetikle() = 0;
    virtual QString ipucu() const { return {}; }
    virtual Qt::CursorShape imlec() const { return Qt::ArrowCursor; }

    // What assistive technology is told: the control's name, its role (a button unless it says otherwise;
    // NoRole keeps it out, as for a frame around a platform widget that speaks for itself) and the layer
    // it is drawn in.
    virtual QString erisimAdi() const { return ipucu(); }
    virtual QAccessible::Role erisimRolu() const { return QAccessible::Button; }
    virtual platform::layers::LayerPtr erisimKatmani() const { return {}; }
    // A choice among several (the kind chips): whether it is the chosen one; none for a plain button.
    virtual std::optional<bool> erisimSecili() const { return std::nullopt; }
};

// A text or picture that assistive technology reads as one element.
struct ErisimEtiketi {
    QString ad;
    QAccessible::Role rol = QAccessible::StaticText;
    platform::layers::LayerPtr katman;
};
