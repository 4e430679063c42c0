#pragma once

#include "FrameSet.h"
#include "PetPose.h"
#include "Platform/windows/Screens.h"
#include "WorldTracker.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
class Clock;
class DisplayLink;
class DisplaySleepMonitor;
class OverlayPanel;
} // namespace platform

class OverlayWalk;
class PetView;
namespace CatBake {
struct Outcome;
} // namespace CatBake
class QMouseEvent;
class QTimer;

// The one desktop pet: its pose state machine, its motion along window edges and screen floors,
// its overlay panel and the frame loop that drives them. Other parts of the program call its
// actions and read or set its public fields directly.
//
// The work is split by concern: construction (PetController.cpp), the frame loop and panel
// (PetLoop.cpp), behaviour (PetBehaviour.cpp), motion (PetMotion.cpp), frame-set loading
// (PetFrames.cpp), input (PetInput.cpp), drawing and frame rate (PetDraw.cpp), the chase hooks
// (PetChase.cpp) and the benchmark mode (PetBench.cpp).
class PetController : public QObject {
    Q_OBJECT
public:
    using HoverBox = PetHoverBox;

    // A queued action.
    struct Cue {
        enum class Kind { sit, hop, swat };
        Kind kind = Kind::hop;
        double seconds = 0; // for sit

        static Cue sit(double s) { return Cue{Kind::sit, s}; }
        static Cue hop() { return Cue{Kind::hop, 0}; }
        static Cue swat() { return Cue{Kind::swat, 0}; }
        bool operator==(const Cue&) const = default;
    };

    // The pet's reaction to a smart command.
    enum class CommandReaction { breakTime, screenshot, stayAwake, tidy, laser };

    // One timed phase of the benchmark: a fixed pose and way of drawing.
    struct BenchPhase {
        QString name; // in the logs and the snapshot's file name
        PetPose pose = PetPose::sleep;
        bool fixed60 = false;
        bool sprites = true; // sprite frames rather than the live 3D cat
        int facing = 1;
        bool overlay = false; // the layer walker instead of the pet
        bool hidden = false;  // the pet view's sprites hidden
    };
    // The benchmark plan, in the order it runs.
    static std::vector<BenchPhase> benchPlan();

    // What the pet takes from its surroundings. Unset members get the running system's.
    struct Deps {
        std::unique_ptr<WorldTracker> tracker;
        const platform::Clock* mediaClock = nullptr;
        // A uniform random number in the closed range [lo, hi].
        std::function<double(double lo, double hi)> uniform;
        std::function<std::vector<platform::ScreenInfo>()> screens;
        std::function<QPointF()> mouseLocation; // global points, y up
        std::function<bool()> onBatteryPower;
        std::function<bool()> lowPowerMode;
        std::function<bool()> displayAsleep;
        std::function<bool()> leftButtonDown; // the left mouse button is held right now
    };

    explicit PetController(QObject* parent = nullptr);
    explicit PetController(Deps deps, QObject* parent = nullptr);
    ~PetController() override;

    // Never changed.
    static constexpr double W = 240;
    static constexpr double H = 170;
    static constexpr double gravity = 2300;
    static constexpr double holdSeconds = 0.32;
    static constexpr double phaseLength = 16;

    // --- Frame loop and panel ---
    // False when the pet cannot be drawn at all: the application is then on its way out.
    bool start();
    void frame(); // one frame (the timer and the display link both call it)
    void step(double /*mediaTime*/) { frame(); }
    void placeWindow();
    void updateHover();
    void watchdog();
    static bool isOnBattery();
    void drop(QPointF at, bool sleeping);
    // The drop hook's text: "x,y" or "x,y,uyu"; none when it does not hold a usable point.
    static std::optional<std::pair<QPointF, bool>> parseDrop(const QString& text);
    void screensDidSleep();
    void screensDidWake();
    // The panel origin for a foot point and a view height, on the half-point grid.
    static QPointF panelOrigin(QPointF foot, double viewHeight);

    // --- Behaviour ---
    bool isAirborne() const { return ::isAirborne(state); }
    void setState(PetPose pose, double lo, double hi);
    void chooseNext();
    void runNextCue();
    void attention();
    void comeToCursor();
    void forceSleep();
    void wake();
    void celebrate();
    void releaseStay();
    void ringOpened();
    void laserEnded();
    void arrive(const QString& frames, QPointF above, std::optional<quint32> on,
                std::function<void()> landed);

    // --- Chases ---
    // A snowball will come down at `landingX` in `eta` seconds: the pet runs there.
    void ballThrown(double landingX, double eta);
    void ballCaught();
    // A missed ball came down at `x`: a running chase goes to look there.
    void ballLanded(double x);
    void laserStarted();
    // A smart command ran; `reaction` picks the pet's little performance.
    void commandRan(const QString& name, CommandReaction reaction);

    // --- Motion ---
    void tick(double dt);
    bool followSupport();
    std::optional<std::pair<double, double>> currentRange();
    void reachedEdge();
    std::optional<std::pair<Surface, QPointF>> pickJumpTarget();
    void startJump(QPointF to, std::optional<quint32> owner, bool quiet);
    void land(const Surface& s);
    void clampToScreens();

    // --- Frame set ---
    bool loadFrameSet(const QString& folder);
    // The loaded set holds this extra move ("run", "swat").
    bool hasExtraSet(const QString& name) const { return extraMoves.contains(name); }

    // --- Input ---
    // The pet view's mouse events. Positions come from the mouse location, times from the events.
    void mouseDown(QMouseEvent* event);
    void mouseDragged(QMouseEvent* event);
    void mouseUp(QMouseEvent* event);
    // The same with the event's time stamp in seconds.
    void mouseDown(double eventTime);
    void mouseDragged(double eventTime);
    void mouseUp(double eventTime);
    void petted();
    // The press timer's end: a still press that is still held pets the pet.
    void pressHeld();

    // --- Benchmark ---
    void advanceBench(double now);
    void startPhase(int index, double now);

    // --- Drawing ---
    void draw(double dt);
    void adaptFrameRate();

    // What the frame rate depends on.
    struct RateInputs {
        PetPose pose = PetPose::idle;
        bool fixed60 = false;
        bool framesMode = false; // a PNG frame set
        bool useSprites = false; // sprites, baked when not framesMode
        bool onBattery = false;
        bool onWindow = false;      // standing on a window
        bool laserOn = false;       // the laser game runs
        bool supportMoving = false; // the window under the pet moved lately
    };
    // Frames a second asked for.
    static double frameRate(const RateInputs& in);
    // The happy pose's drawing progress: 0 -> 1 over its first half, back to 0 over its second.
    static double happyProgress(double stateTime, double stateDuration);

    // Parts and loop.
    WorldTracker* tracker = nullptr; // owned by the pet, shared with the snow
    QPointer<platform::OverlayPanel> panel;
    PetView* view = nullptr; // owned by the panel once placed in it
    QPointer<platform::DisplayLink> link;
    double lastStep = 0;
    double lastFrameAt = 0;
    double clock = 0;
    QPointF notifiedPos;

    // Pose and behaviour.
    PetPose state = PetPose::fall;
    double stateTime = 0;
    double stateDuration = 2;
    std::optional<QString> sitVariant;
    bool forcedSleep = false;
    std::vector<Cue> cues;
    bool lively = false;
    bool stay = false;
    int bond = 0;
    int snowballs = 0;

    // Motion.
    QPointF pos;
    QPointF vel;
    int facing = 1;
    int lastFacing = 1;
    float walkPhase = 0;
    float heldSwing = 0;
    double walkSpeed = FrameSet::defaultWalkSpeed;
    double runSpeed = FrameSet::defaultRunSpeed;
    float walkPhaseRate = 9;
    float runPhaseRate = 6.28f;
    double crouchUntil = 0;

    // Support.
    std::optional<quint32> supportID;
    double relX = 0;
    std::optional<QRectF> supportFrame; // y up: top() is the bottom edge, bottom() the top
    double lastQuick = 0;
    double supportMovingUntil = 0;
    // When the support's current frame was first seen: a move is measured over the time the frame before
    // it held, so a window that jumps after standing still reads slow, as it is.
    double supportFrameSince = 0;
    int fastMoves = 0; // moves in a row faster than a fling; a fling takes two
    double lastRideLog = 0;
    int quickCount = 0;

    // Jump.
    QPointF jumpFrom;
    QPointF jumpTo;
    std::optional<quint32> jumpOwner;
    double jumpRelX = 0;
    double jumpDur = 0.6;
    bool hopping = false;

    // Input.
    QPointF grabOffset;
    QPointF mouseDownAt;
    QPointF lastDragPoint;
    double lastDragTime = 0;
    QPointF dragVel;
    bool dragging = false;
    QPointer<QTimer> pressTimer;
    bool pressPetted = false;
    double lastPet = 0;

    // Frame set and drawing.
    std::optional<QString> initialFrames;
    bool framesMode = false;
    bool useSprites = false;
    std::optional<HoverBox> hoverBox;
    std::optional<int> turnFrom;
    double turnStart = 0;
    double turnDuration = FrameSet::defaultTurnDuration;
    double swatSeconds = FrameSet::defaultSwatSeconds;
    QSet<QString> extraMoves; // names of the loaded set's extra moves

    // Chases and hooks.
    std::optional<double> chaseX;
    double chaseUntil = 0;
    bool laserOn = false;
    std::function<std::optional<QPointF>()> laserPoint;
    std::function<void()> onLaserCatch;
    double laserReact = 0.45;
    bool laserPouncing = false;
    double laserEdgeJumpAt = 0;
    std::function<void()> onClick;
    std::function<void()> onMoved;
    std::function<void()> onHidden;
    bool menuOpen = false;
    bool snowing = false;
    std::function<void()> onLanded;
    std::optional<quint32> arrivalOwner;

    // Power, full screen and statistics.
    bool fixed60 = false;
    bool onBattery = false;
    double lastPowerCheck = 0;
    bool hiddenForFullscreen = false;
    int statFrames = 0;
    double statWork = 0;
    double statStart = 0;
    int statRefresh = 0;
    double tTick = 0, tRig = 0, tRender = 0, tPlace = 0, tWorld = 0;
    int phaseFrames = 0;

    // Benchmark.
    bool bench = false;
    std::optional<QString> snapDir;
    std::vector<BenchPhase> phases = benchPlan();
    int benchPhase = -1;
    double benchStart = 0;
    bool benchSnapped = false;
    std::shared_ptr<OverlayWalk> overlayWalk;

    // Media time of the injected clock.
    double now() const;

private:
    // The frame of the overlay phase: the cost of a hover test, and nothing else.
    void overlayFrame();
    void dropOverlayWalk();
    void laserTick();
    void resolvePounce();
    // x moved inside the walkable part of the current edge; the pet's own x on a short edge.
    double withinEdge(double x);
    void swapArrival(const QString& frames, QPointF above, std::optional<quint32> on,
                     std::function<void()> landed);
    void animatePanelAlpha(double to, int ms, bool easeIn, std::function<void()> done);
    void makeLink();
    // Draws the code-built cat from baked frames once they are ready: baked for the renderer of that name
    // in a child process and read from the cache, after the launch is done; until then the cat is drawn
    // live where a renderer is here, and not at all where none is.
    void bakeInBackground(const QString& rendererName);
    void bakeArrived(CatBake::Outcome outcome);
    // Starts drawing the pet: from a frame set, from the cat's kept bake, or live (PetRendererStart.cpp).
    // Answers false when no renderer can be made, found out before the launch is announced.
    bool startDrawing();
    bool startLiveRenderer(bool spritesAsked);
    // A first start: a child process tells which renderer there is, so that a software one never loads
    // its driver here.
    void learnRendererAside(bool spritesAsked);
    void readKeptBake(const QString& rendererName, bool spritesAsked);
    void checkRendererAside(const QString& rendererName, bool spritesAsked);
    void announceSoftwareRenderer(const QString& rendererName);
    void wireInput();
    void endChase();
    // A uniform draw in [lo, hi) (the upper end excluded).
    double drawBelow(double lo, double hi);
    std::vector<platform::ScreenInfo> currentScreens() const;
    QPointF mouseLocation() const;
    // The floor spanning x that a pet at height y belongs on: the highest one not above it, else the lowest.
    const Surface* floorAt(double x, double y) const;

    std::unique_ptr<WorldTracker> ownTracker_;
    const platform::Clock* media_ = nullptr;
    std::function<double(double, double)> uniform_;
    std::function<std::vector<platform::ScreenInfo>()> screens_;
    std::function<QPointF()> mouse_;
    std::function<bool()> battery_;
    std::function<bool()> lowPower_;
    std::function<bool()> displayAsleep_;
    std::function<bool()> leftButton_;
    platform::DisplayLink* timer_ = nullptr; // the fixed 60 Hz timer of timer mode
    QTimer* watchdogTimer_ = nullptr;
    platform::DisplaySleepMonitor* sleepMonitor_ = nullptr;
    QString keptBakeFor_; // the renderer whose kept bake is being read or made; empty: none awaited
    bool softwareAnnounced_ = false;
};
