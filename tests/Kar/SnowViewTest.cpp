#include "Kar/SnowView.h"

#include "support/QtApp.h"

#include <QApplication>
#include <QPaintEvent>
#include <gtest/gtest.h>

namespace {

// Rows of `perRow` 4 × 4 boxes, one row every 20 pixels: each row is one band of the region.
QRegion rows(int count, int perRow) {
    QRegion r;
    for (int y = 0; y < count; ++y)
        for (int x = 0; x < perRow; ++x)
            r += QRect(x * 10, y * 20, 4, 4);
    return r;
}

// The paint events a widget receives, with their regions.
class PaintLog : public QObject {
public:
    std::vector<QRegion> paints;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) paints.push_back(static_cast<QPaintEvent*>(e)->region());
        return false;
    }
};

} // namespace

// Batches hold whole bands, at most the limit of rectangles unless a band alone holds more, and together
// they are the damage.
TEST(SnowDamage, BatchesAreWholeBandsWithinTheLimit) {
    struct Case {
        QRegion damage;
        int maxRects;
        std::vector<int> rectsPerBatch;
    };
    for (const Case& c : {Case{QRegion(), 10, {}}, Case{rows(3, 3), 10, {9}}, Case{rows(5, 4), 8, {8, 8, 4}},
                          Case{rows(4, 4), 10, {8, 8}}, Case{rows(2, 12), 10, {12, 12}}}) {
        const std::vector<QRegion> batches = damageBatches(c.damage, c.maxRects);
        std::vector<int> counts;
        QRegion together;
        for (const QRegion& b : batches) {
            counts.push_back(b.rectCount());
            EXPECT_TRUE((together & b).isEmpty()) << "batches do not overlap";
            together += b;
        }
        EXPECT_EQ(counts, c.rectsPerBatch) << c.damage.rectCount() << " rectangles, limit " << c.maxRects;
        EXPECT_EQ(together, c.damage);
    }
}

// The boxes' union, rounded out to rows across and kept exact along them, as few rectangles as the region
// needs: rows alike make one band.
TEST(SnowDamage, RowRegionRoundsBoxesOutToRows) {
    const QRect bounds(0, 0, 100, 50);
    struct Case {
        std::vector<QRect> boxes;
        QRegion region;
        int rects;
    };
    for (const Case& c : {
             Case{{}, QRegion(), 0}, Case{{QRect(10, 5, 6, 6)}, QRegion(10, 4, 6, 8), 1}, // rows 4…11
             Case{{QRect(10, 5, 6, 6), QRect(12, 6, 6, 6)}, QRegion(10, 4, 8, 8), 1},     // one flake moved
             Case{{QRect(10, 0, 4, 4), QRect(14, 0, 4, 4)}, QRegion(10, 0, 8, 4), 1},     // side by side
             Case{{QRect(10, 0, 4, 4), QRect(30, 2, 4, 4)},
                  QRegion(10, 0, 4, 4) + QRegion(30, 0, 4, 8),
                  3},                                                                      // apart, staggered
             Case{{QRect(95, 47, 20, 20), QRect(-5, -5, 3, 3)}, QRegion(95, 44, 5, 6), 1}, // cut to bounds
         }) {
        const QRegion r = rowRegion(c.boxes, bounds, 4);
        EXPECT_EQ(r, c.region) << c.boxes.size() << " boxes";
        EXPECT_EQ(r.rectCount(), c.rects) << c.boxes.size() << " boxes";
    }
}

// A flake that moves damages little more than the pixels it covered and covers: what is damaged the X
// server copies and the compositing manager blends again.
TEST(SnowDamage, AMovingFlakeDamagesLittleMoreThanItsBoxes) {
    testsupport::ensureQtApp();
    SnowView view(QSizeF(1920, 1080));
    QImage screen(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    view.count = 1;
    view.buffer[0] = SnowView::Instance{500, 500, 3.2f, 1};
    view.draw();
    view.render(&screen); // painted: nothing is pending
    ASSERT_TRUE(view.pendingDamage().isEmpty());
    view.buffer[0].y -= 4; // a frame of a fast flake at 20 frames a second
    view.buffer[0].x += 1;
    view.draw();
    long area = 0;
    for (const QRect& r : view.pendingDamage())
        area += long(r.width()) * r.height();
    // The disc reaches 3.95 from its centre: boxes of 11 × 11 pixels, 4 apart, within two rows.
    EXPECT_LE(area, 12 * 2 * SnowView::kDamageRow);
    EXPECT_TRUE(view.pendingDamage().contains(QPoint(500, 580)));
    EXPECT_TRUE(view.pendingDamage().contains(QPoint(501, 584)));
}

// A frame of flakes spread over a 4K screen damages about a thousand rectangles; the view paints them in
// batches, once the frame's work is done, and each paint clears what it painted from the pending damage.
TEST(SnowDamage, ViewPaintsALargeDamageInBatches) {
    testsupport::ensureQtApp();
    SnowView view(QSizeF(3840, 2160));
    view.show();
    QApplication::processEvents();
    PaintLog log;
    view.installEventFilter(&log);

    view.count = 1000;
    for (int i = 0; i < view.count; ++i)
        view.buffer[size_t(i)] =
            SnowView::Instance{float(37 + (i * 379) % 3760), float(30 + (i * 53) % 2100), 2, 1};
    view.draw();
    const QRegion damage = view.pendingDamage();
    ASSERT_GT(damage.rectCount(), 2 * SnowView::kRectsPerPaint);
    EXPECT_TRUE(log.paints.empty()) << "nothing is painted within the frame's own work";
    for (int i = 0; i < 5 && !view.pendingDamage().isEmpty(); ++i)
        QApplication::processEvents();

    EXPECT_TRUE(view.pendingDamage().isEmpty());
    ASSERT_GE(log.paints.size(), 3u);
    QRegion painted;
    for (const QRegion& p : log.paints) {
        EXPECT_LE(p.rectCount(), SnowView::kRectsPerPaint);
        painted += p;
    }
    EXPECT_EQ(painted & damage, damage);
}
