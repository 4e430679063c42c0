#pragma once

#include "DesktopIcons.h"
#include "Evcil/PetController.h"
#include "Platform/windows/DisplayLink.h"
#include "Platform/windows/OverlayPanel.h"
#include "Platform/windows/Screens.h"

#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

class WorldTracker;
class SnowView;

// One edge's pile outline, keyed by the edge's key and whether it is a ghost edge.
struct SnowPileOutline {
    std::pair<quint32, bool> key;
    QPainterPath path; // screen-local points
    // A point that moves with the pile (its columns' origin): an outline that looks alike about it, moved by
    // whole points, is the same picture moved.
    QPointF anchor;
};
using SnowPileOutlines = std::vector<SnowPileOutline>;
class QTimer;

namespace platform {
class Clock;
class DisplaySleepMonitor;
} // namespace platform

// The winter scene's one controller: the snow level, the full-screen click-through snow panel, the frame loop
// that drives flakes, piles and snowballs, and the notification hooks. The snow covers one screen; inside the
// snow world (flakes, balls, edges, window rects) points are local to that screen (origin at its bottom left,
// y up); piles keep global points.
//
// The work is split by concern: loop and hooks (Snow.cpp), piles and edges (SnowPiles.cpp), flakes and the
// render step (SnowFlakes.cpp), snowballs and interaction (SnowBalls.cpp), test hooks (SnowHooks.cpp).
class SnowController : public QObject {
    Q_OBJECT
public:
    enum class Level { off = 0, light = 1, heavy = 2 };
    enum class Smoothness { balanced = 20, smooth = 30 };

    struct Flake {
        float x = 0, y = 0, vx = 0, vy = 0, size = 0, alpha = 0, phase = 0, sway = 0, freq = 0;
        bool loose = false;
        bool near = false;
    };
    struct Ball {
        float x = 0, y = 0, vx = 0, vy = 0, r = 10;
        bool held = false;
        float age = 0;
        float dying = -1;
        float trail = 0;
    };
    struct Edge {
        quint32 key = 0;
        float y = 0, minX = 0, maxX = 0;
        bool operator==(const Edge&) const = default;
    };
    struct Pile {
        std::vector<float> h;
        std::vector<float> shown;
        double originX = 0;
        double y = 0;
        float maxH = 13;
        double seenAt = 0;
    };
    // How one snowball is drawn.
    struct BallShape {
        QPointF center;
        double r = 0, angle = 0, sx = 1, sy = 1;
        float alpha = 1;
    };

    // What the snow takes from its surroundings. Unset members get the running system's.
    struct Deps {
        const platform::Clock* clock = nullptr;
        std::function<double(double lo, double hi)> uniform; // uniform draw in [lo, hi]
        std::optional<platform::ScreenInfo> screen;          // the snow screen
        std::function<QPointF()> mouseLocation;              // global points, y up
        std::function<bool()> mouseDown;                     // some mouse button is down
        std::function<bool()> displayAsleep;
        bool viewFails = false; // the view cannot be made (drawing unavailable)
        bool noWindow = false;  // tests: a view but no panel on screen
    };

    SnowController(WorldTracker* tracker, PetController* pet, QObject* parent = nullptr);
    SnowController(WorldTracker* tracker, PetController* pet, Deps deps, QObject* parent = nullptr);
    ~SnowController() override;

    // --- Delegate ---
    void setLevel(Level level);
    void setIcons(bool on);
    void sweep();
    Level level() const { return level_; }
    // Whether snow can be drawn now: its window is there or can be made (a desktop without a compositing
    // manager cannot show it). A compositing manager started later makes it drawable again.
    bool canDraw() const;

    bool nearEnabled = true;
    Smoothness smoothness = Smoothness::balanced;
    std::optional<float> rateOverride;
    bool headless = false;
    bool alwaysFast = false;
    float depositGain = 0.42f;
    bool noPiles = false;
    bool noFlakes = false;

    static constexpr float nearShare = 0.34f;
    static constexpr float nearLandChance = 0.2f;
    static constexpr double leadSeconds = 0.014;
    static constexpr double dx = 3;
    static constexpr int maxFlakes = 2200;

    // Collaborators.
    WorldTracker* tracker;
    DesktopIcons icons;
    QPointer<PetController> pet;
    platform::ScreenInfo screen;
    QPointer<platform::OverlayPanel> panel;
    SnowView* view = nullptr; // owned by the panel (or by this controller without a panel)
    QPointer<platform::DisplayLink> link;
    QPointer<platform::DisplayLink> timer;

    // Frame loop and statistics.
    double lastStep = 0;
    float linkRate = 30;
    bool fastNow = false;
    bool hidden = false;
    float relaxDebt = 0;
    double clock = 0;
    float spawnDebt = 0;
    int looseCount = 0;
    double statStart = 0;
    int statFrames = 0;
    double statWork = 0;
    int statScans = 0;
    double startedAt = 0;
    std::optional<QString> snapshotPrefix;
    std::vector<double> snapshotTimes;

    // Snow world.
    std::vector<Flake> flakes;
    std::vector<Ball> balls;
    std::unordered_map<quint32, Pile> piles;
    std::vector<Edge> edges;
    std::vector<Edge> ghostEdges;
    std::set<quint32> lifted;
    int liftedVersion = -1;
    std::vector<QRectF> rects; // screen-local, front to back
    std::vector<quint32> rectKeys;
    int seenRefresh = -1;
    int seenIcons = -1;
    std::unordered_map<quint32, double> moving;
    std::unordered_map<quint32, QRectF> followed; // moving windows' frames (global) since scan followedScan
    int followedScan = -1;
    std::unordered_map<quint32, QPointF> lead;
    double fastUntil = 0;
    float maxPile = 0;
    bool pilesDirty = true;
    double urgentUntil = 0;
    double lastPathAt = 0;

    // Pointer and grab.
    std::optional<QPointF> pressAt;
    std::optional<quint32> pressedIcon;
    bool wasPressed = false;
    QPointF lastMouse;
    bool petWasAirborne = false;
    bool grabbing = false;
    bool overGrab = false;
    float throwVX = 0, throwVY = 0;

    // --- Loop ---
    float calmRate() const;
    bool ensureWindow();
    void startLink();
    void stopLink();
    void frame(bool fromLink);
    void watchdog();
    void debugThrow(const QString& text);
    // The four numbers x, y, vx, vy of a snowball text; none for anything else.
    static std::optional<std::array<double, 4>> parseThrow(const QString& text);
    // Steps a ball at 1/60 s until it passes height `catchY`, crosses a bare edge line (bottom at y - r) or
    // drops below 0; gives up after 3 s. Returns the local x and the elapsed time.
    std::pair<double, double> forecast(double x, double y, double vx, double vy, double r,
                                       double catchY) const;
    void screensDidSleep();
    void screensDidWake();

    // --- Piles and edges ---
    bool refreshWorld(double now);
    void syncWorld(double now);
    // Moves a window's pile, edges and rectangle along with it; false when it had not moved.
    bool follow(quint32 id, const QRectF& frame, double now);
    void avalanche(Pile& pile, QPointF velocity, float keep);
    void liftIcon(quint32 key);
    void relax();
    void easePiles(float dt);
    int index(const Pile& pile, float x) const;
    static float taper(const Edge& edge, float x);
    float height(const Edge& edge, float x) const;
    void deposit(const Edge& edge, float x, float amount, int half);
    float scoop(const Edge& edge, float x, float radius, float strength);
    static std::vector<float> resized(const std::vector<float>& a, size_t n);
    static std::vector<std::pair<double, double>> subtract(std::vector<std::pair<double, double>> segments,
                                                           const std::vector<QRectF>& rects);
    // The keep share of a pile whose window moved by (dx, dy) in dt seconds at more than 450 pt/s.
    static float shedKeep(double speed, double dt);

    // --- Flakes and render ---
    void simulate(float dt);
    void render();
    Flake newFlake(float W, float H);

    // --- Snowballs and interaction ---
    void updateGrab();
    void grabBegan(QPointF point);
    void grabEnded();
    void simulateBalls(float dt);
    void interact(float dt);
    void burst(float x, float y, int count, float kickX, float up, float spread);
    void trample(const Edge& edge, float x, float half);
    static BallShape shapeOf(const Ball& ball);

    // --- Test hooks ---
    void experiment(const QString& text);
    void snapshot(const QString& path);

    // The pile outline over all edges, screen-local.
    QPainterPath pilePath() const;
    // The outline of each edge's pile, as pilePath() draws them together (edges without one left out).
    SnowPileOutlines pileOutlines() const;

    double now() const;
    double uniform(double lo, double hi) const { return uniform_(lo, hi); }
    QPointF mouseLocation() const { return mouse_(); }
    bool mouseDown() const { return mouseDown_(); }

    // Told after the pet has heard of a throw, catch or landing (observers such as tests).
    std::function<void(double landingX, double eta)> onBallThrown;
    std::function<void()> onBallCaught;
    std::function<void(double x)> onBallLanded;

private:
    void init(Deps deps);
    void tellPetThrown(double landingX, double eta);
    void tellPetCaught();
    void tellPetLanded(double x);
    void setPanelIgnoresMouse(bool ignore);

    Level level_ = Level::off;
    const platform::Clock* clock_ = nullptr;
    std::function<double(double, double)> uniform_;
    std::function<QPointF()> mouse_;
    std::function<bool()> mouseDown_;
    std::function<bool()> displayAsleep_;
    bool viewFails_ = false;
    bool noWindow_ = false;
    SnowView* ownView_ = nullptr; // the view while no panel holds it
    QTimer* watchdogTimer_ = nullptr;
    platform::DisplaySleepMonitor* sleepMonitor_ = nullptr;
};
