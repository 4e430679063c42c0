/*
 * Checks that runInBackground does its work on another thread, delivers the result on the main one
 * and drops it when the receiver is gone. Callbacks arrive through the main thread's event loop,
 * so the tests wait with bekle.
 */
#include "Platform/Background.h"

#include "support/Bekle.h"
#include "support/QtApp.h"

#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(Background, WorkRunsOffTheMainThreadAndItsResultComesBackOnIt) {
    testsupport::ensureQtApp();
    QThread* const main = QThread::currentThread();
    QObject receiver;
    // Atomic because the worker writes it; the two below are touched on the main thread only.
    std::atomic<QThread*> workedOn = nullptr;
    QThread* deliveredOn = nullptr;
    int delivered = 0;
    platform::runInBackground(
        &receiver,
        [&] {
            workedOn = QThread::currentThread();
            return std::make_unique<int>(42); // move-only results travel too
        },
        [&](std::unique_ptr<int> v) {
            deliveredOn = QThread::currentThread();
            delivered = *v;
        });
    ASSERT_TRUE(testsupport::bekle([&] { return delivered != 0; }));
    EXPECT_EQ(delivered, 42);
    EXPECT_NE(workedOn.load(), main);
    EXPECT_EQ(deliveredOn, main);
}

TEST(Background, AReceiverDestroyedMeanwhileIsNotCalledBack) {
    testsupport::ensureQtApp();
    auto receiver = std::make_unique<QObject>();
    // Holds the first job back until its receiver is destroyed, so the result surely comes too
    // late.
    std::atomic<bool> release = false;
    bool calledBack = false;
    bool unguardedCalledBack = false;
    platform::runInBackground(
        receiver.get(),
        [&] {
            while (!release)
                QThread::msleep(1);
            return 1;
        },
        [&](int) { calledBack = true; });
    platform::runInBackground([] { return 2; }, [&](int) { unguardedCalledBack = true; });
    receiver.reset();
    release = true;
    // The jobs use locals by reference and must end before the test returns.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(testsupport::bekle([&] { return unguardedCalledBack; }));
    testsupport::waitMs(20);
    EXPECT_FALSE(calledBack);
}

} // namespace
