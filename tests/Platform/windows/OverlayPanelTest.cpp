#include "Platform/windows/OverlayPanel.h"

#include "Platform/windows/Screens.h"
#include "support/QtApp.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

// The panel off any window system (the offscreen platform): everything but the X11 properties works.
TEST(OverlayPanel, FramesContentAndMouseHandlingOffscreen) {
    testsupport::ensureQtApp();
    platform::OverlayPanel panel(3);
    EXPECT_EQ(panel.level(), 3);
    EXPECT_EQ(panel.windowNumber(), 0u);
    EXPECT_FALSE(panel.isOnScreen());
    const Qt::WindowFlags f = panel.windowFlags();
    EXPECT_TRUE(f.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(f.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(f.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));

    // Global points are y up from the first screen's bottom left.
    const double h = QGuiApplication::primaryScreen()->geometry().height();
    panel.setFrame(QRectF(100, 50, 240, 170));
    EXPECT_EQ(panel.frame(), QRectF(100, 50, 240, 170));
    EXPECT_EQ(panel.geometry(), QRect(100, int(h - 220), 240, 170));
    // Half points survive in frame() although the window itself sits on whole pixels.
    panel.setFrame(QRectF(100.5, 50, 240, 170));
    EXPECT_EQ(panel.frame().x(), 100.5);

    auto* view = new QWidget;
    panel.setContentView(view);
    EXPECT_EQ(panel.contentView(), view);
    EXPECT_EQ(view->parentWidget(), &panel);
    EXPECT_EQ(view->geometry(), panel.rect());
    panel.setFrame(QRectF(0, 0, 300, 200));
    EXPECT_EQ(view->size(), QSize(300, 200));

    panel.setIgnoresMouseEvents(true);
    EXPECT_TRUE(panel.ignoresMouseEvents());
    ASSERT_TRUE(panel.windowHandle());
    EXPECT_TRUE(panel.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    panel.setIgnoresMouseEvents(false);
    EXPECT_FALSE(panel.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));

    panel.orderFront();
    EXPECT_TRUE(panel.isOnScreen());
    EXPECT_EQ(panel.windowNumber(), 0u); // not X11
    panel.orderOut();
    EXPECT_FALSE(panel.isOnScreen());

    // Replacing the content hands the old view back, detached.
    QWidget other;
    panel.setContentView(&other);
    EXPECT_EQ(view->parentWidget(), nullptr);
    delete view;
    panel.setContentView(nullptr);
}
