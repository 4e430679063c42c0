// Which way the pet is drawn at the start, and when its OpenGL renderer is made.
//
// Making the renderer loads the OpenGL driver, which on a software rasteriser brings a whole compiler into
// the process: slow to load and tens of megabytes kept for the life of the X connection. So the launch
// never waits for it, and a cat drawn from baked frames never loads it at all: the renderer's name is kept
// beside the bakes, and a short-lived child process checks it while the kept frames are read. At a first
// start that child tells which renderer there is: a software one bakes the frames in another child and the
// cat appears once they are there, a hardware one draws the cat live.
#include "CatBake.h"
#include "PetController.h"
#include "PetView.h"
#include "Platform/Background.h"
#include "Platform/MediaClock.h"
#include "Platform/gl/RendererProbe.h"
#include "Platform/system/Log.h"

#include <QTimer>

bool PetController::startDrawing() {
    const bool spritesAsked = useSprites;
    if (!framesMode) useSprites = false; // drawn live, or not yet at all, until its frames are there
    if (!platform::openGLOffered()) {
        // Without OpenGL in the windowing system no renderer can be made: that is found out here, before
        // the launch is announced, even for a frame set.
        if (!framesMode) return startLiveRenderer(spritesAsked);
        QString error;
        if (!view->startRenderer(&error)) {
            PetView::quitForRendererFailure(error);
            return false;
        }
        view->releaseRenderer();
        return true;
    }
    if (framesMode) return true;
    const QString remembered = CatBake::rememberedRenderer();
    if (!remembered.isEmpty() && (spritesAsked || platform::isSoftwareRasteriser(remembered))) {
        if (!spritesAsked) announceSoftwareRenderer(remembered);
        keptBakeFor_ = remembered;
        // Reading the frames takes a moment, longer on a busy machine: the outline stands in meanwhile.
        view->setPlaceholderVisible(true);
        QTimer::singleShot(0, this, [this, remembered, spritesAsked] {
            readKeptBake(remembered, spritesAsked);
            checkRendererAside(remembered, spritesAsked);
        });
        return true;
    }
    if (remembered.isEmpty()) {
        view->setPlaceholderVisible(true);
        QTimer::singleShot(0, this, [this, spritesAsked] { learnRendererAside(spritesAsked); });
        return true;
    }
    QTimer::singleShot(0, this, [this, spritesAsked] { startLiveRenderer(spritesAsked); });
    return true;
}

void PetController::learnRendererAside(bool spritesAsked) {
    platform::probeRenderer(this, [this, spritesAsked](platform::RendererProbe found) {
        if (!view || framesMode) return;
        if (found.error) {
            PetView::quitForRendererFailure(*found.error);
            return;
        }
        if (!found.rendererName || !platform::isSoftwareRasteriser(*found.rendererName)) {
            // A hardware renderer, or none that the probe could tell: the cat is drawn live here.
            startLiveRenderer(spritesAsked);
            return;
        }
        CatBake::rememberRenderer(*found.rendererName);
        if (!spritesAsked) announceSoftwareRenderer(*found.rendererName);
        bakeInBackground(*found.rendererName);
    });
}

bool PetController::startLiveRenderer(bool spritesAsked) {
    if (!view || framesMode) return true;
    keptBakeFor_.clear(); // a kept bake still on its way is not this renderer's
    view->setPlaceholderVisible(false);
    QString error;
    if (!view->startRenderer(&error)) {
        PetView::quitForRendererFailure(error);
        return false;
    }
    const QString renderer = view->renderer()->rendererName();
    CatBake::rememberRenderer(renderer);
    // Each live frame of the cat is a render and a read-back, which a software rasteriser pays for with
    // the processor: there the cat is drawn from baked frames like a frame set.
    const bool software = platform::isSoftwareRasteriser(renderer);
    if (software && !spritesAsked) announceSoftwareRenderer(renderer);
    if (software || spritesAsked) {
        // Queued: the launch finishes (and says so) before the bake starts.
        keptBakeFor_ = renderer;
        QTimer::singleShot(0, this, [this, renderer] { bakeInBackground(renderer); });
    } else if (useSprites) {
        // Frames kept for another renderer were shown meanwhile; this one draws the cat live.
        useSprites = false;
        view->setSpritesVisible(false);
    }
    return true;
}

void PetController::readKeptBake(const QString& rendererName, bool spritesAsked) {
    if (!view || framesMode || keptBakeFor_ != rendererName) return;
    const QSize pixels(view->width() * 2, view->height() * 2);
    platform::runInBackground(
        this,
        [rendererName, pixels, scale = view->backingScale()] {
            return CatBake::readKept(rendererName, pixels, scale);
        },
        [this, rendererName, spritesAsked](CatBake::Outcome outcome) {
            if (keptBakeFor_ != rendererName) return; // another renderer took over meanwhile
            if (outcome.baked) {
                keptBakeFor_.clear();
                bakeArrived(std::move(outcome));
            } else if (platform::isSoftwareRasteriser(rendererName)) {
                // Not kept after all (a quit cut the first bake short): baked aside, as at a first start;
                // the probe still checks the name meanwhile.
                view->setPlaceholderVisible(true);
                bakeInBackground(rendererName);
            } else {
                startLiveRenderer(spritesAsked); // drawn live and baked, as at a first start
            }
        });
}

void PetController::checkRendererAside(const QString& rendererName, bool spritesAsked) {
    platform::probeRenderer(this, [this, rendererName, spritesAsked](platform::RendererProbe found) {
        if (found.error) {
            PetView::quitForRendererFailure(*found.error);
            return;
        }
        // A probe that did not get to its end leaves the kept frames in place.
        if (!found.rendererName || *found.rendererName == rendererName) return;
        // Another renderer than last time (a new driver, another display): the kept frames may not be its
        // look, and a hardware renderer draws the cat live.
        startLiveRenderer(spritesAsked);
    });
}

void PetController::announceSoftwareRenderer(const QString& rendererName) {
    if (softwareAnnounced_) return;
    softwareAnnounced_ = true;
    platform::logLine(QStringLiteral("[velu] OpenGL yazılımla çiziyor (%1): kedi pişmiş karelerden çizilecek")
                          .arg(rendererName));
}
