/*
 * Runs a private Xvfb as a child process and drives it over a single xcb connection, optionally
 * with monitors, a window manager and a compositor on top. The constructor brings these up in that
 * order, since each part needs the display the server reported; when one fails, what was started
 * is stopped again and error_ holds the reason. Window operations send requests and then mostly
 * call sync, which covers the server's own work, or waitUntil, which polls for what the window
 * manager does in its own time. Teardown runs the other way: desktop programs first, then the
 * connection, then the server.
 */
#include "support/XServer.h"

#include "Platform/x11/XcbReply.h"

#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcbext.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// How long a window manager or compositing manager may take to come up: on a machine loaded several times
// over, xfwm4 was seen to need more than 10 s.
constexpr auto kDesktopPartStart = std::chrono::seconds(30);
using platform::x11::Reply;
using platform::x11::take;

// Starts a program with its output silenced; `keepFd` stays open in the child. Returns the child's pid or -1.
pid_t spawn(const QStringList& args, const QString& display, int keepFd = -1) {
    // bytes owns the text that argv points into, so it has to live until the exec.
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    // The child's environment is made here: between fork and exec only async-signal-safe calls are allowed.
    std::vector<QByteArray> envBytes;
    // With a display given, the inherited DISPLAY entry is dropped so that the child finds just
    // the new one; with an empty display the environment passes through unchanged.
    for (char** e = environ; *e; ++e)
        if (display.isEmpty() || std::strncmp(*e, "DISPLAY=", 8) != 0) envBytes.emplace_back(*e);
    if (!display.isEmpty()) envBytes.push_back("DISPLAY=" + display.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& b : envBytes)
        envp.push_back(b.data());
    envp.push_back(nullptr);

    // The parent returns here with the child's pid, or -1 when fork failed; the rest runs in the
    // child alone.
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
    }
    // The descriptor was opened close-on-exec. Clearing the flag lets it survive the exec under
    // the same number, which the caller has already put into the arguments.
    if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
    execvpe(argv[0], argv.data(), envp.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent. The caller has a
    // valid pid even when the exec fails, so it learns of a missing program only because that
    // program never becomes ready.
    _exit(127);
}

// Ends a child politely, then firmly.
void stopChild(pid_t& pid) {
    // The guard matters: kill with 0 would signal the whole process group, and with -1 every
    // process it may reach. Since pid is set to -1 at the end, stopping twice does nothing.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    int status = 0;
    // With WNOHANG, 0 means still running; the pid (now reaped) or -1 (no such child) ends the
    // loop.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be ignored, so this blocking wait ends soon and leaves no zombie.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid = -1;
}

// RandR SetMonitor, sent by hand: the generated request function of some libxcb releases hands the server an
// uninitialised trailing part, which can make the request absurdly long and close the connection.
xcb_void_cookie_t setMonitor(xcb_connection_t* c, xcb_window_t window, xcb_randr_monitor_info_t* info) {
    // The fields are the number of parts, the extension, its request code and a flag for a request
    // without reply.
    static const xcb_protocol_request_t request = {3, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
    xcb_randr_set_monitor_request_t out{};
    out.window = window;
    // libxcb uses the two entries in front of the vector it is given, so the request's own parts
    // start at index 2.
    iovec parts[5];
    parts[2].iov_base = &out;
    parts[2].iov_len = sizeof out;
    parts[3].iov_base = nullptr;
    // Pads the fixed part to a multiple of four: its 8 bytes need none, while 10 bytes would give
    // -10 & 3 = 2.
    parts[3].iov_len = -parts[2].iov_len & 3;
    parts[4].iov_base = info;
    parts[4].iov_len = size_t(xcb_randr_monitor_info_sizeof(info));
    return xcb_void_cookie_t{xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &request)};
}

} // namespace

XServer::XServer() : XServer(Options()) {}

XServer::XServer(Options options) : options_(std::move(options)) {
    if (!startServer()) return;
    // The chain stops at the first part that fails, so error_ names that one. Monitors come first
    // so that the window manager starts on the final layout, and the window manager precedes the
    // compositor because xfwm4 brings its own.
    const bool ok = (options_.monitors.empty() || setUpMonitors()) &&
                    (!options_.windowManager || startWindowManager()) &&
                    (!options_.compositor || startCompositor());
    if (ok) return;
    // Half a setup is no setup: the server goes, the reason stays.
    stopCompositor();
    stopWindowManager();
    xcb_disconnect(connection_);
    connection_ = nullptr;
    stopChild(serverPid_);
}

// stopWindowManager still syncs over the connection, so the disconnect comes after it and the
// server goes last. After a failed setup these steps find nothing left to stop.
XServer::~XServer() {
    stopCompositor();
    stopWindowManager();
    if (connection_) xcb_disconnect(connection_);
    connection_ = nullptr;
    stopChild(serverPid_);
}

qint32 XServer::currentPid() {
    return qint32(getpid());
}

bool XServer::startServer() {
    int fds[2];
    // Close-on-exec keeps the read end out of Xvfb; spawn reopens the way for the write end only.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // For a 1920 x 1080 screen of depth 24 this gives "1920x1080x24".
    const QString screen = QStringLiteral("%1x%2x%3")
                               .arg(options_.screenSize.width())
                               .arg(options_.screenSize.height())
                               .arg(options_.depth);
    // With -displayfd the server picks a free display number itself and writes it to the
    // descriptor, so parallel test runs do not compete for one. -noreset keeps its state when the
    // last client leaves.
    QStringList args{QStringLiteral("Xvfb"),      QStringLiteral("-displayfd"), QString::number(fds[1]),
                     QStringLiteral("-screen"),   QStringLiteral("0"),          screen,
                     QStringLiteral("-nolisten"), QStringLiteral("tcp"),        QStringLiteral("-noreset")};
    args += options_.extraArguments;
    serverPid_ = spawn(args, QString(), fds[1]);
    // The parent's copy of the write end must go: otherwise the pipe would stay open if Xvfb died,
    // and the loop below would wait out its deadline instead of seeing the end of the data.
    close(fds[1]);
    if (serverPid_ < 0) {
        close(fds[0]);
        error_ = QStringLiteral("could not start Xvfb");
        return false;
    }

    // Xvfb writes its display number once it accepts connections.
    QByteArray number;
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    // The number may arrive in pieces, and the newline marks it complete. Polling for 100 ms at a
    // time lets the deadline be checked while nothing arrives.
    while (!number.endsWith('\n') && Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[16];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, n);
    }
    close(fds[0]);
    bool ok = false;
    displayNumber_ = number.trimmed().toInt(&ok);
    // Nothing received, after a timeout or an early exit of Xvfb, does not parse as a number and
    // ends up here; "99\n" is trimmed and gives 99.
    if (!ok) {
        error_ = QStringLiteral("Xvfb did not report a display");
        stopChild(serverPid_);
        return false;
    }

    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display().toLocal8Bit().constData(), &screenNumber);
    // xcb_connect reports failure through a connection in an error state, which still has to be
    // released with xcb_disconnect.
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        error_ = QStringLiteral("could not connect to %1").arg(display());
        stopChild(serverPid_);
        return false;
    }
    connection_ = c;
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    root_ = s->root;
    rootVisual_ = s->root_visual;
    return true;
}

bool XServer::setUpMonitors() {
    xcb_connection_t* c = connection_;
    auto version = take<xcb_randr_query_version_reply_t>(c, xcb_randr_query_version_reply,
                                                         xcb_randr_query_version(c, 1, 5));
    // Version 1.4 is refused, 1.5 and 2.0 pass: SetMonitor came with RandR 1.5.
    if (!version || (version->major_version == 1 && version->minor_version < 5)) {
        error_ = QStringLiteral("RandR 1.5 monitors are not available");
        return false;
    }
    auto res = take<xcb_randr_get_screen_resources_reply_t>(c, xcb_randr_get_screen_resources_reply,
                                                            xcb_randr_get_screen_resources(c, root_));
    if (!res || xcb_randr_get_screen_resources_outputs_length(res.get()) < 1) {
        error_ = QStringLiteral("no RandR output");
        return false;
    }
    const xcb_randr_output_t output = xcb_randr_get_screen_resources_outputs(res.get())[0];

    for (size_t i = 0; i < options_.monitors.size(); ++i) {
        const QRect& r = options_.monitors[i];
        const QByteArray name = QByteArrayLiteral("TESTMON-") + QByteArray::number(qulonglong(i));
        // The first monitor takes over the server's one output, which retires its automatic monitor.
        struct {
            // The output ids must follow the fixed part directly in memory, because setMonitor
            // sends both as one block whose size depends on nOutput: 24 + 4 bytes for the first
            // monitor, 24 for the others.
            xcb_randr_monitor_info_t info;
            xcb_randr_output_t outputs[1];
        } m{};
        m.info.name = atom(name.constData());
        m.info.primary = i == 0;
        m.info.automatic = 0;
        m.info.nOutput = i == 0 ? 1 : 0;
        m.info.x = int16_t(r.x());
        m.info.y = int16_t(r.y());
        m.info.width = uint16_t(r.width());
        m.info.height = uint16_t(r.height());
        // 254 / 960 is 25.4 mm per inch at 96 dots per inch, kept in integers: 1920 pixels give
        // 508 mm.
        m.info.width_in_millimeters = uint32_t(r.width() * 254 / 960);
        m.info.height_in_millimeters = uint32_t(r.height() * 254 / 960);
        m.outputs[0] = output;
        // Checking each request waits for the server's verdict, so an error is tied to the monitor
        // that caused it.
        xcb_generic_error_t* err = xcb_request_check(c, setMonitor(c, root_, &m.info));
        if (err) {
            std::free(err);
            error_ = QStringLiteral("could not set monitor %1").arg(i);
            return false;
        }
    }
    return true;
}

void XServer::exportEnvironment(bool forQt) const {
    // Changes this process's own environment. Qt reads QT_QPA_PLATFORM when the application object
    // is created, so the call has to come before that.
    setenv("DISPLAY", display().toLocal8Bit().constData(), 1);
    if (forQt) setenv("QT_QPA_PLATFORM", "xcb", 1);
}

QProcessEnvironment XServer::processEnvironment() const {
    // A copy for starting child processes; the environment of the test itself stays as it was.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

QImage XServer::grab(const QRect& area) const {
    if (!connection_) return {};
    const QRect screen(QPoint(0, 0), options_.screenSize);
    // An empty area stands for the whole screen. Any other is clipped, since the server refuses to
    // read outside the root: on a 1920 wide screen, 100 x 50 at x 1900 yields an image of 20 x 50.
    const QRect r = area.isEmpty() ? screen : area.intersected(screen);
    if (r.isEmpty() || options_.depth != 24) return {};
    auto img = take<xcb_get_image_reply_t>(connection_, xcb_get_image_reply,
                                           xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_,
                                                         int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()),
                                                         uint16_t(r.height()), ~0u));
    if (!img) return {};
    const int bytes = xcb_get_image_data_length(img.get());
    if (bytes < r.width() * r.height() * 4) return {};
    // Depth 24 comes as 32 bits a pixel, blue first, with rows padded to 32 bits (no padding needed then).
    QImage out(xcb_get_image_data(img.get()), r.width(), r.height(), r.width() * 4, QImage::Format_RGB32);
    // The QImage above only borrows the reply's memory, which is freed on return, so the caller
    // needs a deep copy.
    return out.copy();
}

bool XServer::startWindowManager() {
    if (!connection_) return false;
    if (wmPid_ > 0) return true;
    const QString wm = QString::fromLatin1(name(options_.manager));
    // Only xfwm4 is told about compositing here, which is why startCompositor later starts no
    // program for it and merely waits.
    if (options_.manager == WindowManager::xfwm4)
        wmPid_ = spawn(
            {wm, options_.compositor ? QStringLiteral("--compositor=on") : QStringLiteral("--compositor=off"),
             QStringLiteral("--sm-client-disable")},
            display());
    else
        wmPid_ = spawn({wm, QStringLiteral("--sm-disable")}, display());
    if (wmPid_ < 0) {
        error_ = QStringLiteral("could not start %1").arg(wm);
        return false;
    }
    // Ready once its check window names itself.
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    const bool ready = waitUntil(
        [&] {
            // The root names a check window, and that window must carry the same property naming
            // itself. A value left on the root by a window manager that has ended names a window
            // that is gone, so the second read comes back empty.
            const std::vector<quint32> w = property32(root_, "_NET_SUPPORTING_WM_CHECK");
            if (w.empty()) return false;
            const std::vector<quint32> self = property32(w[0], "_NET_SUPPORTING_WM_CHECK");
            return !self.empty() && self[0] == w[0] && check != XCB_ATOM_NONE;
        },
        kDesktopPartStart);
    // The check window appears before the window manager handles requests; map requests sent in between can
    // be dropped. It is ready once it has framed and shown a probe window.
    bool handling = false;
    if (ready) {
        WindowOptions probe;
        probe.title = QStringLiteral("probe");
        // Left unmapped because the loop below does the mapping, again and again.
        probe.map = false;
        const xcb_window_t w = createWindow(QRect(0, 0, 10, 10), probe);
        const auto deadline = Clock::now() + kDesktopPartStart;
        while (!handling && Clock::now() < deadline) {
            // Each round repeats the map request, as an earlier one may have been dropped, and
            // gives the window manager 200 ms to frame and show the window.
            xcb_map_window(connection_, w);
            handling = waitUntil([&] { return isViewable(w) && frameExtents(w).size() == 4; },
                                 std::chrono::milliseconds(200));
        }
        destroy(w);
    }
    if (!ready || !handling) {
        error_ = ready ? QStringLiteral("%1 did not manage windows").arg(wm)
                       : QStringLiteral("%1 did not start").arg(wm);
        stopChild(wmPid_);
        return false;
    }
    return true;
}

// xcompmgr, or picom where it is missing (with the X rendering backend: Xvfb has no GPU); under xfwm4 its
// own compositor, started with it. Ready once it owns the compositing manager's selection.
bool XServer::startCompositor() {
    if (!connection_) return false;
    if (compositing_) return true;
    const bool builtIn = options_.manager == WindowManager::xfwm4;
    // Without a running xfwm4 nothing could ever take the selection, so this fails at once instead
    // of waiting.
    if (builtIn && !hasWindowManager()) {
        error_ = QStringLiteral("xfwm4 composites only as the window manager");
        return false;
    }
    const bool haveXcompmgr = !QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty();
    if (!builtIn)
        compositorPid_ =
            spawn(haveXcompmgr ? QStringList{QStringLiteral("xcompmgr")}
                               : QStringList{QStringLiteral("picom"), QStringLiteral("--backend"),
                                             QStringLiteral("xrender"), QStringLiteral("--no-vsync")},
                  display());
    // The trailing 0 is the screen number; the server is started with screen 0.
    const xcb_atom_t selection = atom("_NET_WM_CM_S0");
    const bool owned =
        (builtIn || compositorPid_ > 0) && waitUntil(
                                               [&] {
                                                   // A program that could not be executed also fails
                                                   // here: spawn gave a pid, but the selection stays
                                                   // without an owner until the time is up.
                                                   auto r = take<xcb_get_selection_owner_reply_t>(
                                                       connection_, xcb_get_selection_owner_reply,
                                                       xcb_get_selection_owner(connection_, selection));
                                                   return r && r->owner != XCB_WINDOW_NONE;
                                               },
                                               kDesktopPartStart);
    if (!owned) {
        error_ = builtIn ? QStringLiteral("xfwm4 did not start compositing")
                         : QStringLiteral("no compositing manager (install xcompmgr or picom)");
        stopChild(compositorPid_);
        return false;
    }
    compositing_ = true;
    return true;
}

// xfwm4's compositor goes with xfwm4 itself.
void XServer::stopCompositor() {
    stopChild(compositorPid_);
    compositing_ = false;
}

void XServer::stopWindowManager() {
    if (wmPid_ <= 0) return;
    stopChild(wmPid_);
    // Otherwise startCompositor would return early after a restart, believing that compositing
    // still runs.
    if (options_.manager == WindowManager::xfwm4) compositing_ = false;
    // Windows go back to the root; let the server settle before anyone looks.
    if (connection_) sync();
}

xcb_atom_t XServer::atom(const char* name) const {
    if (!connection_) return XCB_ATOM_NONE;
    // The 0 asks the server to create the atom when it does not exist yet, so a name no client has
    // used before still gives a valid atom. Each call costs a round trip.
    auto r =
        take<xcb_intern_atom_reply_t>(connection_, xcb_intern_atom_reply,
                                      xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void XServer::sync() const {
    if (!connection_) return;
    // The server handles a connection's requests in order, so the reply to this cheap query shows
    // that everything sent before it has been processed. It says nothing about other clients: what
    // a window manager does in response needs waitUntil.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

bool XServer::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    // The condition is tested before the deadline, so it gets at least one try even with a timeout
    // of zero.
    for (;;) {
        sync();
        if (condition()) return true;
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<quint32> XServer::property32(xcb_window_t window, const char* property) const {
    if (!connection_) return {};
    const xcb_atom_t a = atom(property);
    // Reads at most 1024 values of 32 bits; anything beyond that is cut off.
    auto r = take<xcb_get_property_reply_t>(
        connection_, xcb_get_property_reply,
        xcb_get_property(connection_, 0, window, a, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024));
    // A property that is not set comes back with format 0, so callers see it as an empty list,
    // just like a failed request.
    if (!r || r->format != 32) return {};
    const auto* v = static_cast<const quint32*>(xcb_get_property_value(r.get()));
    // The length is in bytes: 16 bytes make 4 values.
    return std::vector<quint32>(v, v + xcb_get_property_value_length(r.get()) / 4);
}

void XServer::setCardinal(xcb_window_t window, const char* property, const std::vector<quint32>& values) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_CARDINAL, 32,
                        uint32_t(values.size()), values.data());
    // Only flushed: the request is on its way, but the server may not have handled it when this
    // returns.
    xcb_flush(connection_);
}

void XServer::setDesktopPicture(QRgb colour) {
    if (!connection_) return;
    xcb_connection_t* c = connection_;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    const uint16_t w = uint16_t(options_.screenSize.width()), h = uint16_t(options_.screenSize.height());
    xcb_create_pixmap(c, uint8_t(options_.depth), pixmap, root_, w, h);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    // Drops the alpha byte, leaving 0xRRGGBB as the pixel value.
    const uint32_t foreground = colour & 0xFFFFFFu;
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &foreground);
    const xcb_rectangle_t all{0, 0, w, h};
    xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
    xcb_free_gc(c, gc);
    xcb_change_window_attributes(c, root_, XCB_CW_BACK_PIXMAP, &pixmap);
    // Other clients, such as compositors, find the desktop picture through these properties, so
    // the pixmap has to outlive this function and is not freed here.
    for (const char* name : {"_XROOTPMAP_ID", "_XSETROOT_ID"})
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root_, atom(name), XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    // A width and height of 0 reach to the window's edges, so the whole root is repainted with the
    // new background.
    xcb_clear_area(c, 0, root_, 0, 0, 0, 0);
    sync();
}

xcb_window_t XServer::createWindow(const QRect& g, const WindowOptions& o) {
    if (!connection_) return 0;
    xcb_connection_t* c = connection_;
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
    // The values must follow the order of the mask's bits, lowest first: background,
    // override-redirect, event mask.
    const uint32_t values[] = {0x336699u, o.overrideRedirect ? 1u : 0u, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_generic_error_t* err = xcb_request_check(
        c, xcb_create_window_checked(c, XCB_COPY_FROM_PARENT, w, root_, int16_t(g.x()), int16_t(g.y()),
                                     uint16_t(g.width()), uint16_t(g.height()), 0,
                                     XCB_WINDOW_CLASS_INPUT_OUTPUT, rootVisual_, mask, values));
    // A refused window, for example one of zero width, gives 0, the same result as having no
    // connection.
    if (err) {
        std::free(err);
        return 0;
    }
    // All properties are set before the window is mapped, because window managers read them when
    // they take the window over.
    const QByteArray title = o.title.toUtf8();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(title.size()), title.constData());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                        uint32_t(title.size()), title.constData());
    if (o.pid) {
        const quint32 pid = quint32(*o.pid);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    if (!o.type.isEmpty()) {
        const xcb_atom_t t = atom(o.type.toLatin1().constData());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                            &t);
    }
    if (o.opacity) {
        // Clamping first keeps the product within 32 bits: 0.5 becomes 0x7FFFFFFF and 1.0 becomes
        // 0xFFFFFFFF.
        const quint32 v = quint32(std::clamp(*o.opacity, 0.0, 1.0) * 0xFFFFFFFFu);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL,
                            32, 1, &v);
    }
    // WM_NORMAL_HINTS with a user-given position and size, so that a window manager keeps the geometry.
    quint32 hints[18] = {};
    hints[0] = 1u | 2u; // USPosition | USSize
    hints[1] = quint32(g.x());
    hints[2] = quint32(g.y());
    hints[3] = quint32(g.width());
    hints[4] = quint32(g.height());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
    if (o.map) {
        xcb_map_window(c, w);
        // An override-redirect window is never framed, so waiting for its frame extents would just
        // use up the timeout.
        if (hasWindowManager() && o.waitUntilViewable && !o.overrideRedirect) {
            waitUntil([&] { return isViewable(w) && frameExtents(w).size() == 4; });
        }
    }
    sync();
    return w;
}

void XServer::setGeometry(xcb_window_t window, const QRect& g) {
    // Negative positions survive the cast: -10 becomes 0xFFFFFFF6, whose low 16 bits the server
    // reads as -10 again.
    const uint32_t v[] = {uint32_t(g.x()), uint32_t(g.y()), uint32_t(g.width()), uint32_t(g.height())};
    xcb_configure_window(
        connection_, window,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, v);
    // For a managed window the server passes the request on to the window manager, so the new
    // geometry may only take effect after this returns. The same goes for move, resize and raise.
    sync();
}

void XServer::move(xcb_window_t window, const QPoint& p) {
    const uint32_t v[] = {uint32_t(p.x()), uint32_t(p.y())};
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, v);
    sync();
}

void XServer::resize(xcb_window_t window, const QSize& s) {
    const uint32_t v[] = {uint32_t(s.width()), uint32_t(s.height())};
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, v);
    sync();
}

void XServer::map(xcb_window_t window) {
    xcb_map_window(connection_, window);
    // A window manager intercepts the map request and shows the window in its own time, hence the
    // wait. Without one, the sync below is enough.
    if (hasWindowManager()) waitUntil([&] { return isViewable(window); });
    sync();
}

void XServer::unmap(xcb_window_t window) {
    xcb_unmap_window(connection_, window);
    if (hasWindowManager()) waitUntil([&] { return !isViewable(window); });
    sync();
}

void XServer::raise(xcb_window_t window) {
    // With no sibling named, the window goes above all others.
    const uint32_t v[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, v);
    sync();
}

void XServer::destroy(xcb_window_t window) {
    xcb_destroy_window(connection_, window);
    sync();
}

void XServer::sendClientMessage(xcb_window_t window, const char* type, const std::vector<quint32>& data) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = atom(type);
    // A client message carries exactly five values: further ones are dropped and those not given
    // stay 0.
    for (size_t i = 0; i < data.size() && i < 5; ++i)
        ev.data.data32[i] = data[i];
    // Requests to the window manager go to the root with these two masks, as it listens there;
    // ev.window tells it which window is meant.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(connection_);
}

void XServer::minimize(xcb_window_t window) {
    // Without a window manager nobody would act on the message, so unmapping stands in for it.
    if (!hasWindowManager()) {
        unmap(window);
        return;
    }
    sendClientMessage(window, "WM_CHANGE_STATE", {3u}); // IconicState
    waitUntil([&] { return !isViewable(window); });
}

void XServer::setFullscreen(xcb_window_t window, bool on) {
    const xcb_atom_t fs = atom("_NET_WM_STATE_FULLSCREEN");
    if (hasWindowManager()) {
        // The values are 1 to add or 0 to remove, the state, no second state, and 1 for a request
        // from a normal application.
        sendClientMessage(window, "_NET_WM_STATE", {on ? 1u : 0u, fs, 0u, 1u});
        waitUntil([&] {
            const std::vector<quint32> s = property32(window, "_NET_WM_STATE");
            // Comparing the presence with `on` lets one wait serve both directions.
            return (std::find(s.begin(), s.end(), fs) != s.end()) == on;
        });
        return;
    }
    // No window manager: the window states it and covers its monitor.
    if (on) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM,
                            32, 1, &fs);
        const std::optional<QRect> g = clientGeometry(window);
        QRect target(QPoint(0, 0), options_.screenSize);
        // The first monitor holding the window's centre wins, else the whole screen. With two 1920
        // wide monitors side by side, a 400 wide window at x 2000 has its centre at 2199 and
        // covers the second.
        for (const QRect& m : options_.monitors) {
            if (g && m.contains(g->center())) {
                target = m;
                break;
            }
        }
        setGeometry(window, target);
    } else {
        xcb_delete_property(connection_, window, atom("_NET_WM_STATE"));
        sync();
    }
}

void XServer::setMaximized(xcb_window_t window, bool on) {
    const xcb_atom_t vert = atom("_NET_WM_STATE_MAXIMIZED_VERT");
    const xcb_atom_t horz = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    // Only a window manager acts on this; without one, setting the state just waits for the
    // timeout.
    sendClientMessage(window, "_NET_WM_STATE", {on ? 1u : 0u, vert, horz, 1u});
    waitUntil([&] {
        const std::vector<quint32> s = property32(window, "_NET_WM_STATE");
        // Maximized means both directions, so switching off counts as done once either of them is
        // gone.
        return (std::find(s.begin(), s.end(), vert) != s.end() &&
                std::find(s.begin(), s.end(), horz) != s.end()) == on;
    });
}

void XServer::countButtonPresses(xcb_window_t window) {
    // The mask replaces the one chosen in createWindow, so structure events have to be named again
    // to keep arriving.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    // Adding 0 creates the entry that buttonPresses looks for, and keeps the count if there
    // already is one.
    presses_[window] += 0;
    sync();
}

int XServer::buttonPresses(xcb_window_t window) {
    // Events sent before the sync's reply are in the queue once it returns, so the loop sees every
    // press up to now.
    sync();
    while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
        // The top bit marks events sent by another client: 0x84 & 0x7f is 4, a button press.
        // Events of other kinds are discarded, as this empties the connection's whole queue.
        if ((e->response_type & 0x7f) == XCB_BUTTON_PRESS) {
            const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(e);
            if (presses_.count(press->event)) ++presses_[press->event];
        }
        std::free(e);
    }
    return presses_.count(window) ? presses_[window] : 0;
}

std::vector<xcb_window_t> XServer::stackingOrder() const {
    std::vector<xcb_window_t> out;
    auto tree =
        take<xcb_query_tree_reply_t>(connection_, xcb_query_tree_reply, xcb_query_tree(connection_, root_));
    if (!tree) return out;
    // The server lists children from bottom to top. Under a window manager they are frames rather
    // than the clients' own windows, so compare them with the result of topLevel.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        if (isViewable(children[i])) out.push_back(children[i]);
    return out;
}

xcb_window_t XServer::topLevel(xcb_window_t window) const {
    for (;;) {
        auto tree = take<xcb_query_tree_reply_t>(connection_, xcb_query_tree_reply,
                                                 xcb_query_tree(connection_, window));
        // Stops at the root's direct child, which is the frame of a managed window or the window
        // itself; if a query fails, the last window reached is returned.
        if (!tree || tree->parent == root_ || tree->parent == XCB_WINDOW_NONE) return window;
        window = tree->parent;
    }
}

std::optional<QRect> XServer::clientGeometry(xcb_window_t window) const {
    auto geom = take<xcb_get_geometry_reply_t>(connection_, xcb_get_geometry_reply,
                                               xcb_get_geometry(connection_, window));
    // The position in a geometry reply is relative to the parent, so the window's origin is
    // translated to the root: a client at 5, 20 in a frame at 100, 100 lies at 105, 120. The frame
    // is not included.
    auto pos =
        take<xcb_translate_coordinates_reply_t>(connection_, xcb_translate_coordinates_reply,
                                                xcb_translate_coordinates(connection_, window, root_, 0, 0));
    if (!geom || !pos) return std::nullopt;
    return QRect(pos->dst_x, pos->dst_y, geom->width, geom->height);
}

std::vector<quint32> XServer::frameExtents(xcb_window_t window) const {
    std::vector<quint32> e = property32(window, "_NET_FRAME_EXTENTS");
    // Anything but four values counts as no frame, so callers can test the size alone.
    return e.size() == 4 ? e : std::vector<quint32>{};
}

bool XServer::isViewable(xcb_window_t window) const {
    auto a = take<xcb_get_window_attributes_reply_t>(connection_, xcb_get_window_attributes_reply,
                                                     xcb_get_window_attributes(connection_, window));
    // Viewable also requires every ancestor to be mapped, so a window inside a hidden frame does
    // not count, nor does one that has been destroyed.
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

} // namespace testsupport
