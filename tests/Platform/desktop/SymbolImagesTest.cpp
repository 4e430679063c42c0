// The tray's paw must be legible on the desktop panels people have, light and dark. Measured the way the
// accessibility guidelines measure a graphic against what is next to it: the icon is drawn over the panel's
// colour, and each of its pixels' contrast ratio with the panel is computed from relative luminance.
#include "Platform/desktop/SymbolImages.h"

#include "support/QtApp.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

double channel(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(const QColor& c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The share of the icon's solid pixels that stand at least 3:1 apart from the panel, and the best ratio.
struct Legibility {
    double share = 0;
    double best = 1;
};
Legibility onPanel(const QImage& icon, const QColor& panel) {
    QImage shown(icon.size(), QImage::Format_RGB32);
    shown.fill(panel);
    QPainter(&shown).drawImage(0, 0, icon);
    int solid = 0, apart = 0;
    Legibility out;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            if (qAlpha(icon.pixel(x, y)) < 255) continue;
            ++solid;
            const double r = contrast(shown.pixelColor(x, y), panel);
            apart += r >= 3;
            out.best = std::max(out.best, r);
        }
    out.share = solid ? double(apart) / solid : 0;
    return out;
}

} // namespace

TEST(SymbolImages, TrayPawStandsOutOnLightAndDarkPanels) {
    testsupport::ensureQtApp();
    const QIcon paw = platform::symbolIcon(QStringLiteral("pawprint.fill"));
    ASSERT_FALSE(paw.isNull());
    const struct {
        const char* panel;
        QColor colour;
    } panels[] = {
        {"trayer's default (light)", QColor(0xdc, 0xda, 0xd5)},
        {"Xfce's default (dark)", QColor(0x35, 0x35, 0x35)},
        {"black", QColor(Qt::black)},
        {"white", QColor(Qt::white)},
    };
    for (int size : {16, 22, 24, 32}) {
        const QImage icon = paw.pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(icon.size(), QSize(size, size));
        for (const auto& p : panels) {
            const Legibility l = onPanel(icon, p.colour);
            // A good part of the paw, not a stray pixel, carries its shape at 3:1 or better.
            EXPECT_GE(l.share, 0.25) << p.panel << " at " << size << " px";
            EXPECT_GE(l.best, 3) << p.panel << " at " << size << " px";
        }
    }
}
