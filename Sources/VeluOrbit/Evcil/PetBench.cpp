// The benchmark mode: six timed phases of a fixed pose and way of drawing, each reported with its
// frame rate and main-thread cost, and the application ends after the last.
#include "OverlayWalk.h"
#include "PetController.h"
#include "PetView.h"
#include "Platform/system/Log.h"
#include "Platform/windows/DisplayLink.h"
#include "Platform/windows/OverlayPanel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTimer>
#include <algorithm>

namespace {

QString isoNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

} // namespace

// startPhase applies these values: after the pose come fixed60, sprites, facing, overlay and
// hidden.
std::vector<PetController::BenchPhase> PetController::benchPlan() {
    // The bare sleeping floor first and last, so that drift over the run shows; in between the live
    // 3D walk, the sprite walk, the layer walker and the sprite sleep.
    return {
        {QStringLiteral("Z-taban-bas"), PetPose::sleep, false, true, 1, false, true},
        {QStringLiteral("R-yurume-3D"), PetPose::walk, false, false, 1, false, false},
        {QStringLiteral("S-yurume-sprite"), PetPose::walk, false, true, -1, false, false},
        {QStringLiteral("O-yurume-katman"), PetPose::sleep, false, true, 1, true, false},
        {QStringLiteral("S-uyuyor"), PetPose::sleep, false, true, 1, false, false},
        {QStringLiteral("Z-taban-son"), PetPose::sleep, false, true, 1, false, true},
    };
}

// Drives the run from the clock value t. benchPhase is negative before the start, an index while a
// phase runs, and the number of phases once all are done, which turns further calls into no-ops.
void PetController::advanceBench(double t) {
    if (benchPhase < 0) {
        // The first phase waits until the pet is out of the air and the clock is past 2 s, so that
        // the opening fall is not measured.
        if (state != PetPose::fall && state != PetPose::jump && clock > 2) startPhase(0, t);
        return;
    }
    if (benchPhase >= int(phases.size())) return;
    const BenchPhase& phase = phases[size_t(benchPhase)];

    // One picture per phase, more than 3 s in and only with a folder set. The flag is raised
    // before the view is tested, so there is a single attempt.
    if (!benchSnapped && t - benchStart > 3 && snapDir) {
        benchSnapped = true;
        if (view) view->snapshot(QDir(*snapDir).filePath(phase.name + QStringLiteral(".png")));
    }

    if (t - benchStart < phaseLength) return;
    // At least one, so that a phase without a counted frame does not divide by zero.
    const double frames = double(std::max(phaseFrames, 1));
    const double elapsed = t - benchStart;
    // The sums are in seconds: 0.9 s over 1800 frames prints as 0.5 ms per frame. Window tracking
    // and quick queries are set against elapsed time instead, so their figures do not depend on
    // the frame rate.
    platform::logLine(QString::asprintf(
        "[ölçüm] %s bitti %s · %.1f kare/sn · mantık %.3f · pencere taşıma %.3f · iskelet %.3f · çizim %.3f "
        "ms/kare · pencere izleme %.1f ms/sn (hızlı sorgu %.1f/sn) · destek: %s",
        qUtf8Printable(phase.name), qUtf8Printable(isoNow()), frames / elapsed, tTick / frames * 1000,
        tPlace / frames * 1000, tRig / frames * 1000, tRender / frames * 1000, tWorld / elapsed * 1000,
        double(quickCount) / elapsed, supportID ? "pencere" : "zemin"));

    if (benchPhase + 1 < int(phases.size())) {
        startPhase(benchPhase + 1, t);
        return;
    }
    platform::logLine(QStringLiteral("[ölçüm] tamamlandı"));
    dropOverlayWalk();
    // The index past the end keeps advanceBench idle during the second before the application
    // quits.
    benchPhase = int(phases.size());
    QTimer::singleShot(1000, this, [] { QCoreApplication::quit(); });
}

void PetController::startPhase(int index, double t) {
    if (index < 0 || index >= int(phases.size())) return;
    benchPhase = index;
    benchStart = t;
    benchSnapped = false;
    const BenchPhase phase = phases[size_t(index)];

    dropOverlayWalk();

    if (phase.overlay) {
        const std::vector<platform::ScreenInfo> screens = currentScreens();
        if (!screens.empty()) {
            std::map<int, std::vector<QImage>> walkFrames;
            // Both facings get an entry even without a view or sprites; the walker then moves with
            // an empty list of images.
            for (int f : {1, -1}) {
                std::vector<QImage>& list = walkFrames[f];
                if (!view) continue;
                const auto it = view->sprites.constFind(PetView::SpriteKey{PetPose::walk, f});
                if (it != view->sprites.constEnd())
                    for (const SpriteFrame& frame : it->frames)
                        list.push_back(frame.toImage());
            }
            const double h = view ? double(view->height()) : H;
            // The height of the feet above the layer's bottom, proportional to h: about 26.5
            // points for a height of 100.
            const double feet = 0.5 * h - double(0.6f) * h / double(2.5506787f);
            auto walker =
                std::make_shared<OverlayWalk>(screens.front(), std::move(walkFrames), QSizeF(W, H), feet);
            // walkLeg returns at once unless running is set, and it measures the leg from where
            // the layer is shown, so both are set up first. Starting midway makes the first leg
            // half as long as the later ones.
            walker->running = true;
            walker->petLayer->setPosition(QPointF((walker->minX + walker->maxX) / 2, walker->floorY));
            if (walker->panel) walker->panel->orderFront();
            walker->walkLeg();
            overlayWalk = std::move(walker);
        }
    }

    if (view) {
        // The view's sprites stay out of sight for the whole phase (drawing still goes on behind).
        view->spriteLayerReady = !(phase.hidden || phase.overlay);
        view->update();
    }
    fixed60 = phase.fixed60;
    if (phase.sprites != useSprites) {
        useSprites = phase.sprites;
        if (view) view->setSpritesVisible(phase.sprites);
    }
    facing = phase.facing;
    // The very long duration keeps the pose from running out by itself during the phase.
    setState(phase.pose, 9999, 9999);

    // Cleared after the set-up, so that sums from the phase before do not carry over.
    tTick = tRig = tRender = tPlace = tWorld = 0;
    phaseFrames = 0;
    quickCount = 0;
    platform::logLine(QStringLiteral("[ölçüm] ") + phase.name + QStringLiteral(" başladı ") + isoNow());
}

void PetController::dropOverlayWalk() {
    if (!overlayWalk) return;
    // Stopping first clears running, so a completion set off by removing the animations starts no
    // new leg.
    overlayWalk->stop();
    overlayWalk.reset();
}

// Needs a live overlayWalk, which it uses without a test. The layer engine moves the walker by
// itself, so phaseFrames counts these calls, about 10 a second, and not the frames the walker
// shows.
void PetController::overlayFrame() {
    // What a hover test would read; the values themselves are not needed.
    [[maybe_unused]] const QPointF shown = overlayWalk->petLayer->presentation().position;
    [[maybe_unused]] const QPointF mouse = mouseLocation();
    ++phaseFrames;
    // The link is given this range only when it has none or prefers another rate, not on each
    // call.
    static constexpr platform::DisplayLink::Range overlayRange{10, 10, 10};
    if (link && (!link->preferredFrameRateRange() || link->preferredFrameRateRange()->preferred != 10))
        link->setPreferredFrameRateRange(overlayRange);
}
