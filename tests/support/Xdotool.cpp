/*
 * Drives the pointer and finds windows by running the xdotool program, one process per action, on
 * the display named in the given environment. windowOfWidth looks a window up by its width,
 * windowAtRest repeats that until the position settles, and xdotoolDrag builds a full drag out of
 * single xdotool calls.
 */
#include "support/Xdotool.h"

#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QThread>

namespace testsupport {

namespace {

// How long one xdotool may take to answer: it starts as a process of its own, which a machine loaded several
// times over can delay by seconds.
constexpr int kXdotoolAnswer = 20000;

} // namespace

bool xdotool(const QProcessEnvironment& env, const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), args);
    // A program that could not be started also makes waitForFinished false, and the exit code
    // means something only after a normal exit.
    return p.waitForFinished(kXdotoolAnswer) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

std::optional<QPoint> windowOfWidth(const QProcessEnvironment& env, int width) {
    QProcess search;
    search.setProcessEnvironment(env);
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--class"), QStringLiteral("tamsel")});
    if (!search.waitForFinished(kXdotoolAnswer)) return std::nullopt;
    // A search without hits prints nothing, so the loop finds no id and the result is none. With
    // several windows of that width the first listed wins.
    for (const QString& id : QString::fromUtf8(search.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (id.trimmed().isEmpty()) continue;
        QProcess geometry;
        geometry.setProcessEnvironment(env);
        geometry.start(QStringLiteral("xdotool"),
                       {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id.trimmed()});
        if (!geometry.waitForFinished(kXdotoolAnswer)) continue;
        QHash<QString, int> values;
        for (const QString& line :
             QString::fromUtf8(geometry.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const auto parts = line.split(QLatin1Char('='));
            // The --shell output has lines such as WIDTH=640; anything without exactly one "=" is
            // skipped.
            if (parts.size() == 2) values.insert(parts[0], parts[1].toInt());
        }
        if (values.value(QStringLiteral("WIDTH")) == width)
            return QPoint(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")));
    }
    return std::nullopt;
}

// Readings of (10,10), (40,10), (40,10) end at the third. After 20 tries the latest reading is
// returned even if the window still moves, or none if it was not found.
std::optional<QPoint> windowAtRest(const QProcessEnvironment& env, int width, std::optional<QPoint> last) {
    for (int i = 0; i < 20; ++i) {
        QThread::msleep(150);
        const auto now = windowOfWidth(env, width);
        if (now && now == last) break; // a window not found yet is not a window at rest
        last = now;
    }
    return last;
}

void xdotoolDrag(const QProcessEnvironment& env, QPoint from, QPoint step, int steps, int holdMs,
                 const std::function<bool()>& heldUntil) {
    const auto moveTo = [&env](QPoint at) {
        xdotool(env, {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    };
    moveTo(from);
    xdotool(env, {QStringLiteral("mousedown"), QStringLiteral("1")});
    if (holdMs > 0) QThread::msleep(holdMs);
    // From (100,100) with step (10,0) and 5 steps, the drag ends at (150,100).
    const QPoint last = from + step * steps;
    for (int i = 1; i <= steps; ++i) {
        moveTo(from + step * i);
        QThread::msleep(60);
    }
    if (heldUntil) {
        QElapsedTimer held;
        held.start();
        // Moving one pixel away and back keeps motion events coming, as a still pointer produces
        // none. After 30 s the button is released regardless.
        while (!heldUntil() && held.elapsed() < 30000) {
            moveTo(last + QPoint(1, 0));
            moveTo(last);
        }
    }
    xdotool(env, {QStringLiteral("mouseup"), QStringLiteral("1")});
}

} // namespace testsupport
