/*
 * Checks two things that depend on the machine: whether it runs on battery, and a timed callback.
 * The battery question is asked of made-up supply folders, rewritten between checks to plug and
 * unplug power. The callback is counted while the event loop runs for a fixed time, with loose
 * bounds where timing may vary and exact ones where no call may come.
 */
#include "Platform/system/PowerSource.h"

#include "Platform/windows/DisplayLink.h"
#include "support/QtApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A power-supply class folder: one sub-folder per supply with its attribute files.
void supply(const QString& root, const QString& name,
            std::initializer_list<std::pair<const char*, const char*>> attrs) {
    // Opening for writing truncates, so a second call with the same name replaces the values it
    // lists. That is how "AC" goes from offline to online below.
    const QString dir = QDir(root).filePath(name);
    QDir().mkpath(dir);
    for (const auto& [key, value] : attrs) {
        QFile f(QDir(dir).filePath(QLatin1String(key)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(value);
        // Kernel attribute files end in a newline too, so the reader has to cope with it.
        f.write("\n");
    }
}

TEST(PowerSource, BatteryOnlyWhenNothingExternalIsOnline) {
    QTemporaryDir none;
    EXPECT_FALSE(platform::onBatteryPower(QDir(none.path()).filePath("missing")));
    EXPECT_FALSE(platform::onBatteryPower(none.path())); // a desktop without supplies

    QTemporaryDir laptop;
    supply(laptop.path(), "BAT0", {{"type", "Battery"}, {"status", "Discharging"}});
    supply(laptop.path(), "AC", {{"type", "Mains"}, {"online", "0"}});
    EXPECT_TRUE(platform::onBatteryPower(laptop.path()));
    supply(laptop.path(), "AC", {{"type", "Mains"}, {"online", "1"}});
    EXPECT_FALSE(platform::onBatteryPower(laptop.path()));
    // Mains is taken offline again, so that only the USB supply can account for the answer.
    supply(laptop.path(), "AC", {{"type", "Mains"}, {"online", "0"}});
    supply(laptop.path(), "ucsi-source-psy-1", {{"type", "USB"}, {"online", "1"}});
    EXPECT_FALSE(platform::onBatteryPower(laptop.path()));

    // A wireless mouse's battery does not power the computer.
    QTemporaryDir desktop;
    supply(desktop.path(), "hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}});
    EXPECT_FALSE(platform::onBatteryPower(desktop.path()));
}

TEST(DisplayLink, CallsAtItsPreferredRateUntilPausedOrInvalidated) {
    testsupport::ensureQtApp();
    int calls = 0;
    double last = 0;
    platform::DisplayLink link([&](double t) {
        ++calls;
        last = t;
    });
    EXPECT_FALSE(link.preferredFrameRateRange()); // unset until asked
    link.setPreferredFrameRateRange({10, 10, 10});
    // Keeps handling events for the given time; a plain sleep would leave the event loop standing
    // still.
    const auto spin = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    spin(350);
    // At 10 calls a second, 350 ms has room for about 3; one more or less is allowed for jitter.
    EXPECT_GE(calls, 2);
    EXPECT_LE(calls, 4);
    EXPECT_GT(last, 0);

    link.setPaused(true);
    const int paused = calls;
    // A link still running would make about two calls in this time, so an unchanged count means it
    // is paused.
    spin(250);
    EXPECT_EQ(calls, paused);
    link.setPaused(false);
    spin(250);
    EXPECT_GT(calls, paused);

    link.invalidate();
    const int stopped = calls;
    // Lifting the pause must not bring an invalidated link back to life.
    link.setPaused(false);
    spin(250);
    EXPECT_EQ(calls, stopped);
    EXPECT_FALSE(link.isValid());
}

} // namespace
