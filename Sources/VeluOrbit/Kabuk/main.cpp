#include "Akis/SunucuYerlesik.h"
#include "AppDelegate.h"
#include "Evcil/CatBake.h"
#include "Platform/Background.h"
#include "Platform/gl/RendererProbe.h"
#include "Platform/system/DataFolder.h"
#include "Platform/system/Log.h"
#include "Platform/system/UserDefaults.h"
#include "Sahne/BirakmaKlasoru.h"
#include "Temel/Depo.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

// How long a quit waits for background work to stop between its steps.
constexpr int kQuitGraceMs = 300;

} // namespace

int main(int argc, char** argv) {
    platform::prepareStandardOutput();
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    if ((!platformName || !*platformName) && (!display || !*display)) {
        std::fprintf(stderr, "tamsel: no X display (DISPLAY is not set); start it from an X11 session.\n");
        return 2;
    }
    if (!platformName || !*platformName) qputenv("QT_QPA_PLATFORM", "xcb");
    // The short-lived child that tells the running program which OpenGL renderer it gets.
    if (const auto probed = platform::runRendererProbeIfAsked(argc, argv)) return *probed;
    // The one that bakes the code-built cat's frames aside.
    if (const auto baked = CatBake::runBakeIfAsked(argc, argv)) return *baked;
    // Before any thread starts or any file is written: the photos, clips and pets are the user's own, and
    // drop copies a run left behind by ending without quitting go.
    platform::keepFilesPrivate();
    Depo::gizliTut();
    BirakmaKlasoru::eskileriTemizle();

    QApplication app(argc, argv);
    platform::prepareStandardOutput(); // Qt has set the C library to the user's locale by now
    platform::openGLOffered();         // found out now, while no other thread reads the environment
    QApplication::setApplicationName(QStringLiteral("Tamsel"));
    yerlesikSunucuyuKur();
    QApplication::setQuitOnLastWindowClosed(false);

    // Whatever ends the program, work in the background stops between its steps from here on.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { platform::beginQuitting(); });
    int code = 0;
    {
        AppDelegate delegate;
        QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
        code = app.exec();
    }
    // Settings changed just before the quit are written now, not by an event loop that no longer runs.
    platform::userDefaults().sync();
    // Background work that stops between its steps has stopped within the grace; what did not (a decode
    // deep in one step) is not waited for, since everything the program keeps is written whole or not at
    // all. The rest of a normal exit would be the toolkit's and the drivers' teardown, and the OpenGL
    // driver's shader cache writer alone can hold that for seconds on a busy machine: the process ends here.
    platform::endProcess(code, platform::awaitBackgroundWork(kQuitGraceMs));
}
