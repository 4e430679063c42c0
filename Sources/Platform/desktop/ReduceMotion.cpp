/*
 * Turns the output of gsettings into a cached yes-or-no answer that an override can replace. The
 * first reduceMotion() call that gets past the override and finds the program waits for a child
 * process; later ones return the cached value and at times start another process whose handlers
 * update it. Everything lives in one static State without a lock, so calls belong on one thread,
 * and that thread's event loop must run for a refresh to land.
 */
#include "Platform/desktop/ReduceMotion.h"

#include "Platform/MediaClock.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

namespace platform {

namespace {

struct State {
    std::optional<bool> override;
    std::optional<bool> value;
    double readAt = -1e9;
    // Non-null while a background read is running, which keeps a second one from starting.
    QProcess* refresh = nullptr;
    QString program;
    bool looked = false;
};

State& state() {
    static State s;
    return s;
}

QStringList arguments() {
    return {"get", "org.gnome.desktop.interface", "enable-animations"};
}

// gsettings prints "true" or "false"; anything else (no schema, no program) means the setting is absent.
std::optional<bool> parse(const QByteArray& out, bool ok) {
    if (!ok) return std::nullopt;
    const QByteArray v = out.trimmed();
    if (v == "false") return true;
    if (v == "true") return false;
    return std::nullopt;
}

} // namespace

void setReduceMotionOverride(std::optional<bool> value) {
    state().override = value;
}

bool reduceMotion() {
    State& s = state();
    if (s.override) return *s.override;
    if (!s.looked) {
        s.looked = true;
        s.program = QStandardPaths::findExecutable("gsettings");
    }
    if (s.program.isEmpty()) return false;
    const double now = mediaTime();
    if (!s.value) {
        // First read: synchronous, bounded.
        QProcess p;
        p.start(s.program, arguments(), QIODevice::ReadOnly);
        bool ok = p.waitForFinished(400) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok && p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(100);
        }
        // A failed or timed-out read is stored as false too, so the blocking path is not taken
        // again.
        s.value = parse(p.readAllStandardOutput(), ok).value_or(false);
        s.readAt = now;
        return *s.value;
    }
    if (now - s.readAt > 1.0 && !s.refresh && QCoreApplication::instance()) {
        // Stamped at the start, so a read that fails waits another second before the next try.
        s.readAt = now;
        s.refresh = new QProcess(QCoreApplication::instance());
        QObject::connect(s.refresh, &QProcess::finished, [&s](int code, QProcess::ExitStatus status) {
            const auto v =
                parse(s.refresh->readAllStandardOutput(), status == QProcess::NormalExit && code == 0);
            s.value = v.value_or(false);
            s.refresh->deleteLater();
            s.refresh = nullptr;
        });
        // A process that fails to start never emits finished, so it is released here. A crash
        // emits both signals and is left to the handler above.
        QObject::connect(s.refresh, &QProcess::errorOccurred, [&s](QProcess::ProcessError e) {
            if (e != QProcess::FailedToStart || !s.refresh) return;
            s.refresh->deleteLater();
            s.refresh = nullptr;
        });
        s.refresh->start(s.program, arguments(), QIODevice::ReadOnly);
    }
    return *s.value;
}

} // namespace platform
