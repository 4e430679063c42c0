#include "Platform/desktop/ReduceMotion.h"

#include "support/Bekle.h"
#include "support/QtApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A stand-in gsettings on PATH whose answer the test changes through a file.
TEST(ReduceMotionTest, ReadsGnomesEnableAnimationsAndRefreshesWithoutBlocking) {
    testsupport::ensureQtApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString answer = dir.filePath("answer");
    auto setAnswer = [&](const char* text) {
        QFile f(answer);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    setAnswer("false\n");
    QFile script(dir.filePath("gsettings"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        QByteArray("#!/bin/sh\n[ \"$1 $2 $3\" = \"get org.gnome.desktop.interface enable-animations\" ] || "
                   "exit 1\n[ -f '") +
        answer.toUtf8() + "-slow' ] && /bin/sleep 1\n/bin/cat '" + answer.toUtf8() + "'\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("PATH", dir.path().toUtf8());

    EXPECT_TRUE(platform::reduceMotion()); // animations off in the desktop: reduce motion

    setAnswer("true\n");
    QFile(answer + "-slow").open(QIODevice::WriteOnly); // from now on the stand-in takes a second
    QElapsedTimer t;
    t.start();
    bool value = platform::reduceMotion();
    // Later reads answer at once: a read that waited for the slow stand-in would take its 400 ms limit.
    EXPECT_LT(t.elapsed(), 400);
    EXPECT_TRUE(value);
    EXPECT_TRUE(testsupport::bekle([] { return !platform::reduceMotion(); }));

    setAnswer("no such key\n"); // an absent setting means no reduction
    while (t.elapsed() < 8000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (t.elapsed() > 5500) break;
    }
    EXPECT_FALSE(platform::reduceMotion());

    platform::setReduceMotionOverride(true);
    EXPECT_TRUE(platform::reduceMotion());
    platform::setReduceMotionOverride(std::nullopt);
}

} // namespace
