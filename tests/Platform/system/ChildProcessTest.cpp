/*
 * Starts real child processes and checks their priority, their thread allowance and their tie to a
 * receiver object. Answers come back through a callback, so the tests wait on a condition before
 * they look at the result. The shell child reports on itself through its output and exit code,
 * while the sleeping child is looked up in /proc, because it must vanish without an answer.
 */
#include "Platform/system/ChildProcess.h"

#include "Platform/gl/Renderer3D.h"
#include "support/Bekle.h"
#include "support/QtApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>

namespace {

// Whether a process whose command line ends so runs (or has not been reaped).
bool anyProcessRuns(const QByteArray& commandLine) {
    // The listing also holds folders that are not processes; those have no cmdline file, fail to
    // open and are passed over.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // The kernel ends each argument with a NUL, so "sleep\0" "29.4321\0" reads as "sleep
        // 29.4321" once replaced and trimmed. Comparing only the end lets a full program path
        // stand in front.
        if (cmdline.open(QIODevice::ReadOnly) &&
            cmdline.readAll().replace('\0', ' ').trimmed().endsWith(commandLine))
            return true;
    }
    return false;
}

TEST(ChildProcess, RunsBelowOurPriorityWithHalfTheCoresForASoftwareRasteriser) {
    testsupport::ensureQtApp();
    // An inherited value could otherwise pass for the one the call is expected to set.
    qunsetenv("LP_NUM_THREADS");
    QObject receiver;
    std::optional<platform::ChildOutcome> outcome;
    // Field 19 of the stat line is the nice value; the variable says how many threads a rasteriser gets.
    platform::runAtLowPriority(
        &receiver, QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("cut -d' ' -f19 /proc/self/stat; echo \"$LP_NUM_THREADS\"; exit 7")},
        [&](platform::ChildOutcome o) { outcome = std::move(o); });
    ASSERT_TRUE(testsupport::bekle([&] { return outcome.has_value(); }));
    ASSERT_EQ(outcome->exitCode, 7);
    const QList<QByteArray> lines = outcome->output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << outcome->output.toStdString();
    const int ours = ::getpriority(PRIO_PROCESS, 0);
    // Linux caps niceness at 19, so a test run that is itself at 19 expects 19 again.
    EXPECT_EQ(lines[0].trimmed().toInt(), std::min(19, ours + platform::kChildNiceness));
    EXPECT_EQ(lines[1].trimmed().toInt(), platform::softwareRasteriserThreads(QThread::idealThreadCount()));
}

TEST(ChildProcess, ThreadsGetAboutHalfTheCoresAndAtLeastOne) {
    // Odd counts round up, as in (cores + 1) / 2: 3 gives 2, and 1 still gives 1.
    const int cases[][2] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {8, 4}, {16, 8}};
    for (const auto& [cores, threads] : cases)
        EXPECT_EQ(platform::softwareRasteriserThreads(cores), threads) << cores << " cores";
}

TEST(ChildProcess, EndsWithItsReceiverAndNeverAnswersIt) {
    testsupport::ensureQtApp();
    // Started by its full path; a length of our own, so that no other sleep is taken for it.
    const QString seconds = QStringLiteral("29.%1").arg(QCoreApplication::applicationPid());
    const QByteArray commandLine = "sleep " + seconds.toLatin1();
    auto receiver = std::make_unique<QObject>();
    bool answered = false;
    platform::runAtLowPriority(receiver.get(), QStringLiteral("sleep"), {seconds},
                               [&](platform::ChildOutcome) { answered = true; });
    // Without first seeing the child run, the check after the reset would also pass for one that
    // never started.
    ASSERT_TRUE(testsupport::bekle([&] { return anyProcessRuns(commandLine); }));
    // Nothing waits between this and the next check, so the child must be gone by the time the
    // receiver's destructor returns.
    receiver.reset();
    EXPECT_FALSE(anyProcessRuns(commandLine)) << "the child outlived its receiver";
    // Leaves a late answer some time to arrive before the flag is read.
    testsupport::waitMs(50);
    EXPECT_FALSE(answered);
}

} // namespace
