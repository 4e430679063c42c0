#include "Platform/Screens.h"

#include <QGuiApplication>
#include <QScreen>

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
    for (QScreen* s : list) {
        out.push_back(ScreenInfo{toGlobal(QRectF(s->geometry()), primary),
                                 toGlobal(QRectF(s->availableGeometry()), primary), s->name()});
    }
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
