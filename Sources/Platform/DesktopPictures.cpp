/*
 * Reads and sets desktop pictures by running the desktop's own settings tools, one short-lived
 * process per query or change. `systemDesktopPictures` probes for a backend that answers and
 * returns it behind the common interface; the backends keep no state, so each call sees the
 * current settings. All tool calls go through `run`, which blocks the calling thread and turns
 * each kind of failure into an empty optional with an optional message.
 */
#include "Platform/DesktopPictures.h"

#include "Platform/DataFolder.h"
#include "Platform/x11/X11RootPictures.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace platform {
namespace {

// Runs a settings tool with its arguments (no shell) and gives its standard output; none when it fails.
std::optional<QString> run(const QString& program, const QStringList& args, QString* error = nullptr) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        if (error) *error = program + QStringLiteral(" bulunamadı");
        return std::nullopt;
    }
    QProcess p;
    p.start(path, args);
    // A tool that does not start, takes over three seconds, crashes or exits with a nonzero code
    // counts as failed.
    if (!p.waitForFinished(3000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error) *error = QString::fromUtf8(p.readAllStandardError()).trimmed();
        // A tool that printed nothing still yields a message, so a failure is not reported with
        // empty text.
        if (error && error->isEmpty()) *error = program + QStringLiteral(" başarısız");
        p.kill();
        return std::nullopt;
    }
    // A tool that succeeds silently gives an empty string, not an empty optional; the setters rely
    // on this to tell success from failure.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The screen index is ignored, since one setting serves all screens.
class GnomePictures final : public DesktopPictures {
public:
    static constexpr const char* schema = "org.gnome.desktop.background";

    std::optional<QString> picture(int) override {
        auto out = run(QStringLiteral("gsettings"),
                       {QStringLiteral("get"), QString::fromLatin1(schema), QStringLiteral("picture-uri")});
        if (!out) return std::nullopt;
        QString v = *out;
        if (v.size() >= 2 && v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))
            v = v.mid(1, v.size() - 2);
        const QUrl url(v);
        // An empty setting or a remote address has no local file to give.
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return std::nullopt;
        return url.toLocalFile();
    }

    bool setPicture(int, const QString& path, bool fill, QString* error) override {
        // The setting holds a URL, not a path, so a space in the file name must be written as %20.
        const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        for (const char* key : {"picture-uri", "picture-uri-dark"}) {
            QString err;
            if (!run(QStringLiteral("gsettings"),
                     {QStringLiteral("set"), QString::fromLatin1(schema), QString::fromLatin1(key), uri},
                     &err)) {
                // Older desktops have no dark picture; only the main one must succeed.
                if (QByteArray(key) == "picture-uri-dark") continue;
                // The main picture is set first, so its failure returns before the dark one is
                // touched.
                if (error) *error = err;
                return false;
            }
        }
        // Scaling is best effort: the picture is already set, so a failure here is not reported.
        // Without `fill` the present option stays.
        if (fill)
            run(QStringLiteral("gsettings"), {QStringLiteral("set"), QString::fromLatin1(schema),
                                              QStringLiteral("picture-options"), QStringLiteral("zoom")});
        return true;
    }
};

// A screen is matched to a backdrop by its position in the property list, which is read again on
// each call.
class XfcePictures final : public DesktopPictures {
public:
    // The backdrop properties of the monitors, one per screen in the order xfconf lists them.
    QStringList properties() {
        auto out = run(QStringLiteral("xfconf-query"),
                       {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-l")});
        QStringList keys;
        if (!out) return keys;
        // Only each monitor's first workspace is kept, so that a monitor with several workspaces
        // does not take up several indexes.
        for (const QString& line : out->split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (line.endsWith(QStringLiteral("/workspace0/last-image"))) keys << line.trimmed();
        return keys;
    }
    std::optional<QString> picture(int index) override {
        const QStringList keys = properties();
        if (index < 0 || index >= keys.size()) return std::nullopt;
        auto out = run(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"),
                                                        QStringLiteral("-p"), keys[index]});
        if (!out || out->isEmpty()) return std::nullopt;
        return *out;
    }
    bool setPicture(int index, const QString& path, bool fill, QString* error) override {
        const QStringList keys = properties();
        if (index < 0 || index >= keys.size()) {
            if (error) *error = QStringLiteral("bu ekranın masaüstü resmi ayarı yok");
            return false;
        }
        if (!run(QStringLiteral("xfconf-query"),
                 {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"), keys[index],
                  QStringLiteral("-s"), path},
                 error))
            return false;
        if (fill) {
            // The style property is a sibling of the picture's: …/workspace0/last-image gives
            // …/workspace0/image-style.
            QString style = keys[index];
            style.replace(QStringLiteral("last-image"), QStringLiteral("image-style"));
            run(QStringLiteral("xfconf-query"),
                {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"), style,
                 QStringLiteral("-s"), QStringLiteral("5")});
        }
        return true;
    }
};

class NoPictures final : public DesktopPictures {
public:
    std::optional<QString> picture(int) override { return std::nullopt; }
    bool setPicture(int, const QString&, bool, QString* error) override {
        if (error) *error = QStringLiteral("masaüstü resmi ayarlanamıyor");
        return false;
    }
};

} // namespace

// The order decides when several would answer: gsettings first, then Xfce if it lists at least one
// backdrop, then the X root window. The two probes can block for three seconds each, six in all,
// so callers do well to keep the result.
std::shared_ptr<DesktopPictures> systemDesktopPictures() {
    if (run(QStringLiteral("gsettings"), {QStringLiteral("get"), QString::fromLatin1(GnomePictures::schema),
                                          QStringLiteral("picture-uri")}))
        return std::make_shared<GnomePictures>();
    if (!XfcePictures().properties().isEmpty()) return std::make_shared<XfcePictures>();
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return x11::rootWindowPictures(applicationSupportFolder());
    return std::make_shared<NoPictures>();
}

} // namespace platform
