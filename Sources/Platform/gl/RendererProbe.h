#pragma once

#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace platform {

// Whether the windowing system's integration offers OpenGL at all. Answered without making a context, so
// without loading the OpenGL driver; true does not promise that a renderer can be made. The first call sets
// an environment variable for a moment: it belongs right after the application object is made, before
// other threads run.
bool openGLOffered();

// What a probe found: the renderer's name, or why no renderer could be made; neither when the probe itself
// did not run to its end (it could not start, crashed or hung).
struct RendererProbe {
    std::optional<QString> rendererName;
    std::optional<QString> error;
};

// Makes a renderer in a short-lived child process of this program and hands what it found to `done` on the
// main thread (skipped when `receiver` goes first). Loading the OpenGL driver, and for a software
// rasteriser its whole compiler, is left to the child: this process stays free of it.
void probeRenderer(QObject* receiver, std::function<void(RendererProbe)> done);

// The child's side: when the command line asks for a probe, makes the renderer, prints what it found and
// answers the exit code; nothing otherwise. Called first thing in main.
std::optional<int> runRendererProbeIfAsked(int argc, char** argv);

} // namespace platform
