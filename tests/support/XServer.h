#pragma once

#include <QImage>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <sys/types.h>
#include <vector>
#include <xcb/xcb.h>

namespace testsupport {

// A private X server for tests: Xvfb on a free display, optionally split into several RandR monitors, with
// the desktop users have, a real window manager (openbox) and a real compositing manager (xcompmgr, else
// picom), or xfwm4 compositing by itself, unless a test asks for a bare server; helpers make real windows of
// known geometry. Everything it started is stopped by the destructor.
class XServer {
public:
    enum class WindowManager {
        openbox, // with xcompmgr (else picom) as the compositing manager
        xfwm4,   // Xfce's, with its own compositor (--compositor=on)
    };
    static const char* name(WindowManager wm) { return wm == WindowManager::xfwm4 ? "xfwm4" : "openbox"; }

    struct Options {
        QSize screenSize{1920, 1080};
        int depth = 24;
        // Monitors carved out of the one X screen (RandR 1.5), the first one primary. Empty: the X screen is
        // the only monitor.
        std::vector<QRect> monitors;
        bool windowManager = true; // start an EWMH window manager
        bool compositor = true;    // start a compositing manager (xfwm4's own under xfwm4)
        WindowManager manager = WindowManager::openbox;
        QStringList extraArguments; // more Xvfb arguments
    };

    struct WindowOptions {
        QString title = QStringLiteral("test window");
        std::optional<qint32> pid = currentPid(); // _NET_WM_PID; none leaves the property out
        bool map = true;
        bool overrideRedirect = false;
        QString type;                  // an atom name such as "_NET_WM_WINDOW_TYPE_DOCK"; empty: none set
        std::optional<double> opacity; // _NET_WM_WINDOW_OPACITY, 0...1
        bool waitUntilViewable = true; // with a window manager: wait until it has framed and shown the window
    };

    XServer();
    explicit XServer(Options options);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool isRunning() const { return connection_ != nullptr; }
    QString errorString() const { return error_; }
    QString display() const { return QStringLiteral(":%1").arg(displayNumber_); }
    int displayNumber() const { return displayNumber_; }
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }
    const Options& options() const { return options_; }

    // Sets DISPLAY (and, when `forQt`, QT_QPA_PLATFORM=xcb) in this process's environment.
    void exportEnvironment(bool forQt = true) const;
    // This process's environment with DISPLAY and QT_QPA_PLATFORM=xcb, for a program started on this server.
    QProcessEnvironment processEnvironment() const;

    bool startWindowManager();
    void stopWindowManager();
    bool hasWindowManager() const { return wmPid_ > 0; }
    bool startCompositor();
    void stopCompositor();
    bool hasCompositor() const { return compositing_; }

    // A top-level window with the given client geometry (root coordinates, top left, y down). Returns its id;
    // 0 when it could not be made.
    xcb_window_t createWindow(const QRect& geometry, const WindowOptions& options);
    xcb_window_t createWindow(const QRect& geometry) { return createWindow(geometry, WindowOptions()); }
    void setGeometry(xcb_window_t window, const QRect& geometry);
    void move(xcb_window_t window, const QPoint& topLeft);
    void resize(xcb_window_t window, const QSize& size);
    void map(xcb_window_t window);
    void unmap(xcb_window_t window);
    void raise(xcb_window_t window);
    void destroy(xcb_window_t window);
    // Minimised: iconified through the window manager, or simply unmapped without one.
    void minimize(xcb_window_t window);
    // Full screen through the window manager's _NET_WM_STATE protocol; without one the window sets the state
    // itself and covers the monitor it is on.
    void setFullscreen(xcb_window_t window, bool on);
    // Maximised both ways through the window manager's _NET_WM_STATE protocol; waits until it says so.
    void setMaximized(xcb_window_t window, bool on);
    void setCardinal(xcb_window_t window, const char* property, const std::vector<quint32>& values);
    // A plain desktop picture of one colour, as a desktop sets it: the root's background pixmap, named in
    // _XROOTPMAP_ID and _XSETROOT_ID for compositing managers (without one, xfwm4 shows the desktop black).
    void setDesktopPicture(QRgb colour);

    // The client window's geometry in root coordinates, or none when it is gone.
    std::optional<QRect> clientGeometry(xcb_window_t window) const;
    // The window manager's frame extents (left, right, top, bottom); empty when there are none.
    std::vector<quint32> frameExtents(xcb_window_t window) const;
    bool isViewable(xcb_window_t window) const;
    // One 32-bit property as a list, empty when absent.
    std::vector<quint32> property32(xcb_window_t window, const char* property) const;
    xcb_atom_t atom(const char* name) const;

    // Makes `window` count the mouse-button presses it receives (real clicks, from xdotool); buttonPresses()
    // reads the count so far.
    void countButtonPresses(xcb_window_t window);
    int buttonPresses(xcb_window_t window);
    // The root's children that are mapped, bottom to top.
    std::vector<xcb_window_t> stackingOrder() const;
    // The root's child that holds `window`: its window manager's frame, or the window itself.
    xcb_window_t topLevel(xcb_window_t window) const;

    // What the screen shows in `area` (root coordinates; the whole screen when empty). Null on failure.
    QImage grab(const QRect& area = QRect()) const;

    // A round trip: everything sent so far has been handled by the server.
    void sync() const;
    // Polls `condition` (with a sync before each try) until it holds or the time is up.
    bool waitUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(30000)) const;

    static qint32 currentPid();

private:
    bool startServer();
    bool setUpMonitors();
    void sendClientMessage(xcb_window_t window, const char* type, const std::vector<quint32>& data);

    Options options_;
    QString error_;
    pid_t serverPid_ = -1;
    pid_t wmPid_ = -1;
    pid_t compositorPid_ = -1;
    bool compositing_ = false;
    std::map<xcb_window_t, int> presses_;
    int displayNumber_ = -1;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_visualid_t rootVisual_ = 0;
};

} // namespace testsupport
