// KDE Plasma keeps each screen's picture in the configuration of that screen's desktop containment, read and
// written through the shell's scripting interface. The picture's address goes into the script only as a
// JSON string literal, so no path can end the string or add statements.
#include "Platform/desktop/DesktopPictures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace platform {
namespace {

// A text as a script string literal, with the two line separators JSON leaves raw escaped as well.
QString literal(const QString& text) {
    QString json = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    json = json.mid(1, json.size() - 2);
    json.replace(QChar(0x2028), QStringLiteral("\\u2028")).replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return json;
}

// The desktop of the screen at `index` as `d`; the script stops when that screen has none.
QString desktopOf(int index) {
    return QStringLiteral("var d = desktopForScreen(%1); if (!d) throw 'ekran yok';").arg(index);
}

const QString kImageGroup =
    QStringLiteral(" d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];");

class PlasmaPictures final : public DesktopPictures {
public:
    explicit PlasmaPictures(PlasmaScript script) : script_(std::move(script)) {}

    std::optional<QString> picture(int index) override {
        const auto out = script_(
            desktopOf(index) + kImageGroup + QStringLiteral(" print(d.readConfig('Image'));"), nullptr);
        if (!out) return std::nullopt;
        const QUrl url(out->trimmed());
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) return url.toLocalFile();
        if (out->trimmed().startsWith(QLatin1Char('/'))) return out->trimmed();
        return std::nullopt;
    }

    bool setPicture(int index, const QString& path, bool fill, QString* error) override {
        const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        QString script = desktopOf(index) + QStringLiteral(" d.wallpaperPlugin = 'org.kde.image';") +
                         kImageGroup + QStringLiteral(" d.writeConfig('Image', %1);").arg(literal(uri));
        // 2: scaled and cropped, the picture fills the screen.
        if (fill) script += QStringLiteral(" d.writeConfig('FillMode', 2);");
        if (!script_(script, error)) return false;
        if (picture(index) != path) {
            if (error) *error = QStringLiteral("Plasma resmi almadı");
            return false;
        }
        return true;
    }

private:
    PlasmaScript script_;
};

} // namespace

std::shared_ptr<DesktopPictures> plasmaPictures(PlasmaScript script) {
    return std::make_shared<PlasmaPictures>(std::move(script));
}

} // namespace platform
