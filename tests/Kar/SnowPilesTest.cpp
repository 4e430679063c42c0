/*
 * Drives SnowController through scans, window follows, presses and direct calls, and checks the
 * snow heights, resting edges and flakes that result. A test places windows in the rig's fake
 * world, lets a scan build piles and edges, sets heights by hand, then changes the world or clock
 * and looks at what the controller did. Scans and refreshes read the world, so a window has to be
 * moved and time advanced before them, while follow is handed the frame and time itself.
 * Coordinates grow upward and columns are 3 pt wide, so snow lies at a frame's y plus its height.
 * Pile, edge and icon keys share one number space, with 0 for the floor.
 */
#include "support/QtApp.h"
#include "support/SnowRig.h"

#include <cmath>
#include <gtest/gtest.h>

using testsupport::SnowRig;
using Edge = SnowController::Edge;

namespace {

// GoogleTest builds a fresh fixture, and with it a fresh rig, per test, so no snow or clock time
// carries over. The rig member is constructed before SetUp runs.
class Piles : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ensureQtApp(); }
    SnowRig rig;

    // Returns copies in the controller's own order, so a result stays valid after a later scan or
    // follow rewrites the edges.
    std::vector<Edge> edgesOf(quint32 key) {
        std::vector<Edge> out;
        for (const Edge& e : rig.s().edges)
            if (e.key == key) out.push_back(e);
        return out;
    }
    // Adds up h, the heights the simulation works with, and not shown, which can still be easing
    // towards them.
    float total(quint32 key) {
        float sum = 0;
        for (float h : rig.pile(key).h)
            sum += h;
        return sum;
    }
};

} // namespace

TEST_F(Piles, FirstScanMakesFloorAndWindowPilesAndEdges) {
    rig.world.addWindow(7, QRectF(100, 300, 301, 200));
    rig.scan();
    const auto& floor = rig.pile(0);
    // A 1920 pt wide screen at 3 pt per column gives 640 columns.
    EXPECT_EQ(floor.h.size(), 640u);
    EXPECT_EQ(floor.y, 40);
    EXPECT_EQ(floor.maxH, 18);
    const auto& win = rig.pile(7);
    EXPECT_EQ(win.h.size(), 101u); // ceil(301 / 3)
    EXPECT_EQ(win.originX, 100);
    EXPECT_EQ(win.y, 500);
    EXPECT_EQ(win.maxH, 13);
    ASSERT_EQ(edgesOf(7).size(), 1u);
    // The edge lies at 300 + 200 = 500 and runs from 100 to 100 + 301 = 401.
    EXPECT_EQ(edgesOf(7)[0], (Edge{7, 500, 100, 401}));
    // The floor has a pile but adds no rectangle; only the window does.
    EXPECT_EQ(rig.s().rects.size(), 1u);
    EXPECT_TRUE(rig.s().pilesDirty);
}

// A window dragged steadily keeps the same share per 0.1 s whether the movement is seen by one scan or by six
// quick follows; at 450 pt/s or less it keeps everything.
TEST_F(Piles, FastMovesShedSnowByTheSpeed) {
    struct Case {
        double speed;
        double expectedKeep;
    };
    // The slower cases fit a loss rate of 7 * (speed - 450) / 650 per second: at 775 that is 3.5,
    // so 0.1 s keeps exp(-0.35), about 70%. Just past 1100 the rate jumps to 34 per second, which
    // leaves about 3%.
    const Case cases[] = {{775, std::exp(-0.35)},
                          {1100, std::exp(-7 * 650.0 / 650 * 0.1)},
                          {1101, std::exp(-3.4)},
                          {450, 1.0},
                          {300, 1.0}};
    for (const Case& c : cases) {
        for (int steps : {1, 6}) {
            if (c.speed == 1100 && steps == 6) continue; // exactly at the limit only one step is exact
            // Each case needs its own rig, since shed snow and the advanced clock would distort
            // the next one.
            SnowRig r;
            r.world.addWindow(7, QRectF(100, 300, 300, 200));
            r.scan();
            r.fill(7, 5);
            const double dt = 0.1 / steps;
            for (int k = 1; k <= steps; ++k) {
                r.world.media.advance(dt);
                // The frame is computed from the start position and not added up, so one step and
                // six steps end at the same place.
                const QRectF f(100 + c.speed * dt * k, 300, 300, 200);
                r.world.moveWindow(7, f);
                if (steps == 1)
                    r.scan();
                else
                    r.s().follow(7, f, r.now());
            }
            EXPECT_NEAR(r.pile(7).h[10], 5 * c.expectedKeep, 1e-3)
                << c.speed << " pt/s in " << steps << " steps";
            // Shedding must not hold the pile back: it ends exactly where the window does.
            EXPECT_EQ(r.pile(7).originX, 100 + c.speed * 0.1);
        }
    }
}

TEST_F(Piles, TinyOrLateMovesOnlyFollow) {
    rig.world.addWindow(7, QRectF(100, 300, 300, 200));
    rig.scan();
    rig.fill(7, 5);
    rig.world.media.advance(0.1);
    rig.world.moveWindow(7, QRectF(100.4, 300.5, 300, 200));
    rig.scan();
    // A shift of 0.4 by 0.5 pt is too small to count as moving, yet the pile still takes the new
    // origin.
    EXPECT_EQ(rig.s().moving.count(7), 0u);
    EXPECT_EQ(rig.pile(7).originX, 100.4);
    // Seen 0.5 s later: any distance moves the snow along without shedding.
    rig.world.media.advance(0.5);
    // The jump of nearly 800 pt in 0.5 s would be far above the shedding speeds, but the gap
    // between sightings is too long to treat it as a drag.
    rig.world.moveWindow(7, QRectF(900, 300, 300, 200));
    rig.scan();
    EXPECT_EQ(rig.pile(7).h[10], 5);
    EXPECT_EQ(rig.s().moving.count(7), 1u);
    EXPECT_TRUE(rig.s().flakes.empty());
}

TEST_F(Piles, ResizeKeepsLeftColumns) {
    rig.world.addWindow(7, QRectF(100, 300, 180, 200));
    rig.scan();
    rig.fill(7, 4);
    rig.world.moveWindow(7, QRectF(100, 300, 360, 200));
    rig.scan();
    std::vector<float> wider(120, 0);
    // 180 pt make 60 columns and 360 pt make 120. The old columns stay at the left and the new
    // ones start empty, in shown as well as in h.
    std::fill(wider.begin(), wider.begin() + 60, 4.0f);
    EXPECT_EQ(rig.pile(7).h, wider);
    EXPECT_EQ(rig.pile(7).shown, wider);
    rig.world.moveWindow(7, QRectF(100, 300, 150, 200));
    rig.scan();
    // Narrowing to 150 pt cuts the pile to its first 50 columns.
    EXPECT_EQ(rig.pile(7).h, std::vector<float>(50, 4));
}

TEST_F(Piles, ClosedWindowSpillsAndKeepsItsOutlineUntilItSlumps) {
    rig.world.addWindow(7, QRectF(100, 300, 300, 200));
    rig.world.addWindow(8, QRectF(600, 300, 300, 200));
    rig.scan();
    rig.fill(7, 5);
    rig.fill(8, 0.2f);
    rig.world.removeWindow(7);
    rig.world.removeWindow(8);
    rig.scan();
    EXPECT_EQ(rig.s().piles.count(8), 0u) << "little snow vanishes at once";
    ASSERT_EQ(rig.s().piles.count(7), 1u);
    // The heights drop to zero at once as the snow turns into flakes; the pile entry stays only so
    // that its outline can sink.
    EXPECT_EQ(total(7), 0);
    EXPECT_FALSE(rig.s().flakes.empty());
    EXPECT_EQ(rig.s().ghostEdges.size(), 1u);
    // The cap of 200 frames, about 3.3 s, keeps the test from looping forever if the pile never
    // goes away.
    for (int i = 0; i < 200 && rig.s().piles.count(7); ++i)
        rig.s().easePiles(1.0f / 60);
    EXPECT_EQ(rig.s().piles.count(7), 0u);
    EXPECT_TRUE(rig.s().ghostEdges.empty());
}

TEST_F(Piles, WindowSeenAgainDropsItsGhostEdges) {
    rig.world.addWindow(7, QRectF(100, 300, 300, 200));
    rig.scan();
    rig.fill(7, 5);
    rig.world.removeWindow(7);
    rig.scan();
    ASSERT_FALSE(rig.s().ghostEdges.empty());
    rig.world.addWindow(7, QRectF(100, 300, 300, 200));
    rig.scan();
    // Otherwise the returned window would have two edges at the same place, the ghost and the real
    // one.
    EXPECT_TRUE(rig.s().ghostEdges.empty());
    EXPECT_EQ(edgesOf(7).size(), 1u);
}

TEST_F(Piles, FloorEdgeIsCutByWindowsReachingOverIt) {
    rig.world.addWindow(1, QRectF(500, 20, 400, 300));
    rig.world.addWindow(2, QRectF(915, 30, 400, 300)); // leaves a 15 pt gap: no edge there
    rig.scan();
    const auto floor = edgesOf(0);
    ASSERT_EQ(floor.size(), 2u);
    // The windows span x 500 to 900 and 915 to 1315, and both reach across the floor's y of 40, so
    // only the outer parts remain.
    EXPECT_EQ(floor[0], (Edge{0, 40, 0, 500}));
    EXPECT_EQ(floor[1], (Edge{0, 40, 1315, 1920}));
}

TEST_F(Piles, SubtractAndResized) {
    using Segs = std::vector<std::pair<double, double>>;
    // Only the x ranges matter here: 20 to 30 and 50 to 150 are cut out of 0 to 100. A rectangle
    // that merely touches the end, as in the next check, cuts nothing.
    EXPECT_EQ(SnowController::subtract({{0, 100}}, {QRectF(20, 0, 10, 5), QRectF(50, 0, 100, 5)}),
              (Segs{{0, 20}, {30, 50}}));
    EXPECT_EQ(SnowController::subtract({{0, 100}}, {QRectF(100, 0, 10, 5)}), (Segs{{0, 100}}));
    EXPECT_EQ(SnowController::resized({1, 2}, 3), (std::vector<float>{1, 2, 0}));
    EXPECT_EQ(SnowController::resized({1, 2, 3}, 2), (std::vector<float>{1, 2}));
}

TEST_F(Piles, RelaxLimitsSlopeSmoothsAndMelts) {
    rig.s().setLevel(SnowController::Level::light);
    rig.s().piles[5] = SnowController::Pile{{5, 0}, {5, 0}, 0, 100, 13, 0};
    rig.s().relax();
    // 3.6 + 1.4 is still 5, so this pass moves snow to the lower neighbour without losing any.
    EXPECT_NEAR(rig.pile(5).h[0], 3.6, 1e-5);
    EXPECT_NEAR(rig.pile(5).h[1], 1.4, 1e-5);

    // Smoothing uses the neighbours as they were before the pass.
    rig.s().piles.clear();
    rig.s().piles[6] = SnowController::Pile{{0, 2, 0, 2}, {}, 0, 100, 13, 0};
    rig.s().relax();
    // Gives 1.2 here and 0.8 in the next column. Updating in place would feed 1.2 instead of 2
    // into the second result.
    EXPECT_NEAR(rig.pile(6).h[1], 2 + 0.2f * (0 + 0 - 4), 1e-5);
    EXPECT_NEAR(rig.pile(6).h[2], 0 + 0.2f * (2 + 2 - 0), 1e-5);
    EXPECT_NEAR(rig.s().maxPile, 2, 1e-5);

    // Level off: 18 pt drops below 0.3 after 57 relaxations, not before.
    rig.s().setLevel(SnowController::Level::off);
    rig.s().piles.clear();
    rig.s().piles[5] = SnowController::Pile{{18, 18}, {18, 18}, 0, 100, 13, 0};
    for (int i = 0; i < 56; ++i)
        rig.s().relax();
    // Checking both 56 and 57 passes pins the melting rate from both sides, since a flat pile has
    // no slope to level out.
    EXPECT_GE(rig.s().maxPile, 0.3f);
    rig.s().relax();
    EXPECT_LT(rig.s().maxPile, 0.3f);
}

TEST_F(Piles, DepositNeverLiftsAboveTheWavyCap) {
    rig.scan();
    const Edge floor{0, 40, 0, 1920};
    for (int i = 0; i < 200; ++i)
        rig.s().deposit(floor, 1.0f, 5, 3);
    // The cap at this column is well below the floor's maxH of 18, and 200 deposits on the same
    // spot settle at it.
    EXPECT_NEAR(rig.pile(0).h[0], 13.95, 1e-3);
    // A column already above its cap is left alone.
    rig.s().piles[0].h[0] = 17;
    rig.s().deposit(floor, 1.0f, 5, 3);
    // The cap limits what is added and never pulls existing snow down, so 17 stays.
    EXPECT_EQ(rig.pile(0).h[0], 17);
}

TEST_F(Piles, TaperIndexAndScoop) {
    const Edge e{9, 0, 0, 100};
    // 17 is halfway up a 34 pt ramp, hence the sine of a quarter pi. The 20 pt edge further down
    // fits a shorter ramp of 9 pt, 0.45 of its length, with 4.5 as its middle.
    EXPECT_NEAR(SnowController::taper(e, 17), std::pow(std::sin(M_PI / 4), 0.8), 1e-4);
    EXPECT_EQ(SnowController::taper(e, 0), 0);
    EXPECT_EQ(SnowController::taper(e, 50), 1);
    EXPECT_NEAR(SnowController::taper(Edge{9, 0, 0, 20}, 4.5f), std::pow(std::sin(0.5 * M_PI / 2), 0.8),
                1e-5);

    SnowController::Pile p{std::vector<float>(10, 4), std::vector<float>(10, 4), 300, 100, 13, 0};
    // A position left of the origin still gives column 0, so callers get a usable index there.
    EXPECT_EQ(rig.s().index(p, 297.5f), 0);
    EXPECT_EQ(rig.s().index(p, 303.5f), 1);
    rig.s().piles[9] = p;
    const float took = rig.s().scoop(Edge{9, 100, 300, 330}, 310, 5, 1);
    // x 310 falls in column 3, which is emptied; its neighbours lose half and columns two away
    // lose nothing. The result is the height removed, 2 + 4 + 2 = 8.
    EXPECT_NEAR(took, 4 * 0.5f + 4 + 4 * 0.5f, 1e-4);
    EXPECT_EQ(rig.pile(9).h[1], 4);
    EXPECT_EQ(rig.pile(9).h[2], 2);
    EXPECT_EQ(rig.pile(9).h[3], 0);
    EXPECT_EQ(rig.pile(9).h[4], 2);
    EXPECT_EQ(rig.pile(9).h[5], 4);
    EXPECT_GT(rig.s().urgentUntil, rig.now());
}

TEST_F(Piles, AvalancheMakesLooseFlakesWithinTheLimits) {
    rig.s().piles[9] =
        SnowController::Pile{std::vector<float>(100, 10), std::vector<float>(100, 10), 300, 100, 13, 0};
    // The last argument is the share that stays, so 0.5 leaves columns of 5 and 0 sheds
    // everything.
    rig.s().avalanche(rig.s().piles[9], QPointF(400, 200), 0.5f);
    // area 3000, half of it over 12 per flake: 125 flakes.
    EXPECT_EQ(rig.s().flakes.size(), 125u);
    for (const auto& f : rig.s().flakes) {
        EXPECT_TRUE(f.loose && f.near);
        EXPECT_GE(f.vy, 10 + 50);
    }
    EXPECT_EQ(rig.pile(9).h[0], 5);
    // With 2190 flakes present only 10 more fit. The full pile would give 3000 / 12 = 250, which
    // is first cut to 170 and then to those 10.
    rig.s().flakes.assign(2190, {});
    rig.s().piles[9].h.assign(100, 10);
    rig.s().avalanche(rig.s().piles[9], QPointF(), 0);
    EXPECT_EQ(rig.s().flakes.size(), 2200u) << "at most 170 counted, none beyond the flake limit";
}

TEST_F(Piles, FollowMovesEdgesRectsAndLead) {
    rig.world.addWindow(7, QRectF(100, 300, 300, 200));
    rig.scan();
    rig.world.media.advance(1.0 / 60);
    // 5 and 2 pt in 1/60 s are 300 and 120 pt/s, so the lead comes to 2.1 and 0.84 pt.
    rig.s().follow(7, QRectF(105, 302, 300, 200), rig.now());
    EXPECT_EQ(edgesOf(7)[0], (Edge{7, 502, 105, 405}));
    EXPECT_EQ(rig.s().rects[0], QRectF(105, 302, 300, 200));
    const QPointF lead = rig.s().lead.at(7);
    EXPECT_NEAR(lead.x(), 0.5 * 0.014 * 300, 1e-6);
    EXPECT_NEAR(lead.y(), 0.5 * 0.014 * 120, 1e-6);
    for (int i = 0; i < 60; ++i)
        rig.s().easePiles(1.0f / 60);
    // The lead fades while piles ease and its entry is erased, so a window at rest leaves none
    // behind.
    EXPECT_TRUE(rig.s().lead.empty());
}

// Between scans a dragged window cuts, and then frees again, the edge of a window behind it at once.
TEST_F(Piles, ADraggedWindowCoversAndUncoversEdgesBehindItWithoutAScan) {
    rig.world.addWindow(8, QRectF(100, 300, 300, 200));
    rig.world.addWindow(7, QRectF(600, 350, 300, 200));
    rig.scan();
    ASSERT_EQ(edgesOf(8), (std::vector<Edge>{{8, 500, 100, 400}}));
    const int scans = rig.world.tracker().refreshCount;
    rig.pressed = true;
    rig.mouse = QPointF(750, 450);
    // This refresh registers the press on window 7, which must happen before the window moves for
    // the next refresh to follow it.
    rig.s().refreshWorld(rig.now());
    rig.world.media.advance(0.05);
    rig.world.moveWindow(7, QRectF(250, 350, 300, 200));
    rig.s().refreshWorld(rig.now());
    // Window 7 spans y 350 to 550 and so crosses the edge at 500, hiding it from x 250 on. Its own
    // edge at 550 lies above window 8 and stays whole.
    EXPECT_EQ(edgesOf(8), (std::vector<Edge>{{8, 500, 100, 250}}));
    EXPECT_EQ(edgesOf(7), (std::vector<Edge>{{7, 550, 250, 550}}));
    EXPECT_EQ(rig.s().rects[0], QRectF(250, 350, 300, 200));
    rig.world.media.advance(0.05);
    rig.world.moveWindow(7, QRectF(600, 350, 300, 200));
    rig.s().refreshWorld(rig.now());
    EXPECT_EQ(edgesOf(8), (std::vector<Edge>{{8, 500, 100, 400}}));
    // An unchanged count proves that the edges came from following alone, not from a rescan.
    EXPECT_EQ(rig.world.tracker().refreshCount, scans);
    // A scan takes over from the followed frames.
    rig.world.moveWindow(7, QRectF(200, 350, 300, 200));
    rig.scan();
    EXPECT_EQ(edgesOf(8), (std::vector<Edge>{{8, 500, 100, 200}}));
}

TEST_F(Piles, PressAndDragOnAnIconSpillsItsSnowUpward) {
    rig.s().icons.icons = {{0x80000001u, 100, 164, 600}};
    rig.s().icons.version = 1;
    rig.s().icons.pollCount = 1;
    rig.scan();
    // 64 pt / 3 is 21.3, rounded up to 22 columns.
    ASSERT_EQ(rig.pile(0x80000001u).h.size(), 22u);
    ASSERT_EQ(edgesOf(0x80000001u).size(), 1u);
    rig.fill(0x80000001u, 4);

    rig.pressed = true;
    rig.mouse = QPointF(130, 570);
    rig.s().refreshWorld(rig.now());
    // The press alone only selects the icon; the 6 pt drag that follows lifts it and throws off
    // its snow.
    EXPECT_EQ(rig.s().pressedIcon, 0x80000001u);
    rig.mouse = QPointF(136, 570);
    rig.s().refreshWorld(rig.now());
    EXPECT_TRUE(rig.s().lifted.count(0x80000001u));
    EXPECT_TRUE(edgesOf(0x80000001u).empty());
    ASSERT_FALSE(rig.s().flakes.empty());
    for (const auto& f : rig.s().flakes)
        EXPECT_GE(f.vy, 40);
    // The icon takes no snow until the icon query runs again.
    rig.scan();
    EXPECT_TRUE(edgesOf(0x80000001u).empty());
    rig.s().icons.pollCount = 2;
    rig.s().icons.version = 2;
    rig.scan();
    EXPECT_EQ(edgesOf(0x80000001u).size(), 1u);
}

TEST_F(Piles, PressOverAWindowNeverSelectsAnIconAndPartlyCoveredIconsKeepWidePieces) {
    rig.s().icons.icons = {{0x80000001u, 100, 164, 600}};
    rig.s().icons.version = 1;
    rig.world.addWindow(7, QRectF(140, 400, 300, 205)); // covers x 140... of the icon's top
    rig.scan();
    const auto e = edgesOf(0x80000001u);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0], (Edge{0x80000001u, 600, 100, 140}));
    rig.pressed = true;
    rig.mouse = QPointF(150, 580);
    rig.s().refreshWorld(rig.now());
    EXPECT_FALSE(rig.s().pressedIcon);
    // The pointer is inside both the icon and the window. The window wins and is tracked as moving
    // although it has not moved yet.
    EXPECT_EQ(rig.s().moving.count(7), 1u);
}
