/*
 * Starts a child process at a lower priority and reports its end through one callback. The process
 * object lives until it has answered or its receiver is destroyed. The exit, the failed start and
 * the receiver's destruction share one flag, so `done` runs at most once.
 */
#include "Platform/system/ChildProcess.h"

#include "Platform/gl/Renderer3D.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <unistd.h>

namespace platform {

void runAtLowPriority(QObject* receiver, const QString& program, const QStringList& arguments,
                      std::function<void(ChildOutcome)> done) {
    auto* process = new QProcess(receiver);
    // Shared, because each connected lambda holds its own copy of `finish`.
    auto answered = std::make_shared<bool>(false);
    auto finish = [process, answered, done = std::move(done)](ChildOutcome outcome) {
        if (*answered) return;
        *answered = true;
        done(std::move(outcome));
        // Deferred, since this runs inside a signal of the process itself.
        process->deleteLater();
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString threads = QStringLiteral("LP_NUM_THREADS");
    // A value the user has already set wins.
    if (!environment.contains(threads))
        environment.insert(threads, QString::number(softwareRasteriserThreads(QThread::idealThreadCount())));
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardErrorFile(QProcess::nullDevice());
    // Between fork and exec: the nice value is inherited by every thread the child starts.
    process->setChildProcessModifier([] { (void)::nice(kChildNiceness); });
    QObject::connect(process, &QProcess::finished, process, [process, finish] {
        ChildOutcome outcome;
        if (process->exitStatus() == QProcess::NormalExit) outcome.exitCode = process->exitCode();
        outcome.output = process->readAllStandardOutput();
        finish(std::move(outcome));
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
        // Only a failed start brings no finished signal; a crash is answered there, without an
        // exit code.
        if (error == QProcess::FailedToStart) finish({});
    });
    if (receiver) {
        // Ended before QProcess's own teardown would warn about a child still running.
        QObject::connect(receiver, &QObject::destroyed, process, [process, answered] {
            *answered = true;
            // The flag is set first because the wait below can emit finished, which would
            // otherwise call `done` for a receiver that is going away.
            process->kill();
            process->waitForFinished(3000);
        });
    }
    process->start(program, arguments);
}

} // namespace platform
