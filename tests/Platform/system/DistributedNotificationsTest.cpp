#include "Platform/system/DistributedNotifications.h"

#include "support/QtApp.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QStringList>
#include <gtest/gtest.h>

TEST(DistributedNotifications, TheObjectIsAStringAndAnythingElseCountsAsEmpty) {
    testsupport::ensureQtApp();
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    QObject baglam;
    QStringList gelen;
    ASSERT_TRUE(platform::DistributedNotifications::shared().observe(
        QStringLiteral("com.velu.orbit.nesneDenemesi"), &baglam, [&](const QString& o) { gelen << o; }));

    // A blocking call after the match rule: the bus has taken the rule before the first signal.
    QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));

    const auto gonder = [](const QVariantList& argumanlar) {
        QDBusMessage m =
            QDBusMessage::createSignal(QStringLiteral("/com/velu/orbit"), QStringLiteral("com.velu.orbit"),
                                       QStringLiteral("nesneDenemesi"));
        m.setArguments(argumanlar);
        QDBusConnection::sessionBus().send(m);
    };
    gonder({QStringLiteral("dur")});
    gonder({5});         // a number is not a command "5"
    gonder({});          // no object
    gonder({true, 1.5}); // neither is a string
    platform::DistributedNotifications::shared().post(QStringLiteral("com.velu.orbit.nesneDenemesi"),
                                                      QStringLiteral("son"));
    QElapsedTimer t;
    t.start();
    while (gelen.size() < 5 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Signals sent through the bus and posts of this process may arrive in either order.
    gelen.sort();
    EXPECT_EQ(gelen,
              (QStringList{QString(), QString(), QString(), QStringLiteral("dur"), QStringLiteral("son")}));
}
