/*
 * Decides which desktop the session runs by checking a claim against evidence. claimedDesktop
 * turns the text of XDG_CURRENT_DESKTOP into a kind, and runningDesktop keeps that kind only when
 * one of its names is on the session bus, with lxde accepted on the claim alone. sessionDesktop
 * feeds in the real environment and bus; the two steps before it take theirs as arguments, so they
 * work without a session.
 */
#include "Platform/desktop/DesktopSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStringList>
#include <initializer_list>

namespace platform {
namespace {

struct Known {
    const char* name;
    DesktopKind kind;
};

// Names as desktops put them into XDG_CURRENT_DESKTOP.
constexpr Known kNames[] = {
    {"gnome", DesktopKind::gnome},       {"gnome-flashback", DesktopKind::gnome},
    {"unity", DesktopKind::gnome},       {"x-cinnamon", DesktopKind::cinnamon},
    {"cinnamon", DesktopKind::cinnamon}, {"mate", DesktopKind::mate},
    {"kde", DesktopKind::kde},           {"xfce", DesktopKind::xfce},
    {"lxde", DesktopKind::lxde},         {"lxqt", DesktopKind::lxde},
};

// What each desktop puts on the session bus while it really runs.
QStringList busNames(DesktopKind kind) {
    switch (kind) {
    case DesktopKind::gnome:
        return {QStringLiteral("org.gnome.Shell")};
    case DesktopKind::cinnamon:
        return {QStringLiteral("org.Cinnamon")};
    case DesktopKind::mate:
        return {QStringLiteral("org.mate.SettingsDaemon")};
    case DesktopKind::kde:
        return {QStringLiteral("org.kde.plasmashell")};
    case DesktopKind::xfce:
        return {QStringLiteral("org.xfce.xfdesktop"), QStringLiteral("org.xfce.Xfconf")};
    case DesktopKind::lxde:
    case DesktopKind::plain:
        break;
    }
    return {};
}

} // namespace

// The text may hold several names split by colons, and the first one found in kNames wins.
// "ubuntu:GNOME" skips "ubuntu", then "gnome" gives DesktopKind::gnome. Empty or unknown text
// gives plain.
DesktopKind claimedDesktop(const QString& currentDesktop) {
    for (const QString& part : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // The names in kNames must stay lower case, since the comparison is exact once the part is
        // lowered.
        const QString name = part.trimmed().toLower();
        for (const Known& k : kNames)
            if (name == QLatin1String(k.name)) return k.kind;
    }
    return DesktopKind::plain;
}

DesktopKind runningDesktop(const QString& currentDesktop, const std::function<bool(const QString&)>& onBus) {
    const DesktopKind claimed = claimedDesktop(currentDesktop);
    // pcmanfm draws the LXDE and LXQt desktops without a bus name; its own files tell where icons are.
    if (claimed == DesktopKind::lxde) return claimed;
    // One registered name is enough: Xfce counts as running with either of its two. For plain the
    // list is empty, so the loop does nothing; without an onBus the answer is plain too.
    for (const QString& name : busNames(claimed))
        if (onBus && onBus(name)) return claimed;
    return DesktopKind::plain;
}

DesktopKind sessionDesktop() {
    const QString current = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    return runningDesktop(current, [](const QString& name) {
        // The interface is null when there is no session bus connection; every name then counts as
        // absent.
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        return bus && bus->isServiceRegistered(name).value();
    });
}

QString desktopName(DesktopKind kind) {
    switch (kind) {
    case DesktopKind::gnome:
        return QStringLiteral("GNOME");
    case DesktopKind::cinnamon:
        return QStringLiteral("Cinnamon");
    case DesktopKind::mate:
        return QStringLiteral("MATE");
    case DesktopKind::kde:
        return QStringLiteral("KDE Plasma");
    case DesktopKind::xfce:
        return QStringLiteral("Xfce");
    case DesktopKind::lxde:
        return QStringLiteral("LXDE/LXQt");
    case DesktopKind::plain:
        break;
    }
    return QStringLiteral("X");
}

} // namespace platform
