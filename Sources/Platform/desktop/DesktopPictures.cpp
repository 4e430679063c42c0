/*
 * Chooses how the session's desktop pictures are read and set, and supplies the two ways of
 * reaching a desktop: running a tool and calling Plasma over D-Bus. systemDesktopPictures asks
 * sessionDesktop what is running and hands the matching backend its runner. Both runners block
 * until an answer or a failure, and report failure as an empty optional, so an empty string still
 * counts as success.
 */
#include "Platform/desktop/DesktopPictures.h"

#include "Platform/system/DataFolder.h"
#include "Platform/x11/X11RootPictures.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace platform {
namespace {

// A settings tool answers in well under a second; one that hangs must not hold the wallpaper forever.
constexpr int kToolTimeoutMs = 5000;

// The last resort of systemDesktopPictures: reads give none and writes fail with a message, so
// callers need no null check for this case.
class NoPictures final : public DesktopPictures {
public:
    std::optional<QString> picture(int) override { return std::nullopt; }
    bool setPicture(int, const QString&, bool, QString* error) override {
        if (error) *error = QStringLiteral("masaüstü resmi ayarlanamıyor");
        return false;
    }
};

} // namespace

ToolRunner systemToolRunner() {
    return [](const QString& program, const QStringList& args, QString* error) -> std::optional<QString> {
        const QString path = QStandardPaths::findExecutable(program);
        if (path.isEmpty()) {
            if (error) *error = program + QStringLiteral(" bulunamadı");
            return std::nullopt;
        }
        QProcess p;
        p.start(path, args);
        // Failing to start, running past the limit, crashing and a nonzero exit all end here. What
        // the tool wrote to standard error becomes the message, or a general text when it wrote
        // nothing.
        if (!p.waitForFinished(kToolTimeoutMs) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            if (error) *error = QString::fromUtf8(p.readAllStandardError()).trimmed();
            if (error && error->isEmpty()) *error = program + QStringLiteral(" başarısız");
            // After a timeout the process still runs; it is killed and given a second to end
            // before p is destroyed.
            p.kill();
            p.waitForFinished(1000);
            return std::nullopt;
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
}

PlasmaScript systemPlasmaScript() {
    return [](const QString& script, QString* error) -> std::optional<QString> {
        QDBusInterface shell(QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
                             QStringLiteral("org.kde.PlasmaShell"));
        const QDBusReply<QString> reply = shell.call(QStringLiteral("evaluateScript"), script);
        if (!reply.isValid()) {
            if (error) *error = reply.error().message();
            return std::nullopt;
        }
        return reply.value();
    };
}

std::shared_ptr<DesktopPictures> systemDesktopPictures() {
    switch (const DesktopKind kind = sessionDesktop()) {
    case DesktopKind::gnome:
    case DesktopKind::cinnamon:
    case DesktopKind::mate:
        return gsettingsPictures(kind, systemToolRunner());
    case DesktopKind::kde:
        return plasmaPictures(systemPlasmaScript());
    case DesktopKind::xfce:
        return xfcePictures(systemToolRunner());
    case DesktopKind::lxde:
    case DesktopKind::plain:
        break;
    }
    // Only lxde and plain get here. The root window belongs to X11, so another Qt platform, such
    // as Wayland, gets NoPictures.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return x11::rootWindowPictures(applicationSupportFolder());
    return std::make_shared<NoPictures>();
}

} // namespace platform
