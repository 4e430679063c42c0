#include "Komutlar/SpeechBubble.h"

#include "Platform/MediaClock.h"
#include "Platform/desktop/ReduceMotion.h"
#include "Platform/layers/Layers.h"
#include "Platform/windows/OverlayPanel.h"
#include "Platform/windows/Screens.h"
#include "support/Bekle.h"
#include "support/QtApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using testsupport::waitMs;

using namespace platform::layers;

namespace {

QFont bubbleFont() {
    QFont f = QGuiApplication::font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    return f;
}

// The view size the bubble's layout gives a text: the measured text plus margins and tail.
QSize expectedSize(const QString& text, bool tail) {
    const QSizeF m = TextLayer::measure(text, bubbleFont(), 236, 400);
    return QSize(int(std::ceil(m.width()) + 2 + 72), int(std::ceil(m.height()) + 1 + (tail ? 9 : 0) + 64));
}

void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(w->width() / 2.0, w->height() / 2.0),
                      w->mapToGlobal(QPointF(w->width() / 2.0, w->height() / 2.0)), button, button,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

// Delayed steps run when the test moves time on, not when the machine gets round to a timer.
class ManualTimers {
public:
    SpeechBubble::Schedule schedule() {
        return [this](double seconds, std::function<void()> step) {
            pending_.push_back({now_ + seconds, order_++, std::move(step)});
        };
    }
    // Runs every step due within `seconds`, in the order of their times, and those they schedule in turn.
    void advance(double seconds) {
        const double until = now_ + seconds;
        for (;;) {
            auto next = std::min_element(pending_.begin(), pending_.end(), [](const Step& a, const Step& b) {
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
            if (next == pending_.end() || next->due > until) break;
            now_ = next->due;
            std::function<void()> step = std::move(next->run);
            pending_.erase(next);
            step();
        }
        now_ = until;
    }

private:
    struct Step {
        double due;
        int order;
        std::function<void()> run;
    };
    double now_ = 0;
    int order_ = 0;
    std::vector<Step> pending_;
};

class SpeechBubbleTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        platform::setReduceMotionOverride(false);
    }
    void TearDown() override {
        platform::setReduceMotionOverride(std::nullopt);
        LayerEngine::shared().setClock(nullptr);
    }
    QPointF middle() const {
        const auto s = platform::mainScreen();
        return s ? s->frame.center() : QPointF(400, 300);
    }
};

TEST_F(SpeechBubbleTest, NewBubbleIsEmptyAndFollowDoesNothingBeforeTheFirstShow) {
    SpeechBubble bubble;
    EXPECT_EQ(bubble.panel(), nullptr);
    EXPECT_EQ(bubble.view(), nullptr);
    EXPECT_EQ(bubble.generation(), 0);
    EXPECT_EQ(bubble.tipOffset(), QPointF(0, 0));
    EXPECT_FALSE(bubble.visible());
    bubble.follow({100, 100});
    bubble.dismiss();
    EXPECT_EQ(bubble.panel(), nullptr);
    EXPECT_EQ(bubble.generation(), 0);
}

TEST_F(SpeechBubbleTest, LayoutFollowsTheTextAndSnapshotsAtTwiceThePointSize) {
    const QString shortText = QString::fromUtf8("Ekran görüntüleri toplandı!");
    const QString longText = QString::fromUtf8(
        "Mola zamanı! Biraz kalk, gerin, suyundan bir yudum al; ekranın seni bekler, ben de buradayım.");
    struct Case {
        QString text;
        bool tail;
        const char* name;
    };
    for (const Case& c : {Case{shortText, true, "short, tail"}, Case{longText, true, "long, tail"},
                          Case{shortText, false, "short, no tail"}}) {
        SpeechBubble bubble;
        bubble.show(c.text, middle(), 10, c.tail);
        BubbleView* view = bubble.view();
        ASSERT_NE(view, nullptr);
        const QSize size = expectedSize(c.text, c.tail);
        EXPECT_EQ(view->size(), size) << c.name;
        EXPECT_EQ(bubble.panel()->frame().size(), QSizeF(size));
        EXPECT_EQ(view->tip(), QPointF(size.width() / 2.0, 22));
        EXPECT_EQ(bubble.tipOffset(), view->tip());
        EXPECT_LE(size.width(), 310); // wraps at 236 pt: at most 238 + 72

        LayerEngine::shared().setClock(nullptr);
        waitMs(700); // let the pop-in settle before the picture
        const QByteArray png = platform::veluSnapshot(view);
        ASSERT_FALSE(png.isEmpty());
        const QImage img = QImage::fromData(png, "PNG");
        EXPECT_EQ(img.size(), size * 2);
        EXPECT_EQ(img.pixelColor(2, 2), QColor(92, 120, 153)); // margin: the blue-grey background
        // The body is near-white in its middle (above the tail), and the tail reaches down to the tip.
        const QColor bodyColor =
            img.pixelColor(size.width(), 2 * (size.height() - 22 - (c.tail ? 9 : 0) - 3));
        EXPECT_GT(bodyColor.red(), 240);
        // With a tail, white reaches 2 pt above the tip; without one the body ends at the tip's height.
        const int tipRow = 2 * (size.height() - 22);
        if (c.tail)
            EXPECT_GT(img.pixelColor(size.width(), tipRow - 4).red(), 200);
        else
            EXPECT_LT(img.pixelColor(size.width(), tipRow + 8).red(), 150);
    }
    // A long text takes more lines than a short one and the full wrap width.
    EXPECT_GT(expectedSize(longText, true).height(), expectedSize(shortText, true).height() + 10);
    EXPECT_GE(expectedSize(longText, true).width(), 250);
}

TEST_F(SpeechBubbleTest, PopInSpringsHeightFasterThanWidthAndReducedMotionOnlyFades) {
    platform::ManualClock clock(10);
    LayerEngine::shared().setClock(&clock);
    SpeechBubble bubble;
    bubble.show("Hop!", middle(), 10, true);
    const LayerPtr body = bubble.view()->body();
    EXPECT_EQ(body->opacity(), 1); // the model stays at full opacity and scale
    EXPECT_EQ(body->transform().sx, 1);
    EXPECT_NEAR(body->presentation().opacity, 0, 1e-9);
    EXPECT_NEAR(body->presentation().transform.sy, 0.35, 1e-9);
    EXPECT_NEAR(body->presentation().transform.sx, 0.55, 1e-9);
    clock.advance(0.06);
    LayerEngine::shared().tick();
    EXPECT_NEAR(body->presentation().opacity, 0.5, 1e-9);
    const double sy = (body->presentation().transform.sy - 0.35) / 0.65;
    const double sx = (body->presentation().transform.sx - 0.55) / 0.45;
    EXPECT_GT(sy, sx);
    clock.advance(2);
    LayerEngine::shared().tick();
    EXPECT_FALSE(body->hasAnimations());
    EXPECT_EQ(body->presentation().transform.sx, 1);

    platform::setReduceMotionOverride(true);
    bubble.show("Hop!", middle(), 10, true);
    const LayerPtr reduced = bubble.view()->body();
    EXPECT_EQ(reduced->animationKeys(), QStringList{"fade"});
    EXPECT_DOUBLE_EQ(reduced->animation("fade")->duration, 0.2);
    bubble.dismiss();
    const auto* out = dynamic_cast<const AnimationGroup*>(reduced->animation("out"));
    ASSERT_NE(out, nullptr);
    EXPECT_DOUBLE_EQ(out->duration, 0.16);
    EXPECT_EQ(out->animations.size(), 1u); // no shrink
    clock.advance(0.005);
    LayerEngine::shared().tick();
    EXPECT_NEAR(reduced->presentation().opacity, 1 - (0.005 / 0.16 - 0.01) / 0.99, 1e-6);

    platform::setReduceMotionOverride(false);
    bubble.show("Hop!", middle(), 10, true);
    const LayerPtr full = bubble.view()->body();
    bubble.dismiss();
    clock.advance(0.22 * 0.3); // the swell's peak
    LayerEngine::shared().tick();
    EXPECT_NEAR(full->presentation().transform.sx, 1.05, 1e-6);
    clock.advance(1);
    LayerEngine::shared().tick();
    EXPECT_EQ(full->presentation().opacity, 0); // held invisible until the panel goes
    EXPECT_NEAR(full->presentation().transform.sx, 0.5, 1e-9);
}

TEST_F(SpeechBubbleTest, TimersAreVoidedByEveryLaterShowOrDismiss) {
    ManualTimers timers;
    SpeechBubble bubble(timers.schedule());
    // Two shows in a row: only the second counts and the first timer does nothing.
    bubble.show("bir", middle(), 0.1, true);
    bubble.show("iki", middle(), 0.4, true);
    EXPECT_EQ(bubble.generation(), 2);
    timers.advance(0.2);
    EXPECT_TRUE(bubble.visible());
    EXPECT_TRUE(bubble.panel()->isOnScreen());
    timers.advance(0.3); // past 0.4 s: dismissed, leaving
    EXPECT_FALSE(bubble.visible());
    EXPECT_EQ(bubble.generation(), 3);
    timers.advance(1);
    EXPECT_FALSE(bubble.panel()->isOnScreen());

    // A show during the leave stays; the pending order-out does not hide it.
    bubble.show("üç", middle(), 0.05, true);
    timers.advance(0.12);
    EXPECT_FALSE(bubble.visible());
    bubble.show("dört", middle(), 10, true);
    timers.advance(1);
    EXPECT_TRUE(bubble.visible());
    EXPECT_TRUE(bubble.panel()->isOnScreen());

    // A dismiss with nothing on show changes nothing, not even a pending order-out.
    bubble.dismiss();
    const int gen = bubble.generation();
    bubble.dismiss();
    EXPECT_EQ(bubble.generation(), gen);
    timers.advance(1);
    EXPECT_FALSE(bubble.panel()->isOnScreen());
}

TEST_F(SpeechBubbleTest, ClickStartsTheLeaveFirstThenCallsTheOwner) {
    ManualTimers timers;
    SpeechBubble bubble(timers.schedule());
    bubble.show("tıkla", middle(), 10, true);
    bool sawLeaving = false;
    int calls = 0;
    bubble.onClick = [&] {
        ++calls;
        sawLeaving = !bubble.visible();
        // The owner may show the next bubble from its callback.
        bubble.show("sonraki", {300, 300}, 10, false);
    };
    // Only the primary button clicks: the owner's click may undo a tidy.
    click(bubble.view(), Qt::RightButton);
    click(bubble.view(), Qt::MiddleButton);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(bubble.visible());
    click(bubble.view());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(sawLeaving);
    EXPECT_TRUE(bubble.visible());
    waitMs(50); // the replaced view is deleted later, not inside its own event

    // Without an owner callback the bubble only leaves.
    bubble.onClick = nullptr;
    click(bubble.view());
    EXPECT_FALSE(bubble.visible());
    timers.advance(1);
    EXPECT_FALSE(bubble.panel()->isOnScreen());

    // The bubble gone before its timers and click: nothing happens.
    auto gone = std::make_unique<SpeechBubble>(timers.schedule());
    gone->show("kısa", middle(), 0.05, true);
    gone.reset();
    timers.advance(1);
}

TEST_F(SpeechBubbleTest, FollowKeepsTheBubble4PointsInsideTheScreenExceptAtTheBottom) {
    const auto screens = platform::screens();
    if (screens.empty()) GTEST_SKIP() << "no screen";
    const QRectF f = screens.front().frame;
    SpeechBubble bubble;
    bubble.show("kenar", f.center(), 10, true);
    const QSizeF size = bubble.panel()->frame().size();
    const QPointF off = bubble.tipOffset();
    struct Case {
        QPointF tip;
        QPointF origin;
    };
    const Case cases[] = {
        // Rounded halves go away from zero.
        {f.center() + QPointF(0.5, 0.5),
         QPointF(std::round(f.center().x() + 0.5 - off.x()), std::round(f.center().y() + 0.5 - off.y()))},
        {QPointF(f.x() + 3, f.center().y()), QPointF(f.x() + 4, f.center().y() - off.y())},
        {QPointF(f.right() - 3, f.center().y()),
         QPointF(f.x() + f.width() - size.width() - 4, f.center().y() - off.y())},
        {QPointF(f.center().x(), f.y() + f.height() - 2),
         QPointF(f.center().x() - off.x(), f.y() + f.height() - size.height() - 4)},
        // The bottom sets no limit.
        {QPointF(f.center().x(), f.y() + 1), QPointF(f.center().x() - off.x(), f.y() + 1 - off.y())},
        // On no screen: the main screen's edges.
        {QPointF(f.x() - 500, f.center().y()), QPointF(f.x() + 4, f.center().y() - off.y())},
    };
    for (const Case& c : cases) {
        bubble.follow(c.tip);
        EXPECT_EQ(bubble.panel()->frame().topLeft(),
                  QPointF(std::round(c.origin.x()), std::round(c.origin.y())))
            << c.tip.x() << "," << c.tip.y();
        EXPECT_EQ(bubble.panel()->frame().size(), size);
    }
}

} // namespace
