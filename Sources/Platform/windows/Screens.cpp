#include "Platform/windows/Screens.h"

#include "Platform/x11/X11Display.h"
#include "Platform/x11/X11WorkAreas.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <mutex>

namespace platform {

namespace {

// The screens in the order the application uses: primary first.
QList<QScreen*> orderedScreens() {
    QList<QScreen*> list;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return list;
    list = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary && list.size() > 1) {
        const qsizetype at = list.indexOf(primary);
        if (at > 0) list.move(at, 0);
    }
    return list;
}

// The panels' reserved bands, read again at most once a second: screens are asked for every frame.
std::optional<std::vector<x11::Strut>> recentStruts(xcb_connection_t* c, xcb_window_t root) {
    static std::mutex lock;
    static QElapsedTimer age;
    static std::optional<std::vector<x11::Strut>> kept;
    const std::lock_guard locked(lock);
    if (!age.isValid() || age.elapsed() >= 1000) {
        kept = x11::readStruts(c, root);
        age.start();
    }
    return kept;
}

// Each screen's visible area, top-down in Qt's logical pixels. Qt cuts every screen by the window manager's
// one work area for the whole X screen, which cannot say that a panel lies under only one of several
// monitors of different heights: the taller one's floor would hang in the air. With several screens each
// one's area comes from the bands the panels reserve.
std::vector<QRectF> visibleAreas(const QList<QScreen*>& list) {
    std::vector<QRectF> out;
    for (const QScreen* s : list)
        out.push_back(QRectF(s->availableGeometry()));
    if (list.size() < 2 || QGuiApplication::platformName() != QLatin1String("xcb")) return out;
    xcb_connection_t* c = x11::qtConnection();
    const xcb_screen_t* screen = x11::defaultScreen(c);
    if (!screen) return out;
    const std::optional<std::vector<x11::Strut>> struts = recentStruts(c, screen->root);
    if (!struts) return out;
    const QSize root(screen->width_in_pixels, screen->height_in_pixels);
    for (qsizetype i = 0; i < list.size(); ++i) {
        // The server counts device pixels; a scaled screen keeps its top-left corner where it is.
        const QRect g = list[i]->geometry();
        const double r = list[i]->devicePixelRatio();
        const QRect device(g.topLeft(), (QSizeF(g.size()) * r).toSize());
        const QRect work = x11::workAreaOf(device, root, *struts);
        out[size_t(i)] =
            QRectF(QPointF(g.topLeft()) + QPointF(work.topLeft() - g.topLeft()) / r, QSizeF(work.size()) / r);
    }
    return out;
}

} // namespace

// The origin of global points is the bottom left corner of the first screen; x keeps its direction, y flips.
// When the first screen sits at the desktop's origin this is y = H - maxY with H the first screen's height.
QRectF toGlobal(const QRectF& r, const QRectF& p) {
    return QRectF(r.x() - p.x(), p.bottom() - (r.y() + r.height()), r.width(), r.height());
}

QPointF toGlobal(const QPointF& pt, const QRectF& p) {
    return QPointF(pt.x() - p.x(), p.bottom() - pt.y());
}

QRectF fromGlobal(const QRectF& g, const QRectF& p) {
    return QRectF(g.x() + p.x(), p.bottom() - (g.y() + g.height()), g.width(), g.height());
}

QPointF fromGlobal(const QPointF& g, const QRectF& p) {
    return QPointF(g.x() + p.x(), p.bottom() - g.y());
}

std::optional<QRectF> primaryScreenTopDown() {
    const QList<QScreen*> list = orderedScreens();
    if (list.isEmpty()) return std::nullopt;
    return QRectF(list.first()->geometry());
}

QRectF toGlobal(const QRectF& r) {
    return toGlobal(r, primaryScreenTopDown().value_or(QRectF()));
}
QPointF toGlobal(const QPointF& pt) {
    return toGlobal(pt, primaryScreenTopDown().value_or(QRectF()));
}
QRectF fromGlobal(const QRectF& g) {
    return fromGlobal(g, primaryScreenTopDown().value_or(QRectF()));
}
QPointF fromGlobal(const QPointF& g) {
    return fromGlobal(g, primaryScreenTopDown().value_or(QRectF()));
}

std::vector<ScreenInfo> screens() {
    const QList<QScreen*> list = orderedScreens();
    std::vector<ScreenInfo> out;
    if (list.isEmpty()) return out;
    const QRectF primary = list.first()->geometry();
    out.reserve(size_t(list.size()));
    const std::vector<QRectF> visible = visibleAreas(list);
    for (qsizetype i = 0; i < list.size(); ++i)
        out.push_back(ScreenInfo{toGlobal(QRectF(list[i]->geometry()), primary),
                                 toGlobal(visible[size_t(i)], primary), list[i]->name()});
    return out;
}

std::optional<ScreenInfo> mainScreen() {
    std::vector<ScreenInfo> all = screens();
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::optional<ScreenInfo> screenAt(QPointF p, const std::vector<ScreenInfo>& screens) {
    for (const ScreenInfo& s : screens) {
        const QRectF& f = s.frame;
        if (p.x() >= f.x() && p.x() < f.x() + f.width() && p.y() >= f.y() && p.y() < f.y() + f.height())
            return s;
    }
    return std::nullopt;
}

} // namespace platform
