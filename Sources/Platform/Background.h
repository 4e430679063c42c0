#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <type_traits>
#include <utility>

namespace platform {

// Runs `task` on the main thread later. Called from a worker while the program ends (the application
// object is gone), there is no one left to tell and the task is dropped.
template <class Task> void postToMainThread(Task&& task) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::forward<Task>(task), Qt::QueuedConnection);
}

// Runs `work` on the shared thread pool, so that slow reading, decoding or writing never stalls the
// interface, and hands its result to `then` on the main thread. `then` is skipped when `receiver` (the
// object that asked, if any) is destroyed in the meantime. Without an application object there is no
// event loop to come back to: both run at once on the caller's thread.
template <class Work, class Then> void runInBackground(QObject* receiver, Work work, Then then) {
    using Result = std::invoke_result_t<Work&>;
    const bool guarded = receiver != nullptr;
    QPointer<QObject> alive(receiver);
    if (!QCoreApplication::instance()) {
        then(work());
        return;
    }
    QThreadPool::globalInstance()->start(
        [guarded, alive = std::move(alive), work = std::move(work), then = std::move(then)]() mutable {
            Result result = work();
            postToMainThread([guarded, alive = std::move(alive), then = std::move(then),
                              result = std::move(result)]() mutable {
                if (!guarded || alive) then(std::move(result));
            });
        });
}

template <class Work, class Then> void runInBackground(Work work, Then then) {
    runInBackground(nullptr, std::move(work), std::move(then));
}

// Whether the program has begun to end. Long background work (a sound's decode) looks at it between its
// steps and stops there, so that quitting never waits for it; what it leaves unfinished is not kept.
bool quitting();
// Called once the program starts to end, from any quit path (menu, signal, session end).
void beginQuitting();

// Waits at most `graceMs` for the shared pool's background work to end; false when some is still running.
bool awaitBackgroundWork(int graceMs);

// Ends the process with `exitCode` at once, without the toolkit's teardown, once the program has written
// what it keeps; `workDone` false says background work was left running, which the log notes.
[[noreturn]] void endProcess(int exitCode, bool workDone);

} // namespace platform
