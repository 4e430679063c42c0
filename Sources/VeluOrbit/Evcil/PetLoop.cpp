// The pet's frame loop, its panel, the hover test, the watchdog and the test drop hook.
#include "CatBake.h"
#include "PetController.h"
#include "PetView.h"
#include "Platform/Background.h"
#include "Platform/MediaClock.h"
#include "Platform/system/DisplaySleep.h"
#include "Platform/system/DistributedNotifications.h"
#include "Platform/system/Environment.h"
#include "Platform/system/FreedMemory.h"
#include "Platform/system/Log.h"
#include "Platform/windows/DisplayLink.h"
#include "Platform/windows/OverlayPanel.h"

#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// The top edge of a rectangle: y grows upward here, so y() is its bottom side.
double maxY(const QRectF& r) {
    return r.y() + r.height();
}

// Points on a rectangle's far sides lie outside it, as on screen.
bool containsHalfOpen(const QRectF& r, QPointF p) {
    // With screens at x 0 to 1920 and 1920 to 3840, a point at x = 1920 belongs to the second
    // alone.
    return p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y() && p.y() < maxY(r);
}

// The first display link's range, and the one asked for again after a rebuild.
constexpr platform::DisplayLink::Range kStartRange{15, 60, 60};

} // namespace

namespace {

// Adds up the frames of all sprite sets and logs them with the time taken and the memory in MB
// (bytes / 1048576); `fromCache` only picks the wording.
void logBake(const QHash<PetView::SpriteKey, PetView::SpriteSet>& sprites, double seconds, qint64 bytes,
             bool fromCache) {
    qsizetype frames = 0;
    for (const PetView::SpriteSet& set : sprites)
        frames += qsizetype(set.frames.size());
    const char* format = fromCache ? "[velu] %d pişmiş kare önbellekten okundu · %.2f sn · bellek %.0f MB"
                                   : "[velu] %d kare pişirildi · %.2f sn · bellek %.0f MB";
    platform::logLine(QString::asprintf(format, int(frames), seconds, double(bytes) / 1048576.0));
}

} // namespace

// Builds the pet in a fixed order: surfaces and pose, panel, view, the way it is drawn, then the
// frame source and the watchers around it. False means no renderer could be made, and nothing
// after that point has been set up.
bool PetController::start() {
    const double t = now();
    tracker->refresh(t);

    const std::vector<platform::ScreenInfo> screens = currentScreens();
    if (!screens.empty()) {
        const platform::ScreenInfo& s = screens.front();
        // The pet starts in the middle of the first screen, 80 points under the top of its usable
        // area, and falls from there.
        pos = QPointF(s.frame.center().x(), maxY(s.visibleFrame) - 80);
    }
    // The 99 is only a filler: tick leaves its fall case before it compares stateTime with a
    // duration, so landing is what ends a fall.
    setState(PetPose::fall, 99, 99);

    panel = new platform::OverlayPanel(3);
    panel->setFrame(QRectF(0, 0, W, H));
    // Clicks pass through the panel until updateHover finds the pointer over the pet.
    panel->setIgnoresMouseEvents(true);

    // The renderer waits for the launch: loading its driver takes a while, and a pet drawn from frames may
    // never need it. The benchmark times the live cat from its first phase on.
    QString error;
    std::unique_ptr<PetView> made = PetView::create(
        QSizeF(W, H), &error, bench ? PetView::RendererStart::now : PetView::RendererStart::later);
    if (!made) {
        PetView::quitForRendererFailure(error);
        return false;
    }
    view = made.get();
    view->setClock(media_);
    // The view's callback may run after the controller is gone; the guarded pointer then makes it
    // answer 0.
    QPointer<PetController> self(this);
    view->lastPet = [self] { return self ? self->lastPet : 0.0; };
    wireInput();

    if (!bench && initialFrames) {
        if (!loadFrameSet(*initialFrames))
            platform::logLine(QStringLiteral("[velu] ") + *initialFrames +
                              QStringLiteral(" içinde kare bulunamadı, kodla çizilen kediye dönülüyor"));
    }

    if (bench) {
        // The benchmark compares both ways of drawing from its first phase on.
        const double seconds = view->bakeSprites();
        logBake(view->sprites, seconds, view->spriteMemoryBytes, false);
        if (useSprites) view->setSpritesVisible(true);
    } else if (!framesMode && !startDrawing()) {
        return false;
    }

    // The unique_ptr gives up the view here. Until this line an early return still destroys it.
    panel->setContentView(made.release());
    panel->setCoveredRegion([v = QPointer<PetView>(view)] { return v ? v->coveredRegion() : QRegion(); });
    // Placed before it is shown, or the panel would appear for a moment at the origin it was
    // created with.
    placeWindow();
    panel->orderFront();

    // The timer calls frame() directly and is kept apart from `link`, which stays unset: the
    // watchdog and the slower rate for full screen therefore do nothing in this mode.
    if (platform::envPresent("VELU_TIMER")) {
        timer_ = new platform::DisplayLink([this](double) { frame(); }, this);
        timer_->setPreferredFrameRateRange({60, 60, 60});
        platform::logLine(
            QStringLiteral("[velu] zamanlayıcı modu: ekran bağlantısı yerine saniyede 60 kez çağrılıyor"));
    } else {
        makeLink();
    }

    statStart = now();
    onBattery = battery_();

    platform::DistributedNotifications::shared().observe(QStringLiteral("com.velu.orbit.drop"), this,
                                                         [this](const QString& object) {
                                                             if (auto d = parseDrop(object))
                                                                 drop(d->first, d->second);
                                                         });

    // Set before the watchdog starts, so that its first check has a real time to measure from.
    // With a check every 3 s and a limit of 3 s, a dead link is noticed between 3 and about 6 s
    // after its last frame.
    lastFrameAt = now();
    watchdogTimer_ = new QTimer(this);
    connect(watchdogTimer_, &QTimer::timeout, this, [this] { watchdog(); });
    watchdogTimer_->start(3000);

    sleepMonitor_ = new platform::DisplaySleepMonitor(this);
    connect(sleepMonitor_, &platform::DisplaySleepMonitor::screensDidSleep, this,
            [this] { screensDidSleep(); });
    connect(sleepMonitor_, &platform::DisplaySleepMonitor::screensDidWake, this,
            [this] { screensDidWake(); });
    return true;
}

// Bakes aside first, then reads the kept result on a background thread and hands it to
// bakeArrived. `keptBakeFor_` is the ticket for the whole trip: each callback gives up when it no
// longer holds this renderer's name, which is how a later choice of renderer cancels a bake under
// way.
void PetController::bakeInBackground(const QString& rendererName) {
    if (!view || framesMode) return;
    keptBakeFor_ = rendererName;
    // Twice the view's size each way, as in readKeptBake. Both pass it to readKept, so the two
    // have to change together.
    const QSize pixels(view->width() * 2, view->height() * 2);
    const double started = platform::mediaTime();
    CatBake::bakeAside(this, pixels, view->bakeWaitSeconds,
                       [this, rendererName, pixels, started](const CatBake::Aside& aside) {
                           // A renderer that took over meanwhile draws the cat its own way.
                           if (!view || framesMode || keptBakeFor_ != rendererName) return;
                           // A failed bake takes the same way out as a finished one: bakeArrived
                           // sees no frames and turns to live drawing.
                           if (!aside.kept) {
                               CatBake::Outcome failed;
                               failed.error = aside.error;
                               bakeArrived(std::move(failed));
                               return;
                           }
                           platform::runInBackground(
                               this,
                               [rendererName, pixels, scale = view->backingScale()] {
                                   return CatBake::readKept(rendererName, pixels, scale);
                               },
                               [this, rendererName, started](CatBake::Outcome outcome) {
                                   // Tested again, since the renderer can change while the frames
                                   // are being read. bakeArrived itself checks the view and the
                                   // frame set.
                                   if (keptBakeFor_ != rendererName) return;
                                   // The frames came through the cache but were baked just now, so
                                   // they are logged as baked, with the time for baking and
                                   // reading together.
                                   outcome.fromCache = false;
                                   outcome.seconds = platform::mediaTime() - started;
                                   if (!outcome.baked)
                                       outcome.error = QStringLiteral("pişirilen kareler okunamadı");
                                   bakeArrived(std::move(outcome));
                               });
                       });
}

// The single end of every bake, read or made: either the frames replace the renderer, or the
// renderer is started because there are none.
void PetController::bakeArrived(CatBake::Outcome outcome) {
    // A frame set that arrived in the meantime has the last word.
    if (!view || framesMode) return;
    keptBakeFor_.clear();
    view->setPlaceholderVisible(false);
    if (!outcome.baked) {
        platform::logLine(QStringLiteral("[velu] kedi pişirilemedi, canlı çiziliyor: ") + outcome.error);
        // Without frames the cat is drawn live, with the driver here after all.
        QString error;
        if (!view->startRenderer(&error)) PetView::quitForRendererFailure(error);
        return;
    }
    // Logged before the next line moves the sprites out of the outcome. The renderer is released
    // last, once the frames are already showing.
    logBake(outcome.baked->sprites, outcome.seconds, outcome.baked->bytes, outcome.fromCache);
    view->takeBakedSprites(std::move(outcome.baked->sprites), outcome.baked->bytes);
    useSprites = true;
    view->setSpritesVisible(true);
    view->releaseRenderer();
    // What the reading and fitting freed stays with the worker thread's heap until it is trimmed.
    platform::returnFreedMemory();
}

void PetController::makeLink() {
    link = new platform::DisplayLink([this](double t) { step(t); }, this);
    link->setPreferredFrameRateRange(kStartRange);
}

// One frame: time, power, window scan, full-screen test, then motion, panel and drawing. The early
// returns for a covered pet and for the overlay benchmark skip the motion and the frame
// statistics.
void PetController::frame() {
    const double t = now();
    lastFrameAt = t;
    // A `lastStep` of 0 marks the first frame after a start, a wake or a rebuilt link; it counts
    // as 1/60 s because there is no earlier frame to measure from.
    const double raw = lastStep == 0 ? 1.0 / 60.0 : t - lastStep;
    lastStep = t;

    if (t - lastPowerCheck > 20) {
        lastPowerCheck = t;
        onBattery = battery_() || lowPower_();
    }

    // In the air the pet needs fresh edges to land on, so windows are scanned up to 15 times a
    // second. On a window twice a second is enough, as followSupport polls that window itself; on
    // the floor once.
    const double interval = isAirborne() ? 1.0 / 15.0 : (supportID ? 0.5 : 1.0);
    if (t - tracker->lastRefresh > interval) {
        const double a = bench ? now() : 0;
        tracker->refresh(t);
        if (bench) tWorld += now() - a;
        ++statRefresh;
    }

    if (bench) {
        advanceBench(t);
        if (overlayWalk) {
            overlayFrame();
            return;
        }
    }

    // Ten points above the feet, so the test uses a point in the body and not one on the floor
    // line.
    const QPointF probe(pos.x(), pos.y() + 10);
    const bool covered = std::any_of(tracker->fullscreenRects.begin(), tracker->fullscreenRects.end(),
                                     [&](const QRectF& r) { return containsHalfOpen(r, probe); });
    if (covered) {
        if (!hiddenForFullscreen) {
            hiddenForFullscreen = true;
            if (panel) panel->orderOut();
            if (onHidden) onHidden();
            platform::logLine(QStringLiteral("[velu] tam ekran algılandı, saklandı"));
        }
        // Two frames a second still notice the end of full screen, and their 0.5 s gap stays well
        // under the watchdog's 3 s, so a hidden pet's link is not taken for dead.
        const platform::DisplayLink::Range hidden{2, 2, 2};
        if (link && (!link->preferredFrameRateRange() || link->preferredFrameRateRange()->preferred != 2))
            link->setPreferredFrameRateRange(hidden);
        return;
    }
    if (hiddenForFullscreen) {
        hiddenForFullscreen = false;
        if (panel) panel->orderFront();
        platform::logLine(QStringLiteral("[velu] tam ekran bitti, geri geldi"));
    }

    // A long gap is cut to 1/12 s: after a stall of 0.5 s the pet moves on by 0.083 s instead of
    // leaping. `clock` adds up these cut steps and stands still while the pet is hidden, so it
    // must not be compared with now().
    const double dt = std::min(raw, 1.0 / 12.0);
    clock += dt;
    stateTime += dt;

    // The cost split is read by the benchmark alone; other runs take no time stamps for it.
    double a = bench ? now() : 0;
    // The hover test comes before the motion, so a walk stopped by the pointer takes no further
    // step in this frame.
    updateHover();
    tick(dt);
    if (bench) {
        const double b = now();
        tTick += b - a;
        a = b;
    }

    placeWindow();
    if (pos != notifiedPos) {
        notifiedPos = pos;
        if (onMoved) onMoved();
    }
    if (bench) tPlace += now() - a;

    draw(dt);
    if (panel) panel->reshape(); // cut to the pet where clear pixels cannot show through

    ++phaseFrames;
    adaptFrameRate();

    ++statFrames;
    statWork += now() - t;

    if (t - statStart >= 10) {
        const double elapsed = t - statStart;
        platform::logLine(QString::asprintf(
            "[velu] %.1f kare/sn · ana iş parçacığı %.2f ms/kare · pencere taraması %.1f/sn · durum: %s · "
            "pil: %s · bağ: %d",
            double(statFrames) / elapsed, statWork / double(std::max(statFrames, 1)) * 1000.0,
            double(statRefresh) / elapsed, qUtf8Printable(rawValue(state)), onBattery ? "evet" : "hayır",
            bond));
        statFrames = 0;
        statWork = 0;
        statRefresh = 0;
        statStart = t;
    }
}

// Turns the foot point into the panel's lower left corner, rounded to half points. With h = 170
// the lift is 85 - 39.99 = 45.01, so a foot at (500, 30) gives (380, -15).
QPointF PetController::panelOrigin(QPointF foot, double h) {
    // Single-precision constants: the foot point sits 45.01 pt above the bottom of a 170 pt panel.
    const double lift = 0.5 * h - double(0.6f) * h / double(2.5506787f);
    const auto grid = [](double v) { return std::round(v * 2) / 2; };
    return QPointF(grid(foot.x() - 120), grid(foot.y() - lift));
}

void PetController::placeWindow() {
    if (!panel) return;
    const double h = view ? double(view->height()) : H;
    const QPointF origin = panelOrigin(pos, h);
    const QRectF f = panel->frame();
    // Half-point values are exact in binary, so plain equality works; a move too small to change
    // the rounded origin leaves the window alone.
    if (f.x() == origin.x() && f.y() == origin.y()) return;
    panel->setFrame(QRectF(origin, QSizeF(W, H)));
}

void PetController::updateHover() {
    // During a drag the panel keeps taking the mouse even when the pointer outruns the pet, or the
    // release could go to the window beneath.
    if (dragging) {
        if (panel && panel->ignoresMouseEvents()) panel->setIgnoresMouseEvents(false);
        return;
    }
    const QPointF m = mouseLocation();
    const double h = view ? double(view->height()) : H;
    const double k = h / double(2.5506787f);
    const HoverBox box = hoverBox.value_or(HoverBox{0.95 * k, 0.62 * k, 0.5 * k});
    // The pointer's distance from the ellipse's centre, `cy` above the feet, in units of its
    // radii: a sum of squares of 1 is the outline itself and still counts as over.
    const double ex = (m.x() - pos.x()) / box.rx;
    const double ey = (m.y() - pos.y() - box.cy) / box.ry;
    const bool over = ex * ex + ey * ey <= 1;
    // Equal values mean the panel is set the wrong way round, so it is switched only when the
    // pointer enters or leaves.
    if (panel && panel->ignoresMouseEvents() == over) panel->setIgnoresMouseEvents(!over);
    if (over && state == PetPose::walk && !bench) setState(PetPose::idle, 2, 4);
}

void PetController::watchdog() {
    if (!link) return;
    if (displayAsleep_()) return;
    // Lifts a pause left over when the display is awake but no wake signal has reached
    // screensDidWake.
    if (link->isPaused()) link->setPaused(false);
    const double t = now();
    if (t - lastFrameAt > 3) {
        // Invalidated first and deleted later through the event loop; makeLink then puts a new
        // link in its place. Resetting both times gives that link a normal first step and a full 3
        // s to deliver.
        link->invalidate();
        link->deleteLater();
        makeLink();
        lastStep = 0;
        lastFrameAt = t;
        platform::logLine(QStringLiteral("[velu] kare gelmiyordu, ekran bağlantısı yeniden kuruldu"));
    }
}

void PetController::screensDidSleep() {
    if (link) link->setPaused(true);
    platform::logLine(QStringLiteral("[velu] ekran uyudu, çizim durdu"));
}

void PetController::screensDidWake() {
    lastStep = 0;
    if (link) link->setPaused(false);
    platform::logLine(QStringLiteral("[velu] ekran uyandı"));
}

// Reads "x,y" with an optional third piece: "640,480,uyu" gives (640, 480) and true, "640,480"
// gives false. Empty pieces are skipped and pieces after the third ignored.
std::optional<std::pair<QPointF, bool>> PetController::parseDrop(const QString& text) {
    const QStringList pieces = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pieces.size() < 2) return std::nullopt;
    bool okX = false, okY = false;
    const double x = pieces[0].toDouble(&okX);
    const double y = pieces[1].toDouble(&okY);
    // "inf" and "nan" read as numbers but are no place to put the pet.
    if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const bool sleeping = pieces.size() > 2 && pieces[2] == QLatin1String("uyu");
    return std::make_pair(QPointF(x, y), sleeping);
}

// Clears speed, hop and support first, so that the pet falls straight down from `at` and no longer
// follows its old window. `sleeping` is kept in `forcedSleep` for land to read.
void PetController::drop(QPointF at, bool sleeping) {
    pos = at;
    vel = QPointF();
    forcedSleep = sleeping;
    hopping = false;
    supportID.reset();
    supportFrame.reset();
    setState(PetPose::fall, 99, 99);
    tracker->refresh(now());
    platform::logLine(QString::asprintf("[velu] test: (%.0f, %.0f) noktasından bırakıldı", at.x(), at.y()));
}
