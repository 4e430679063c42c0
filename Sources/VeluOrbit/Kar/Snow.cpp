/*
 * Runs the snow scene frame by frame and decides when that loop starts, changes speed and stops.
 * Choosing a level makes the view and panel on first use and starts a display link, whose callback
 * enters frame() to step the world, flakes, balls and piles and then draw. Switching the snow off
 * leaves the loop running until the remaining snow is gone, and frame() then stops it. The time of
 * the last step is shared: the frame step, the watchdog and the wake handler all rely on it. Mouse
 * and pet positions are global and lose the screen's origin before they meet balls or edges.
 */
#include "Snow.h"

#include "Evcil/PetController.h"
#include "Evcil/WorldTracker.h"
#include "Platform/MediaClock.h"
#include "Platform/system/DisplaySleep.h"
#include "Platform/system/DistributedNotifications.h"
#include "Platform/system/Environment.h"
#include "Platform/system/Log.h"
#include "Platform/windows/DisplayLink.h"
#include "Platform/windows/OverlayPanel.h"
#include "Platform/windows/Pointer.h"
#include "SnowView.h"

#include <QCursor>
#include <QTimer>
#include <cmath>
#include <random>

namespace {

// An empty, reversed or NaN range gives lo, because the standard distribution requires ordered
// bounds. The engine is seeded once and shared by all calls.
double systemUniform(double lo, double hi) {
    static std::mt19937_64 engine{std::random_device{}()};
    if (!(hi > lo)) return lo;
    return std::uniform_real_distribution<double>(lo, hi)(engine);
}

// Blank, unreadable and non-finite pieces are dropped, so "10, x,45" gives 10 and 45. The written
// order is kept, and since frame() looks at the front entry alone, a smaller time after a larger
// one waits for it.
std::vector<double> parseTimes(const QString& text) {
    std::vector<double> out;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double v = piece.trimmed().toDouble(&ok);
        if (ok && std::isfinite(v)) out.push_back(v);
    }
    return out;
}

} // namespace

SnowController::SnowController(WorldTracker* tracker_, PetController* pet_, QObject* parent)
    : QObject(parent), tracker(tracker_), pet(pet_) {
    init(Deps{});
}

SnowController::SnowController(WorldTracker* tracker_, PetController* pet_, Deps deps, QObject* parent)
    : QObject(parent), tracker(tracker_), pet(pet_) {
    init(std::move(deps));
}

// The links are invalidated before the view they draw into goes. ownView_ is set only when there
// is no panel; otherwise the view goes with the panel.
SnowController::~SnowController() {
    if (link) link->invalidate();
    if (timer) timer->invalidate();
    delete ownView_;
    delete panel.data();
}

void SnowController::init(Deps deps) {
    clock_ = deps.clock ? deps.clock : &platform::MediaClock::shared();
    uniform_ = deps.uniform ? std::move(deps.uniform) : systemUniform;
    mouse_ = deps.mouseLocation ? std::move(deps.mouseLocation)
                                : [] { return platform::toGlobal(QPointF(QCursor::pos())); };
    mouseDown_ =
        deps.mouseDown ? std::move(deps.mouseDown) : [] { return platform::mouseButtonsHeld() != 0; };
    displayAsleep_ =
        deps.displayAsleep ? std::move(deps.displayAsleep) : [] { return platform::displayAsleep(); };
    viewFails_ = deps.viewFails;
    noWindow_ = deps.noWindow;

    // This rate replaces the whole calmRate() choice, its battery limit included.
    if (auto fps = platform::envNumber("VELU_SNOW_FPS")) rateOverride = float(*fps);
    headless = platform::envPresent("VELU_TIMER");
    alwaysFast = platform::envPresent("VELU_SNOW_SCAN_FAST");
    depositGain = platform::envPresent("VELU_SNOW_FAST") ? 2.6f : 0.42f;
    snapshotPrefix = platform::envValue("VELU_SNOW_SNAPSHOT");
    snapshotTimes =
        parseTimes(platform::envValue("VELU_SNOW_SNAPSHOT_TIMES").value_or(QStringLiteral("10,45,100")));

    if (deps.screen) {
        screen = *deps.screen;
    } else if (auto main = platform::mainScreen()) {
        screen = *main;
    } else {
        // No screen at all: a nominal one, so the arithmetic stays sound; nothing is shown on it.
        screen = platform::ScreenInfo{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 900), QString()};
    }

    QPointer<SnowController> self(this);
    // With a displayAsleep function supplied, no system monitor is made, so sleep and wake reach
    // the controller only through direct calls.
    if (!deps.displayAsleep) {
        sleepMonitor_ = new platform::DisplaySleepMonitor(this);
        connect(sleepMonitor_, &platform::DisplaySleepMonitor::screensDidSleep, this,
                &SnowController::screensDidSleep);
        connect(sleepMonitor_, &platform::DisplaySleepMonitor::screensDidWake, this,
                &SnowController::screensDidWake);
    }
    watchdogTimer_ = new QTimer(this);
    // The interval equals the watchdog's 3 s limit, so a stall is noticed roughly 3 to 6 s after
    // the last frame.
    watchdogTimer_->setInterval(3000);
    connect(watchdogTimer_, &QTimer::timeout, this, &SnowController::watchdog);
    watchdogTimer_->start();

    auto& notes = platform::DistributedNotifications::shared();
    notes.observe(QStringLiteral("com.velu.orbit.snowball"), this, [self](const QString& object) {
        // An empty text becomes a word that parseThrow() rejects, which selects the throw beside
        // the pet.
        if (self) self->debugThrow(object.isEmpty() ? QStringLiteral("kedi") : object);
    });
    notes.observe(QStringLiteral("com.velu.orbit.deney"), this, [self](const QString& object) {
        if (self) self->experiment(object);
    });
}

double SnowController::now() const {
    return clock_->now();
}

// Turning the snow off only records the level and tells the pet. The loop must go on so that the
// remaining snow can disappear; frame() ends it.
void SnowController::setLevel(Level level) {
    level_ = level;
    if (level != Level::off) {
        // Without a window the level falls back to off, so level() never reports snow that cannot
        // be drawn.
        if (!ensureWindow()) {
            level_ = Level::off;
            if (pet) pet->snowing = false;
            return;
        }
        if (pet) pet->snowing = true;
        startLink();
        platform::logLine(level == Level::light ? QStringLiteral("[kar] hafif")
                                                : QStringLiteral("[kar] yoğun"));
        return;
    }
    if (pet) pet->snowing = false;
    platform::logLine(QStringLiteral("[kar] kapalı"));
}

void SnowController::setIcons(bool on) {
    icons.setEnabled(on);
    platform::logLine(QStringLiteral("[simge] klasörlerin üstünde birikme: ") +
                      (on ? QStringLiteral("açık") : QStringLiteral("kapalı")));
}

void SnowController::sweep() {
    for (auto& [key, pile] : piles)
        avalanche(pile, QPointF(0, 0), 0);
    platform::logLine(QStringLiteral("[kar] süpürüldü"));
}

// An override wins outright. Otherwise smooth asks for 30 and balanced for 20, and battery power
// caps the result at 20: smooth on battery gives min(30, 20) = 20.
float SnowController::calmRate() const {
    if (rateOverride) return *rateOverride;
    float r = smoothness == Smoothness::smooth ? 30 : 20;
    if (pet && pet->onBattery) r = std::min(r, 20.0f);
    return r;
}

// Asks the same questions as ensureWindow() without creating or logging anything. An existing
// panel or view settles the answer first.
bool SnowController::canDraw() const {
    if (panel || view) return true;
    return !viewFails_ && (noWindow_ || platform::OverlayPanel::transparencyAvailable());
}

// Can be called repeatedly: once a panel or view exists it returns at once, and a failure leaves
// nothing behind, so a later call can try again.
bool SnowController::ensureWindow() {
    if (panel || view) return true;
    if (viewFails_) {
        platform::logLine(QStringLiteral("[kar] Metal açılamadı, kar çizilemiyor"));
        return false;
    }
    if (!noWindow_ && !platform::OverlayPanel::transparencyAvailable()) {
        // A screen-sized panel whose clear pixels come out black would hide the whole desktop.
        platform::logLine(QStringLiteral("[kar] ekran birleştirici yok, kar çizilemiyor"));
        return false;
    }
    auto* v = new SnowView(screen.frame.size());
    v->controller = this;
    view = v;
    if (noWindow_) {
        ownView_ = v;
        return true;
    }
    auto* p = new platform::OverlayPanel(2);
    p->setContentView(v);
    p->setFrame(screen.frame);
    // Clicks pass through to the desktop by default; updateGrab() lifts this while the pointer is
    // over a grabbable pile or holds a ball.
    p->setIgnoresMouseEvents(true);
    p->orderFront();
    panel = p;
    return true;
}

// Raises the panel even when the loop already runs, but never starts a second link. Needs the view
// from ensureWindow().
void SnowController::startLink() {
    if (panel) panel->orderFront();
    if (link || timer || !view) return;
    QPointer<SnowController> self(this);
    // Headless runs use a fixed 60 Hz timer and pass false, which keeps frame() from adapting the
    // rate.
    if (headless) {
        timer = new platform::DisplayLink(
            [self](double) {
                if (self) self->frame(false);
            },
            this);
        timer->setPreferredFrameRateRange({60, 60, 60});
    } else {
        link = new platform::DisplayLink(
            [self](double) {
                if (self) self->frame(true);
            },
            this);
        const float r = calmRate();
        link->setPreferredFrameRateRange({0.8 * r, r, r});
    }
    linkRate = calmRate();
    // Fresh start values keep the pause before this call out of the first step and the statistics,
    // and the pointer's travel meanwhile from counting as one fast swipe. Snapshot times count
    // from here as well, also after a watchdog restart.
    const double t = now();
    lastStep = t;
    statStart = t;
    startedAt = t;
    lastMouse = mouseLocation();
}

// Can run inside the link's own callback, through frame(), so the link is released with
// deleteLater() instead of being deleted on the spot. Clearing the pointers lets startLink() build
// a new one.
void SnowController::stopLink() {
    if (link) {
        link->invalidate();
        link->deleteLater();
        link = nullptr;
    }
    if (timer) {
        timer->invalidate();
        timer->deleteLater();
        timer = nullptr;
    }
    if (!headless && view) {
        view->count = 0;
        view->draw();
        view->setPileOutlines({});
        view->setBalls({});
    }
    if (panel) panel->orderOut();
    platform::logLine(QStringLiteral("[kar] durdu"));
}

void SnowController::frame(bool fromLink) {
    const double t = now();
    // The lower bound keeps dt above zero, since simulateBalls() and interact() divide by it. The
    // upper bound turns a 2 s stall into a 0.1 s step, so balls do not leap through edges.
    const double dt = std::clamp(t - lastStep, 0.001, 0.1);
    lastStep = t;

    const bool fast = refreshWorld(t);
    fastNow = fast;

    // A fullscreen window over the screen's centre freezes the snow: nothing is simulated or
    // drawn, and the stop test at the end is not reached either. lastStep has already advanced, so
    // the watchdog sees a live link and the first step afterwards stays short.
    const QPointF centre = screen.frame.center();
    bool covered = false;
    for (const QRectF& r : tracker->fullscreenRects)
        if (r.contains(centre)) covered = true;
    if (covered) {
        if (!hidden) {
            hidden = true;
            if (panel) panel->orderOut();
        }
        return;
    }
    if (hidden) {
        hidden = false;
        if (panel) panel->orderFront();
    }

    const float d = float(dt);
    updateGrab();
    simulate(d);
    simulateBalls(d);
    interact(d);
    // Runs relax() about five times a second whatever the frame rate. The remainder is dropped, so
    // it runs at most once per frame.
    relaxDebt += d;
    if (relaxDebt >= 0.2f) {
        relaxDebt = 0;
        relax();
    }
    easePiles(d);
    render();

    // A moving window's pile is placed anew at every frame, so a drag keeps the calm rate: redrawing the
    // whole snow faster would only move the flakes more often. Only flying balls need the full rate.
    float target = calmRate();
    if (!balls.empty())
        target = 60;
    else if (looseCount > 0)
        target = std::max(calmRate(), 30.0f);
    // The link is touched only when the target changes. A target of 30 asks for 24 to 30, while 60
    // asks for 50 to 60.
    if (fromLink && link && target != linkRate) {
        linkRate = target;
        link->setPreferredFrameRateRange({target == 60 ? 50.0 : 0.8 * target, target, target});
    }

    ++statFrames;
    statWork += now() - t;
    const double elapsed = t - statStart;
    if (elapsed >= 5) {
        platform::logLine(QString::asprintf(
            "[kar] %d tane (%d dökülen) · %.1f kare/sn · %.2f ms/kare · pencere taraması %.1f/sn · en yüksek "
            "yığın %.1f nokta",
            int(flakes.size()), looseCount, statFrames / elapsed, statWork / std::max(statFrames, 1) * 1000,
            statScans / elapsed, double(maxPile)));
        statStart = t;
        statFrames = 0;
        statWork = 0;
        statScans = 0;
    }

    // At most one snapshot is taken per frame, and its time is removed first so it cannot repeat.
    // The name carries whole seconds: 45 ends in "-45.png".
    if (snapshotPrefix && !snapshotTimes.empty() && t - startedAt >= snapshotTimes.front()) {
        const double at = snapshotTimes.front();
        snapshotTimes.erase(snapshotTimes.begin());
        snapshot(*snapshotPrefix + QStringLiteral("-") + QString::number(qint64(std::trunc(at))) +
                 QStringLiteral(".png"));
    }

    // Piles below 0.3 points count as gone. All conditions must hold together, so a ball still in
    // flight keeps the loop alive.
    if (level_ == Level::off && flakes.empty() && balls.empty() && maxPile < 0.3f && (link || timer))
        stopLink();
}

void SnowController::watchdog() {
    if (headless || !link) return;
    // No frames are expected while the display sleeps, so their absence is no reason to rebuild
    // the link.
    if (displayAsleep_()) return;
    // Lifts a pause that remains although the display is awake.
    if (link->isPaused()) link->setPaused(false);
    if (now() - lastStep > 3) {
        link->invalidate();
        link->deleteLater();
        link = nullptr;
        startLink();
        platform::logLine(QStringLiteral("[kar] kare gelmiyordu, ekran bağlantısı yeniden kuruldu"));
    }
}

void SnowController::screensDidSleep() {
    if (link) link->setPaused(true);
}

void SnowController::screensDidWake() {
    // Without this the time asleep would look like a stall to the watchdog.
    lastStep = now();
    if (link) link->setPaused(false);
}

// Unreadable pieces are skipped before counting, so "1,2,x,3,4" still yields four numbers; three
// or five readable ones yield none.
std::optional<std::array<double, 4>> SnowController::parseThrow(const QString& text) {
    std::vector<double> numbers;
    for (const QString& piece : text.split(QLatin1Char(','))) {
        bool ok = false;
        const double v = piece.trimmed().toDouble(&ok);
        if (ok && std::isfinite(v)) numbers.push_back(v);
    }
    if (numbers.size() != 4) return std::nullopt;
    return std::array<double, 4>{numbers[0], numbers[1], numbers[2], numbers[3]};
}

std::pair<double, double> SnowController::forecast(double x, double y, double vx, double vy, double r,
                                                   double catchY) const {
    double t = 0;
    for (;;) {
        vy -= 1500.0 / 60;
        vx *= 0.998;
        x += vx / 60;
        const double y2 = y + vy / 60;
        t += 1.0 / 60;
        if (vy < 0) {
            if (y >= catchY && catchY > y2) break;
            bool hit = false;
            for (const Edge& e : edges)
                if (e.minX <= x && x <= e.maxX && y - r >= e.y && e.y > y2 - r) {
                    hit = true;
                    break;
                }
            if (hit || y2 < 0) break;
        }
        if (t >= 3) break;
        y = y2;
    }
    return {x, t};
}

void SnowController::debugThrow(const QString& text) {
    if (!ensureWindow()) return;
    startLink();
    const QRectF& F = screen.frame;
    Ball b;
    if (auto n = parseThrow(text)) {
        // The four numbers give a global position, made local here; the velocity needs no
        // conversion.
        b.x = float((*n)[0] - F.x());
        b.y = float((*n)[1] - F.y());
        b.vx = float((*n)[2]);
        b.vy = float((*n)[3]);
    } else {
        if (!pet) return;
        const QPointF P = pet->pos;
        // Starts 330 points to the pet's left if the pet is more than 360 points from the screen's
        // left side, otherwise to its right. The ball sinks to the catch height after about 0.7 s
        // and 221 points, some 109 short of the pet, unless an edge stops it sooner.
        const bool roomLeft = P.x() - 340 > F.x() + 20;
        b.x = float(P.x() - F.x() + (roomLeft ? -330 : 330));
        b.y = float(P.y() - F.y() + 150);
        b.vx = roomLeft ? 330 : -330;
        b.vy = 380;
    }
    b.r = 10;
    balls.push_back(b);
    platform::logLine(QString::asprintf("[kar] deneme topu atıldı · x %.0f y %.0f hız %.0f,%.0f", double(b.x),
                                        double(b.y), double(b.vx), double(b.vy)));
    if (pet) {
        const double C = pet->pos.y() - F.y() + 50;
        // The cat throw's forecast reads the ball's lowest point at 10 below its centre.
        const auto [x, t] = forecast(b.x, b.y, b.vx, b.vy, 10, C);
        tellPetThrown(F.x() + x, t);
    }
}

// The pet's chase hooks; the callbacks let others listen too.
void SnowController::tellPetThrown(double landingX, double eta) {
    if (pet) pet->ballThrown(landingX, eta);
    if (onBallThrown) onBallThrown(landingX, eta);
}

void SnowController::tellPetCaught() {
    if (pet) pet->ballCaught();
    if (onBallCaught) onBallCaught();
}

void SnowController::tellPetLanded(double x) {
    if (pet) pet->ballLanded(x);
    if (onBallLanded) onBallLanded(x);
}

void SnowController::setPanelIgnoresMouse(bool ignore) {
    if (panel) panel->setIgnoresMouseEvents(ignore);
}
