#include "Akis/SunucuYerlesik.h"
#include "AppDelegate.h"
#include "Depo.h"
#include "Platform/DataFolder.h"
#include "Platform/Log.h"
#include "Platform/gl/RendererProbe.h"
#include "Sahne/BirakmaKlasoru.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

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

    AppDelegate delegate;
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return app.exec();
}
