/*
 * Checks how the tracker turns a window list and a set of screens into the edges a pet can stand
 * on and snow can settle on. Each test builds a Rig, fills its fake list front to back, calls
 * refresh with a made-up time and reads the tracker's public results. Frames are global and y-up,
 * so the top of a window is its y plus its height. The parameterised suite covers the geometry;
 * the tests after it cover filtering, full-screen detection, repeated numbers, single-window
 * lookups and refreshes that get no answer.
 */
#include "Evcil/WorldTracker.h"

#include "Platform/fakes/FakeWindowList.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using platform::FakeWindowList;
using platform::ScreenInfo;
using platform::WindowInfo;

namespace {

// A 1920 x 1080 first screen with a 40 pt dock and a 25 pt menu bar, and a 1280 x 1024 screen to its right.
const ScreenInfo kMain{QRectF(0, 0, 1920, 1080), QRectF(0, 40, 1920, 1015), "main"};
// Visible area and frame are the same here, so this floor lies at y 0. On kMain the floor lies at
// 40 and the visible top at 40 + 1015 = 1055, the height from which the top-margin cases below are
// measured.
const ScreenInfo kSide{QRectF(1920, 0, 1280, 1024), QRectF(1920, 0, 1280, 1024), "side"};

// An expected window edge. Its y is the top of the window: the frame (100, 200, 400, 300) gives y
// 200 + 300 = 500 and runs from 100 to 100 + 400 = 500.
Surface edge(quint32 owner, double y, double minX, double maxX) {
    return Surface{owner, y, minX, maxX};
}
// A floor has no owner, which is what tells it from a window edge. It takes its height from the
// visible area but its width from the whole frame.
Surface floorOf(const ScreenInfo& s) {
    return Surface{std::nullopt, s.visibleFrame.y(), s.frame.left(), s.frame.right()};
}

// Member order matters: the tracker is built from the list and a callback that uses screens and
// screenQueries, so it has to be declared after them. The callback holds this, so a Rig must not
// be copied or moved.
struct Rig {
    std::shared_ptr<FakeWindowList> list = std::make_shared<FakeWindowList>();
    std::vector<ScreenInfo> screens{kMain, kSide};
    int screenQueries = 0;
    // The callback reads screens afresh at each call, so a test can change or empty them between
    // two refreshes.
    WorldTracker tracker{list, [this] {
                             ++screenQueries;
                             return screens;
                         }};

    // Appends at the back: the window added first is the frontmost and can cover those added
    // later.
    void add(quint32 id, QRectF frame) { list->windows.push_back(FakeWindowList::window(id, frame)); }
};

// Drops the floors and keeps the order of the rest, so the comparisons below also check the order
// of the edges.
std::vector<Surface> edgesOnly(const std::vector<Surface>& all) {
    std::vector<Surface> out;
    for (const Surface& s : all)
        if (s.ownerID) out.push_back(s);
    return out;
}

} // namespace

// Google Test finds this through the namespace of Surface, so it has to stay outside the unnamed
// namespace above.
void PrintTo(const Surface& s, std::ostream* os) {
    *os << "{" << (s.ownerID ? std::to_string(*s.ownerID) : "floor") << " y=" << s.y << " " << s.minX << ".."
        << s.maxX << "}";
}

// Building the tracker does not refresh it. The cast is needed because Qt returns the process id
// as a 64-bit number.
TEST(WorldTracker, StartsEmptyAndKnowsItsOwnProcess) {
    Rig rig;
    EXPECT_TRUE(rig.tracker.windows.empty());
    EXPECT_TRUE(rig.tracker.surfaces.empty());
    EXPECT_EQ(rig.tracker.refreshCount, 0);
    EXPECT_EQ(rig.tracker.lastRefresh, 0);
    EXPECT_EQ(rig.tracker.ownPID, qint32(QCoreApplication::applicationPid()));
}

TEST(WorldTracker, NoWindowsGivesOneFloorPerScreenInOrder) {
    Rig rig;
    rig.tracker.refresh(3.5);
    EXPECT_EQ(rig.tracker.lastRefresh, 3.5);
    EXPECT_EQ(rig.tracker.refreshCount, 1);
    EXPECT_TRUE(rig.tracker.windows.empty());
    EXPECT_TRUE(rig.tracker.byID.empty());
    EXPECT_TRUE(rig.tracker.fullscreenRects.empty());
    const std::vector<Surface> floors{floorOf(kMain), floorOf(kSide)};
    EXPECT_EQ(rig.tracker.surfaces, floors);
    EXPECT_EQ(rig.tracker.snowSurfaces, floors);
    // Both counts cover construction and the refresh together.
    EXPECT_EQ(rig.screenQueries, 2);
    EXPECT_EQ(rig.list->listQueries, 1);
}

// Window arrangements (front to back, global y-up frames) and the edges they leave for the pet and the snow.
struct Arrangement {
    const char* name;
    std::vector<std::pair<quint32, QRectF>> windows;
    // Window edges only, in the order the tracker lists them. An edge for the pet needs 70 pt of
    // width and must lie at least 30 pt below the visible top; snow takes shorter and higher ones.
    std::vector<Surface> pet;
    std::vector<Surface> snow;
};

// Makes a failure show the name of the arrangement instead of its raw bytes.
void PrintTo(const Arrangement& a, std::ostream* os) {
    *os << a.name;
}

class Arrangements : public ::testing::TestWithParam<Arrangement> {};

TEST_P(Arrangements, GiveTheseEdges) {
    const Arrangement& a = GetParam();
    Rig rig;
    for (const auto& [id, frame] : a.windows)
        rig.add(id, frame);
    rig.tracker.refresh(1);
    EXPECT_EQ(edgesOnly(rig.tracker.surfaces), a.pet);
    EXPECT_EQ(edgesOnly(rig.tracker.snowSurfaces), a.snow);
    // The floors always close both lists.
    ASSERT_GE(rig.tracker.surfaces.size(), 2u);
    // The size check above keeps back() from being called on an empty list. The last floor belongs
    // to the last screen, kSide.
    EXPECT_EQ(rig.tracker.surfaces.back(), floorOf(kSide));
    EXPECT_EQ(rig.tracker.snowSurfaces.back(), floorOf(kSide));
}

// In the split case, window 1 has its top at 500 from 100 to 500, and window 2 in front covers
// 150..300. That leaves 100..150, at 50 pt too short for the pet, and 300..500, which serves both.
// A front window cuts only if it reaches past the edge by more than a small tolerance: 2 pt does
// not count, 2.5 pt does. A window over both screens belongs to the one holding its middle:
// 1700..2300 has its middle at 2000, so 1920..2300 is left.
INSTANTIATE_TEST_SUITE_P(
    WorldTracker, Arrangements,
    ::testing::Values(
        Arrangement{
            "single", {{1, QRectF(100, 200, 400, 300)}}, {edge(1, 500, 100, 500)}, {edge(1, 500, 100, 500)}},
        Arrangement{"smallest tracked window",
                    {{1, QRectF(100, 200, 120, 60)}},
                    {edge(1, 260, 100, 220)},
                    {edge(1, 260, 100, 220)}},
        Arrangement{"too narrow or too low: neither edge nor cover",
                    {{2, QRectF(250, 400, 119, 300)},
                     {3, QRectF(250, 450, 300, 59)},
                     {1, QRectF(100, 200, 400, 300)}},
                    {edge(1, 500, 100, 500)},
                    {edge(1, 500, 100, 500)}},
        // Left piece 50 pt: a snow edge only.
        Arrangement{"front window splits the edge",
                    {{2, QRectF(150, 300, 150, 400)}, {1, QRectF(100, 200, 400, 300)}},
                    {edge(2, 700, 150, 300), edge(1, 500, 300, 500)},
                    {edge(2, 700, 150, 300), edge(1, 500, 100, 150), edge(1, 500, 300, 500)}},
        Arrangement{"front window bottom 2 pt above the edge does not cut",
                    {{2, QRectF(100, 502, 400, 100)}, {1, QRectF(100, 200, 400, 300)}},
                    {edge(2, 602, 100, 500), edge(1, 500, 100, 500)},
                    {edge(2, 602, 100, 500), edge(1, 500, 100, 500)}},
        Arrangement{"front window top 2 pt above the edge does not cut",
                    {{2, QRectF(150, 300, 200, 202)}, {1, QRectF(100, 200, 400, 300)}},
                    {edge(2, 502, 150, 350), edge(1, 500, 100, 500)},
                    {edge(2, 502, 150, 350), edge(1, 500, 100, 500)}},
        Arrangement{
            "front window bottom 2.5 pt below the edge cuts",
            {{2, QRectF(150, 497.5, 200, 100)}, {3, QRectF(0, 0, 1, 1)}, {1, QRectF(100, 200, 400, 300)}},
            {edge(2, 597.5, 150, 350), edge(1, 500, 350, 500)},
            {edge(2, 597.5, 150, 350), edge(1, 500, 100, 150), edge(1, 500, 350, 500)}},
        Arrangement{"a covered top leaves nothing",
                    {{2, QRectF(50, 100, 600, 600)}, {1, QRectF(100, 200, 400, 300)}},
                    {edge(2, 700, 50, 650)},
                    {edge(2, 700, 50, 650)}},
        // Pieces 100..150, 280..300 and 430..540: 20 pt is too short even for snow.
        Arrangement{
            "two front windows cut three pieces, short ones drop",
            {{2, QRectF(150, 300, 130, 300)},
             {3, QRectF(300, 300, 130, 300)},
             {1, QRectF(100, 200, 440, 300)}},
            {edge(2, 600, 150, 280), edge(3, 600, 300, 430), edge(1, 500, 430, 540)},
            {edge(2, 600, 150, 280), edge(3, 600, 300, 430), edge(1, 500, 100, 150), edge(1, 500, 430, 540)}},
        Arrangement{"edge exactly 70 pt stays for the pet, 69 does not",
                    {{2, QRectF(170, 300, 261, 300)}, {1, QRectF(100, 200, 400, 300)}},
                    {edge(2, 600, 170, 431), edge(1, 500, 100, 170)},
                    {edge(2, 600, 170, 431), edge(1, 500, 100, 170), edge(1, 500, 431, 500)}},
        Arrangement{"top 20 pt below the visible top: snow only",
                    {{1, QRectF(100, 835, 400, 200)}},
                    {},
                    {edge(1, 1035, 100, 500)}},
        Arrangement{"top exactly 30 pt below the visible top: both",
                    {{1, QRectF(100, 825, 400, 200)}},
                    {edge(1, 1025, 100, 500)},
                    {edge(1, 1025, 100, 500)}},
        Arrangement{"wider than its screen: clipped to the screen",
                    {{1, QRectF(-100, 100, 2200, 300)}},
                    {edge(1, 400, 0, 1920)},
                    {edge(1, 400, 0, 1920)}},
        Arrangement{"on the second screen",
                    {{1, QRectF(2000, 100, 300, 300)}},
                    {edge(1, 400, 2000, 2300)},
                    {edge(1, 400, 2000, 2300)}},
        Arrangement{"spread over both screens: the screen of its middle clips it",
                    {{1, QRectF(1700, 100, 600, 300)}},
                    {edge(1, 400, 1920, 2300)},
                    {edge(1, 400, 1920, 2300)}},
        Arrangement{"top above every screen: no edge, but it still covers",
                    {{2, QRectF(300, 400, 300, 1200)}, {1, QRectF(100, 200, 400, 300)}},
                    {edge(1, 500, 100, 300)},
                    {edge(1, 500, 100, 300)}},
        Arrangement{"entirely off screen", {{1, QRectF(5000, 5000, 300, 300)}}, {}, {}},
        Arrangement{"zero-size windows are ignored",
                    {{2, QRectF(200, 300, 0, 0)}, {1, QRectF(100, 200, 400, 300)}},
                    {edge(1, 500, 100, 500)},
                    {edge(1, 500, 100, 500)}}),
    [](const ::testing::TestParamInfo<Arrangement>& info) {
        // Test names may hold only letters, digits and underscores, so "on the second screen"
        // becomes "on_the_second_screen". Two names that differ only in punctuation would collide,
        // since names in a suite must be unique.
        std::string n;
        for (const char* c = info.param.name; *c; ++c)
            n += std::isalnum(uchar(*c)) ? *c : '_';
        return n;
    });

TEST(WorldTracker, FiltersWindowsByOwnerLayerAlphaAndNumber) {
    Rig rig;
    const QRectF f(100, 200, 400, 300);
    // Shifts each window right by ten times its number, so a frame tells which window it came
    // from.
    auto w = [&](quint32 id) { return FakeWindowList::window(id, f.translated(id * 10, 0)); };

    WindowInfo dock = w(1);
    dock.layer = 20;
    WindowInfo noPid = w(2); // another program's window that does not say whose it is
    noPid.ownerPid.reset();
    WindowInfo ownPanel = w(3);
    ownPanel.ownerPid = rig.tracker.ownPID;
    WindowInfo ownOnboarding = w(4);
    ownOnboarding.ownerPid = rig.tracker.ownPID;
    WindowInfo faint = w(5);
    faint.alpha = 0.04;
    WindowInfo justVisible = w(6);
    justVisible.alpha = 0.05;
    WindowInfo opaque = w(7);
    WindowInfo unnumbered = w(0);
    rig.list->windows = {dock, noPid, ownPanel, ownOnboarding, faint, justVisible, opaque, unnumbered};
    // Exempts window 4 from the rule that drops the program's own windows; window 3 has the same
    // owner and no exemption.
    rig.tracker.ownSurfaceWindows = {4};

    rig.tracker.refresh(1);
    std::vector<quint32> ids;
    for (const TrackedWindow& t : rig.tracker.windows)
        ids.push_back(t.id);
    // Window 1 drops out for its layer, 3 for its owner, 5 for its alpha and 0 for its number. An
    // alpha of exactly 0.05 passes, and so does a window without an owner.
    EXPECT_EQ(ids, (std::vector<quint32>{2, 4, 6, 7}));
    EXPECT_EQ(rig.tracker.byID.size(), 4u);

    // The exemption is looked up at each refresh, so clearing it removes window 4 at the next one.
    rig.tracker.ownSurfaceWindows.clear();
    rig.tracker.refresh(2);
    EXPECT_FALSE(rig.tracker.window(4));
    EXPECT_EQ(rig.tracker.window(7)->frame, f.translated(70, 0));
}

TEST(WorldTracker, FullScreenRects) {
    Rig rig;
    rig.add(1, QRectF(0.5, 0.5, 1919, 1079)); // 1 pt short of the main screen both ways: full screen
    rig.add(2, QRectF(1920, 0, 1280, 1024));  // exactly the side screen
    rig.add(3, QRectF(0, 0, 3200, 1080));     // over both screens: fits in neither
    rig.add(4, QRectF(0, 0, 1918, 1080));     // 2 pt short: not full screen
    rig.add(5, QRectF(-1, -1, 1922, 1082));   // 1 pt beyond every side: full screen
    rig.tracker.refresh(1);
    // The rectangles are the windows' own frames, not those of the screens they fill, and follow
    // the order of the list.
    EXPECT_EQ(rig.tracker.fullscreenRects,
              (std::vector<QRectF>{QRectF(0.5, 0.5, 1919, 1079), QRectF(1920, 0, 1280, 1024),
                                   QRectF(-1, -1, 1922, 1082)}));
    EXPECT_EQ(rig.tracker.windows.size(), 5u);

    // Two mirrored screens with one frame: the window is listed once.
    Rig mirrored;
    // The window fits both entries, so adding one rectangle per matching screen would give two.
    mirrored.screens = {kMain, kMain};
    mirrored.add(1, QRectF(0, 0, 1920, 1080));
    mirrored.tracker.refresh(1);
    EXPECT_EQ(mirrored.tracker.fullscreenRects.size(), 1u);
    EXPECT_EQ(mirrored.tracker.surfaces.size(), 2u); // two floors; its top is above the visible area
}

// Where a window manager keeps the windows' states, a window is full-screen when it says so: a maximised
// window on a desktop without a panel covers the screen and is not.
TEST(WorldTracker, FullScreenIsTheWindowsOwnWordWhereTheWindowManagerKnowsIt) {
    // known says whether a state is kept for the window at all and stated what that state is;
    // fullscreen is the expected result. The frame decides only when known is false.
    struct Case {
        const char* what;
        bool known, stated;
        QRectF frame;
        bool fullscreen;
    } const cases[] = {
        {"maximised, covering the screen", true, false, QRectF(0, 0, 1920, 1080), false},
        {"full-screen by its state", true, true, QRectF(0, 0, 1920, 1080), true},
        {"full-screen by its state, not yet grown", true, true, QRectF(100, 100, 800, 600), true},
        {"no state kept, covering the screen", false, false, QRectF(0, 0, 1920, 1080), true},
        {"no state kept, smaller", false, false, QRectF(100, 100, 800, 600), false},
    };
    for (const Case& c : cases) {
        Rig rig;
        WindowInfo w = FakeWindowList::window(1, c.frame);
        w.fullscreenKnown = c.known;
        w.fullscreen = c.stated;
        rig.list->windows.push_back(w);
        rig.tracker.refresh(1);
        EXPECT_EQ(rig.tracker.fullscreenRects.size(), c.fullscreen ? 1u : 0u) << c.what;
        // Full-screen or not, the window stays tracked.
        EXPECT_EQ(rig.tracker.windows.size(), 1u) << c.what;
    }
}

TEST(WorldTracker, FrontEntryWinsWhenNumbersRepeat) {
    Rig rig;
    rig.add(9, QRectF(100, 100, 300, 300));
    rig.add(9, QRectF(700, 100, 300, 300));
    rig.tracker.refresh(1);
    // Both entries stay in the list, but a lookup by number gives the front one, at x 100 rather
    // than 700.
    EXPECT_EQ(rig.tracker.windows.size(), 2u);
    EXPECT_EQ(rig.tracker.window(9)->frame, QRectF(100, 100, 300, 300));
}

TEST(WorldTracker, VisibleRelativeSegmentReachesEightPointsBeyondEitherEnd) {
    Rig rig;
    rig.add(2, QRectF(150, 300, 150, 400));
    rig.add(1, QRectF(100, 200, 400, 300)); // pet edge 300..500, relative 200..400; 100..150 is too short
    rig.tracker.refresh(1);
    using Seg = std::optional<std::pair<double, double>>;
    // Positions count from the left end of the window: 300..500 less 100 is 200..400. The 8 pt
    // widen only the test, from 192 to 408; the segment returned keeps its real ends.
    EXPECT_EQ(rig.tracker.visibleRelSegment(1, 300), Seg({200, 400}));
    EXPECT_EQ(rig.tracker.visibleRelSegment(1, 192), Seg({200, 400}));
    EXPECT_EQ(rig.tracker.visibleRelSegment(1, 408), Seg({200, 400}));
    EXPECT_EQ(rig.tracker.visibleRelSegment(1, 191.5), Seg());
    EXPECT_EQ(rig.tracker.visibleRelSegment(1, 408.5), Seg());
    EXPECT_EQ(rig.tracker.visibleRelSegment(1, 25), Seg()); // on the piece that is a snow edge only
    // Window 2 starts at 150 and nothing covers its top, so its segment runs over its full width.
    EXPECT_EQ(rig.tracker.visibleRelSegment(2, 75), Seg({0, 150}));
    EXPECT_EQ(rig.tracker.visibleRelSegment(77, 0), Seg());
}

TEST(WorldTracker, QuickFrameAsksForOneWindowWithoutFilters) {
    Rig rig;
    WindowInfo tiny = FakeWindowList::window(1, QRectF(10, 10, 20, 20));
    tiny.ownerPid = rig.tracker.ownPID;
    tiny.layer = 20;
    WindowInfo minimised = FakeWindowList::window(2, QRectF(100, 100, 300, 300));
    minimised.onScreen = false;
    rig.list->windows = {tiny, minimised};

    // No refresh has run, so the answer comes straight from the list. Size, owner and layer would
    // each keep this window out of a refresh, yet its frame is returned.
    EXPECT_EQ(rig.tracker.quickFrame(1), QRectF(10, 10, 20, 20));
    EXPECT_EQ(rig.tracker.quickFrame(2), std::nullopt);
    EXPECT_EQ(rig.tracker.quickFrame(3), std::nullopt); // closed
    EXPECT_EQ(rig.list->listQueries, 0);

    // Without screens there is no frame, even for a window that is still listed.
    rig.screens.clear();
    EXPECT_EQ(rig.tracker.quickFrame(1), std::nullopt);
}

TEST(WorldTracker, MissingScreensOrWindowListKeepTheOldPicture) {
    Rig rig;
    rig.add(1, QRectF(100, 200, 400, 300));
    rig.tracker.refresh(1);
    const auto windows = rig.tracker.windows;
    const auto surfaces = rig.tracker.surfaces;
    const auto snow = rig.tracker.snowSurfaces;
    // With the list emptied, a refresh that took its answer would lose window 1, so the
    // comparisons below show that the old results were kept.
    rig.list->windows.clear();

    rig.screens.clear();
    rig.tracker.refresh(2);
    rig.tracker.refresh(3);
    EXPECT_EQ(rig.tracker.refreshCount, 3);
    EXPECT_EQ(rig.tracker.lastRefresh, 3);
    // Without screens the refresh still counts and notes its time, but stops before asking for the
    // windows.
    EXPECT_EQ(rig.list->listQueries, 1);

    rig.screens = {kMain, kSide};
    // The screens are back, so this refresh does get as far as the list, which now gives no
    // answer. That differs from an empty answer, tested last.
    rig.list->available = false;
    rig.tracker.refresh(4);
    EXPECT_EQ(rig.tracker.refreshCount, 4);
    EXPECT_EQ(rig.tracker.windows, windows);
    EXPECT_EQ(rig.tracker.surfaces, surfaces);
    EXPECT_EQ(rig.tracker.snowSurfaces, snow);
    EXPECT_EQ(rig.tracker.byID.size(), 1u);

    // An empty answer is an answer: only the floors remain.
    rig.list->available = true;
    rig.tracker.refresh(5);
    EXPECT_TRUE(rig.tracker.windows.empty());
    EXPECT_TRUE(rig.tracker.byID.empty());
    EXPECT_EQ(rig.tracker.surfaces.size(), 2u);
}
