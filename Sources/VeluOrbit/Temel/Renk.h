/*
 * Returns fixed colours, each built anew from literal channel fractions, so nothing depends on
 * static initialisation order and callers share no state.
 */
#pragma once

#include <QColor>

// The onboarding palette (sRGB).
namespace Renk {
inline QColor yazi() {
    return QColor::fromRgbF(1, 1, 1, 1);
}
inline QColor murekkep() {
    return QColor::fromRgbF(0.165f, 0.106f, 0.18f, 1);
}
inline QColor gece() {
    return QColor::fromRgbF(0.05f, 0.09f, 0.24f, 1);
}
// The only translucent colour here: alpha 0.6 leaves 40% of what lies beneath visible when painted
// normally.
inline QColor golge() {
    return QColor::fromRgbF(0.02f, 0.05f, 0.18f, 0.6f);
}
inline QColor ay() {
    return QColor::fromRgbF(0.99f, 0.86f, 0.57f, 1);
}
inline QColor kehribar() {
    return QColor::fromRgbF(0.996f, 0.529f, 0.318f, 1);
}
inline QColor pembe() {
    return QColor::fromRgbF(0.976f, 0.412f, 0.537f, 1);
}
inline QColor lila() {
    return QColor::fromRgbF(0.66f, 0.71f, 1, 1);
}
inline QColor uyari() {
    return QColor::fromRgbF(1, 0.74f, 0.66f, 1);
}
inline QColor onay() {
    return QColor::fromRgbF(0.47f, 0.9f, 0.66f, 1);
}
inline QColor kar() {
    return QColor::fromRgbF(0.9f, 0.94f, 1, 1);
}
inline QColor dugmeUst() {
    return QColor::fromRgbF(1, 0.62f, 0.32f, 1);
}
// Differs from dugmeUst mostly in green, about 102 of 255 against 158.
inline QColor dugmeAlt() {
    return QColor::fromRgbF(0.975f, 0.4f, 0.19f, 1);
}
} // namespace Renk
