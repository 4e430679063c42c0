#include "Platform/x11/X11WindowList.h"

#include "Platform/windows/Screens.h"
#include "Platform/x11/X11Display.h"
#include "Platform/x11/XcbReply.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace platform::x11 {

namespace {

const char* const kAtomNames[] = {
    "_NET_CLIENT_LIST_STACKING",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_WM_PID",
    "_NET_FRAME_EXTENTS",
    "_NET_WM_STATE",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",
    "_NET_WM_WINDOW_OPACITY",
    "_GTK_FRAME_EXTENTS",
    "_NET_WM_DESKTOP",
    "_NET_CURRENT_DESKTOP",
    "_NET_SUPPORTED",
    "_NET_CLIENT_LIST",
};
enum AtomIndex {
    ClientListStacking,
    SupportingWmCheck,
    WmPid,
    FrameExtents,
    WmState,
    WmStateFullscreen,
    WmStateHidden,
    WmWindowType,
    TypeDesktop,
    TypeDock,
    TypeMenu,
    TypeDropdownMenu,
    TypePopupMenu,
    TypeTooltip,
    TypeNotification,
    TypeCombo,
    TypeDnd,
    WindowOpacity,
    GtkFrameExtents,
    WmDesktop,
    CurrentDesktop,
    Supported,
    ClientList,
    AtomCount
};
static_assert(sizeof(kAtomNames) / sizeof(kAtomNames[0]) == AtomCount);

// Layers, in the order such windows stack over ordinary ones.
constexpr int kDockLayer = 20;
constexpr int kPopupLayer = 101;

// Widths of a window's four sides.
struct Margins {
    double left = 0, right = 0, top = 0, bottom = 0;
};

} // namespace

struct X11WindowList::Atoms {
    xcb_atom_t a[AtomCount] = {};
};

struct X11WindowList::Pending {
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_get_window_attributes_cookie_t attrs;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t position;
    bool translated = false; // the position is asked for; otherwise the window is a child of the root
    xcb_get_property_cookie_t pid, extents, state, type, opacity, shadow, desktop;
};

QRectF deviceToLogical(const QRectF& device, const std::vector<ScreenScale>& screens) {
    if (screens.empty()) return device;
    const ScreenScale* on = &screens.front();
    for (const ScreenScale& s : screens)
        if (QRectF(s.origin, s.deviceSize).contains(device.center())) {
            on = &s;
            break;
        }
    const double r = on->ratio;
    if (!std::isfinite(r) || r <= 0 || r == 1) return device;
    return QRectF(on->origin + (device.topLeft() - on->origin) / r, device.size() / r);
}

std::vector<ScreenScale> applicationScreenScales() {
    std::vector<ScreenScale> out;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return out;
    QList<QScreen*> list = QGuiApplication::screens();
    if (QScreen* primary = QGuiApplication::primaryScreen(); primary && list.indexOf(primary) > 0)
        list.move(list.indexOf(primary), 0);
    for (const QScreen* s : list) {
        const QRectF g(s->geometry());
        const double r = s->devicePixelRatio();
        out.push_back(ScreenScale{g.topLeft(), g.size() * r, r});
    }
    return out;
}

X11WindowList::X11WindowList(xcb_connection_t* connection, xcb_window_t root, PrimaryScreen primary,
                             ScreenScales scales)
    : c_(connection), root_(root), primary_(std::move(primary)), scales_(std::move(scales)),
      atoms_(std::make_shared<Atoms>()) {
    internAtoms();
}

void X11WindowList::internAtoms() {
    x11::internAtoms(c_, kAtomNames, atoms_->a);
    ++roundTrips_;
}

QRectF X11WindowList::primaryRect() const {
    std::optional<QRectF> p = primary_ ? primary_() : primaryScreenTopDown();
    if (p) return *p;
    // No screen known: the root window's extent anchors the points.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c_)); it.rem; xcb_screen_next(&it))
        if (it.data->root == root_) return QRectF(0, 0, it.data->width_in_pixels, it.data->height_in_pixels);
    return QRectF();
}

X11WindowList::Pending X11WindowList::request(xcb_window_t w, bool childOfRoot) const {
    const xcb_atom_t* a = atoms_->a;
    Pending p;
    p.window = w;
    p.attrs = xcb_get_window_attributes(c_, w);
    p.geometry = xcb_get_geometry(c_, w);
    p.translated = !childOfRoot;
    if (p.translated) p.position = xcb_translate_coordinates(c_, w, root_, 0, 0);
    p.pid = xcb_get_property(c_, 0, w, a[WmPid], XCB_ATOM_CARDINAL, 0, 1);
    p.extents = xcb_get_property(c_, 0, w, a[FrameExtents], XCB_ATOM_CARDINAL, 0, 4);
    p.state = xcb_get_property(c_, 0, w, a[WmState], XCB_ATOM_ATOM, 0, 64);
    p.type = xcb_get_property(c_, 0, w, a[WmWindowType], XCB_ATOM_ATOM, 0, 16);
    p.opacity = xcb_get_property(c_, 0, w, a[WindowOpacity], XCB_ATOM_CARDINAL, 0, 1);
    p.shadow = xcb_get_property(c_, 0, w, a[GtkFrameExtents], XCB_ATOM_CARDINAL, 0, 4);
    p.desktop = xcb_get_property(c_, 0, w, a[WmDesktop], XCB_ATOM_CARDINAL, 0, 1);
    return p;
}

xcb_get_property_cookie_t X11WindowList::askCurrentDesktop() const {
    return xcb_get_property(c_, 0, root_, atoms_->a[CurrentDesktop], XCB_ATOM_CARDINAL, 0, 1);
}

std::optional<quint32> X11WindowList::currentDesktop(xcb_get_property_cookie_t cookie) const {
    auto r = take<xcb_get_property_reply_t>(c_, xcb_get_property_reply, cookie);
    if (const quint32* v = values32(r.get(), XCB_ATOM_CARDINAL, 1, nullptr)) return v[0];
    return std::nullopt;
}

// Reads every reply of one window (all of them, so none is left queued) and builds its description.
std::optional<WindowInfo> X11WindowList::collect(Pending& p, const QRectF& primary,
                                                 const std::vector<ScreenScale>& scales,
                                                 std::optional<quint32> currentDesktop) const {
    const xcb_atom_t* a = atoms_->a;
    auto attrs = take<xcb_get_window_attributes_reply_t>(c_, xcb_get_window_attributes_reply, p.attrs);
    auto geom = take<xcb_get_geometry_reply_t>(c_, xcb_get_geometry_reply, p.geometry);
    Reply<xcb_translate_coordinates_reply_t> pos;
    if (p.translated)
        pos = take<xcb_translate_coordinates_reply_t>(c_, xcb_translate_coordinates_reply, p.position);
    auto pid = take<xcb_get_property_reply_t>(c_, xcb_get_property_reply, p.pid);
    auto extents = take<xcb_get_property_reply_t>(c_, xcb_get_property_reply, p.extents);
    auto state = take<xcb_get_property_reply_t>(c_, xcb_get_property_reply, p.state);
    auto type = take<xcb_get_property_reply_t>(c_, xcb_get_property_reply, p.type);
    auto opacity = take<xcb_get_property_reply_t>(c_, xcb_get_property_reply, p.opacity);
    auto shadow = take<xcb_get_property_reply_t>(c_, xcb_get_property_reply, p.shadow);
    auto desktop = take<xcb_get_property_reply_t>(c_, xcb_get_property_reply, p.desktop);
    if (!attrs || !geom || (p.translated && !pos)) return std::nullopt;
    if (attrs->_class == XCB_WINDOW_CLASS_INPUT_ONLY) return std::nullopt;

    WindowInfo w;
    w.number = p.window;
    if (const quint32* v = values32(pid.get(), XCB_ATOM_CARDINAL, 1, nullptr);
        v && v[0] <= quint32(INT32_MAX))
        w.ownerPid = qint32(v[0]);

    bool hidden = false;
    quint32 n = 0;
    if (const quint32* v = values32(state.get(), XCB_ATOM_ATOM, 0, &n)) {
        for (quint32 i = 0; i < n; ++i) {
            if (v[i] == a[WmStateFullscreen]) w.fullscreen = true;
            if (v[i] == a[WmStateHidden]) hidden = true;
        }
    }

    if (attrs->override_redirect) w.layer = kPopupLayer;
    if (const quint32* v = values32(type.get(), XCB_ATOM_ATOM, 1, &n)) {
        // The first type the window names is the one it prefers.
        const xcb_atom_t t = v[0];
        if (t == a[TypeDesktop]) return std::nullopt; // the desktop itself is not a window on it
        if (t == a[TypeDock])
            w.layer = kDockLayer;
        else if (t == a[TypeMenu] || t == a[TypeDropdownMenu] || t == a[TypePopupMenu] ||
                 t == a[TypeTooltip] || t == a[TypeNotification] || t == a[TypeCombo] || t == a[TypeDnd])
            w.layer = kPopupLayer;
    }

    if (const quint32* v = values32(opacity.get(), XCB_ATOM_CARDINAL, 1, nullptr))
        w.alpha = double(v[0]) / double(0xFFFFFFFFu);

    // The window manager's decorations around the client (left, right, top, bottom).
    Margins frame;
    if (const quint32* v = values32(extents.get(), XCB_ATOM_CARDINAL, 4, nullptr)) {
        // Decorations wider than any screen are not believable; keep the client's own bounds then.
        if (v[0] < 4096 && v[1] < 4096 && v[2] < 4096 && v[3] < 4096)
            frame = {double(v[0]), double(v[1]), double(v[2]), double(v[3])};
    }
    // A client that draws its own decorations (GTK's) paints an invisible shadow margin inside its bounds;
    // what the user sees as the window, and its top edge, lies that much further in.
    Margins shadowMargin;
    if (const quint32* v = values32(shadow.get(), XCB_ATOM_CARDINAL, 4, nullptr)) {
        if (quint64(v[0]) + v[1] < geom->width && quint64(v[2]) + v[3] < geom->height)
            shadowMargin = {double(v[0]), double(v[1]), double(v[2]), double(v[3])};
    }
    // A child of the root has its position (of the border's outer corner) in root coordinates already; a
    // reparented window's inner origin is translated to the root.
    const double bw = geom->border_width;
    const double x = p.translated ? pos->dst_x - bw : geom->x;
    const double y = p.translated ? pos->dst_y - bw : geom->y;
    const double left = frame.left - shadowMargin.left, right = frame.right - shadowMargin.right;
    const double top = frame.top - shadowMargin.top, bottom = frame.bottom - shadowMargin.bottom;
    const QRectF outer(x - left, y - top, geom->width + 2 * bw + left + right,
                       geom->height + 2 * bw + top + bottom);
    // The server counts device pixels; on a scaled screen Qt's logical pixels are fewer.
    w.frame = toGlobal(deviceToLogical(outer, scales), primary);
    // Some window managers keep the windows of other workspaces mapped (for live previews); those are not
    // on screen. A window on every workspace says 0xFFFFFFFF.
    bool elsewhere = false;
    if (const quint32* v = values32(desktop.get(), XCB_ATOM_CARDINAL, 1, nullptr); v && currentDesktop)
        elsewhere = v[0] != *currentDesktop && v[0] != 0xFFFFFFFFu;
    w.onScreen = attrs->map_state == XCB_MAP_STATE_VIEWABLE && !hidden && !elsewhere;
    return w;
}

std::optional<std::vector<WindowInfo>> X11WindowList::onScreenWindows() {
    if (!c_ || xcb_connection_has_error(c_)) return std::nullopt;
    const xcb_atom_t* a = atoms_->a;

    // The list of windows, both ways at once; the one not needed is dropped. A window manager proves it is
    // alive by a check window that names itself: one that exited (or crashed) leaves its root properties
    // naming a window that is gone. The check window seen last is asked in the same batch, so a live window
    // manager costs no further round trip.
    auto checkCookie = xcb_get_property(c_, 0, root_, a[SupportingWmCheck], XCB_ATOM_WINDOW, 0, 1);
    auto stackCookie = xcb_get_property(c_, 0, root_, a[ClientListStacking], XCB_ATOM_WINDOW, 0, 1u << 20);
    // xfwm4 publishes no stacking list while it manages a single window; its plain list (in the order the
    // windows were mapped) stands in then.
    auto clientsCookie = xcb_get_property(c_, 0, root_, a[ClientList], XCB_ATOM_WINDOW, 0, 1u << 20);
    auto treeCookie = xcb_query_tree(c_, root_);
    const xcb_window_t lastCheck = checkedWm_;
    xcb_get_property_cookie_t lastCheckCookie{};
    if (lastCheck != XCB_WINDOW_NONE)
        lastCheckCookie = xcb_get_property(c_, 0, lastCheck, a[SupportingWmCheck], XCB_ATOM_WINDOW, 0, 1);
    const xcb_get_property_cookie_t desktopCookie = askCurrentDesktop();
    auto check = take<xcb_get_property_reply_t>(c_, xcb_get_property_reply, checkCookie);
    auto stack = take<xcb_get_property_reply_t>(c_, xcb_get_property_reply, stackCookie);
    auto clients = take<xcb_get_property_reply_t>(c_, xcb_get_property_reply, clientsCookie);
    Reply<xcb_get_property_reply_t> checkSelf;
    if (lastCheck != XCB_WINDOW_NONE)
        checkSelf = take<xcb_get_property_reply_t>(c_, xcb_get_property_reply, lastCheckCookie);
    const std::optional<quint32> desktopNow = currentDesktop(desktopCookie);
    ++roundTrips_;

    std::vector<xcb_window_t> bottomToTop;
    const quint32* checkWin = values32(check.get(), XCB_ATOM_WINDOW, 1, nullptr);
    if (checkWin && checkWin[0] != lastCheck) {
        // Another window manager (or the first one seen): its check window is asked now, and whether it
        // keeps the full-screen state of windows.
        auto cookie = xcb_get_property(c_, 0, checkWin[0], a[SupportingWmCheck], XCB_ATOM_WINDOW, 0, 1);
        auto supportedCookie = xcb_get_property(c_, 0, root_, a[Supported], XCB_ATOM_ATOM, 0, 1024);
        checkSelf = take<xcb_get_property_reply_t>(c_, xcb_get_property_reply, cookie);
        auto supported = take<xcb_get_property_reply_t>(c_, xcb_get_property_reply, supportedCookie);
        quint32 count = 0;
        const quint32* atoms = values32(supported.get(), XCB_ATOM_ATOM, 0, &count);
        wmKeepsFullscreen_ = atoms && std::find(atoms, atoms + count, a[WmStateFullscreen]) != atoms + count;
        ++roundTrips_;
    }
    checkedWm_ = checkWin ? xcb_window_t(checkWin[0]) : xcb_window_t(XCB_WINDOW_NONE);
    const quint32* self = values32(checkSelf.get(), XCB_ATOM_WINDOW, 1, nullptr);
    const bool wmAlive = checkWin && self && self[0] == checkWin[0];
    quint32 n = 0;
    const quint32* stacking = values32(stack.get(), XCB_ATOM_WINDOW, 0, &n);
    if (!stacking) stacking = values32(clients.get(), XCB_ATOM_WINDOW, 0, &n);
    lastFromWm_ = wmAlive && stacking;
    if (lastFromWm_) {
        xcb_discard_reply(c_, treeCookie.sequence);
        bottomToTop.assign(stacking, stacking + n);
    } else {
        auto tree = take<xcb_query_tree_reply_t>(c_, xcb_query_tree_reply, treeCookie);
        if (!tree) return std::nullopt;
        const xcb_window_t* kids = xcb_query_tree_children(tree.get());
        bottomToTop.assign(kids, kids + xcb_query_tree_children_length(tree.get()));
    }

    const QRectF primary = primaryRect();
    const std::vector<ScreenScale> scales = scales_ ? scales_() : applicationScreenScales();
    std::vector<Pending> pending;
    pending.reserve(bottomToTop.size());
    for (auto it = bottomToTop.rbegin(); it != bottomToTop.rend(); ++it)
        pending.push_back(request(*it, !lastFromWm_));
    // Waiting for the last window's replies first lets every earlier reply arrive in the same reads, instead
    // of one read per reply.
    std::vector<std::optional<WindowInfo>> described(pending.size());
    if (!pending.empty()) {
        described.back() = collect(pending.back(), primary, scales, desktopNow);
        ++roundTrips_;
    }
    for (size_t i = 0; i + 1 < pending.size(); ++i)
        described[i] = collect(pending[i], primary, scales, desktopNow);
    std::vector<WindowInfo> out;
    out.reserve(pending.size());
    for (std::optional<WindowInfo>& w : described) {
        if (!w || !w->onScreen) continue;
        w->fullscreenKnown = lastFromWm_ && wmKeepsFullscreen_;
        out.push_back(std::move(*w));
    }
    return out;
}

std::optional<WindowInfo> X11WindowList::describe(quint32 number) {
    if (!c_ || xcb_connection_has_error(c_) || number == XCB_WINDOW_NONE) return std::nullopt;
    const QRectF primary = primaryRect();
    const std::vector<ScreenScale> scales = scales_ ? scales_() : applicationScreenScales();
    Pending p = request(number, false);
    const xcb_get_property_cookie_t desktopCookie = askCurrentDesktop();
    std::optional<WindowInfo> w = collect(p, primary, scales, currentDesktop(desktopCookie));
    ++roundTrips_;
    if (w) w->fullscreenKnown = lastFromWm_ && wmKeepsFullscreen_;
    return w;
}

namespace {

class EmptyWindowList final : public WindowList {
public:
    std::optional<std::vector<WindowInfo>> onScreenWindows() override { return std::vector<WindowInfo>{}; }
    std::optional<WindowInfo> describe(quint32) override { return std::nullopt; }
};

} // namespace

} // namespace platform::x11

namespace platform {

std::shared_ptr<WindowList> systemWindowList() {
    // One list per process on Qt's own connection; made once the application object exists.
    static std::shared_ptr<WindowList> shared;
    if (shared) return shared;
    xcb_connection_t* c = x11::qtConnection();
    if (const xcb_screen_t* screen = x11::defaultScreen(c)) {
        shared = std::make_shared<x11::X11WindowList>(c, screen->root);
        return shared;
    }
    return std::make_shared<x11::EmptyWindowList>();
}

} // namespace platform
