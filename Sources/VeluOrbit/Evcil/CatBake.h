#pragma once

#include "PetView.h"
#include "Platform/gl/Renderer3D.h"

#include <QByteArray>
#include <QHash>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

class CatRig;
class QObject;

// Baking the code-built cat into sprite frames (every pose of the bake table, both facings), and keeping
// a bake on disk so that later starts read it instead of drawing it again.
namespace CatBake {

using Sprites = QHash<PetView::SpriteKey, PetView::SpriteSet>;

struct Baked {
    Sprites sprites;
    qint64 bytes = 0; // memory the frames take
    int frames = 0;
    QString firstFault; // why the first frame left out was left out ("zaman aşımı" or the renderer's error)
};

// The camera, light and ambient light the cat is drawn with.
void setUpScene(platform::Renderer3D& renderer);
// The fingerprint of a renderer of that name set up with setUpScene, without making one.
QByteArray fingerprintFor(const QString& rendererName);

// Renders every row of the bake table for both facings with `rig` on `renderer`, waiting at most
// `waitSeconds` for each frame; a frame that times out is logged and skipped, one that fails is
// skipped. Leaves the rig posed as the last frame.
Baked bake(CatRig& rig, platform::Renderer3D& renderer, QSize pixels, double waitSeconds);

// Bakes are made at two pixels per point. On a screen of one pixel per point every frame would be drawn at
// half size at every paint: there each frame is drawn at half size once, as the view draws it, and kept so,
// a quarter of the memory for the same picture on screen. Other scales keep the frames as baked.
void fitToScreen(Baked& baked, double pixelsPerPoint);

// What decides the baked pictures: the renderer's fingerprint, the picture size, the multisampling and
// every pose of the cat as it is drawn. A cat whose shape, colours or motion change gets another key.
QByteArray lookKey(const QByteArray& rendererFingerprint, QSize pixels, int samples);

// The file a bake with that key is kept in, in the user's cache folder.
QString cachePath(const QByteArray& key);

// Whether every row of the bake table is there for both facings with all its frames: only such a bake is
// kept, and a kept one that is not is baked again. A bake on a busy machine may skip frames (or all of them);
// kept, it would stand for the cat on every later start.
bool complete(const Baked& baked);

// Writes a bake; false when the file cannot be written.
bool save(const QString& path, const QByteArray& key, const Baked& baked);
// Reads a bake written under `key`; none when the file is missing, of another key, or damaged in any way.
std::optional<Baked> load(const QString& path, const QByteArray& key);

// What the background job gives back.
struct Outcome {
    std::optional<Baked> baked; // none: the renderer could not be made (see `error`)
    bool fromCache = false;
    double seconds = 0;
    QString error;
};

// Reads the cat's bake for a renderer of that fingerprint from the cache alone; none when it is not there
// (or damaged, or not complete). Runs on any thread.
std::optional<Baked> loadKept(const QByteArray& fingerprint, QSize pixels);

// The name of the OpenGL renderer the cat was last drawn with, kept beside the bakes so that a later start
// knows it without loading the OpenGL driver; empty when none is known.
QString rememberedRenderer();
void rememberRenderer(const QString& name);

// Reads the kept bake for a renderer of that name, fitted to a screen of `pixelsPerPoint` (fitToScreen);
// the outcome has no frames when none is kept. Runs on any thread.
Outcome readKept(const QString& rendererName, QSize pixels, double pixelsPerPoint);

// How a bake made aside ended: kept in the cache, or why not.
struct Aside {
    bool kept = false;
    QString error;
};

// Bakes the cat in a child process of this program, below the interface's priority and on its own
// software rasteriser, and keeps it in the cache when it is complete; `done` runs on the main thread unless
// `receiver` goes first, which ends the child at once (a quit never waits for a bake, and a bake cut short
// keeps nothing).
void bakeAside(QObject* receiver, QSize pixels, double waitSeconds, std::function<void(Aside)> done);

// The child's side: when the command line asks for a bake, makes it, keeps it when it is complete and
// answers the exit code; nothing otherwise. Called first thing in main.
std::optional<int> runBakeIfAsked(int argc, char** argv);

// Reads the cat's complete bake from the cache, or bakes it on a renderer of its own on `surface` and keeps
// it in the cache when it is complete. `fingerprint` is that of a renderer set up like the bake's
// (setUpScene). Runs on any thread; `surface` is made on the GUI thread beforehand.
Outcome loadOrBake(const platform::Renderer3D::Surface& surface, const QByteArray& fingerprint, QSize pixels,
                   double waitSeconds);

} // namespace CatBake
