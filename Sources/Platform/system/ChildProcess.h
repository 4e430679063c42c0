#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QObject;

namespace platform {

// How a child process ended: its exit code and what it printed; no code when it could not start, crashed or
// was killed.
struct ChildOutcome {
    std::optional<int> exitCode;
    QByteArray output;
};

// How much lower than ours a low-priority child's priority is (nice values).
constexpr int kChildNiceness = 10;

// Runs `program` below the interface's priority: the child and every thread it starts run at a nice value
// kChildNiceness above ours, and a software rasteriser in it gets about half the cores, so that the
// interface keeps its frame rate on a busy machine. `done` gets the outcome on the main thread, unless
// `receiver` goes first: then the child is killed at once, so that a quit never waits for it.
void runAtLowPriority(QObject* receiver, const QString& program, const QStringList& arguments,
                      std::function<void(ChildOutcome)> done);

} // namespace platform
