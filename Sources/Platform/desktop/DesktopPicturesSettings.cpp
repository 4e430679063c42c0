// Desktops that keep their pictures in settings read and written by a tool of their own: the GNOME family
// through gsettings, Xfce through xfconf-query. Values always travel as separate arguments of the tool, never
// through a shell; gsettings gets them as properly quoted text values, so a path can never change which
// value is written.
#include "Platform/desktop/DesktopPictures.h"

#include <QUrl>

namespace platform {
namespace {

// A text as gsettings reads a value of type string: single quotes, with backslashes and quotes escaped.
QString quoted(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// The text inside a string value as gsettings prints it ('...' or "...", with escapes).
QString unquoted(const QString& value) {
    if (value.size() < 2 || value.front() != value.back() ||
        (value.front() != QLatin1Char('\'') && value.front() != QLatin1Char('"')))
        return value;
    QString out;
    for (qsizetype i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 2 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

// Where one desktop of the GNOME family keeps its picture.
struct Keys {
    QString schema;
    QString picture;     // the picture's key
    bool uri = true;     // a file URI, or else a plain path
    QString darkPicture; // the picture of the dark style, where the desktop has one
    QString options;     // how the picture is scaled
};

Keys keysFor(DesktopKind kind) {
    switch (kind) {
    case DesktopKind::cinnamon:
        return {QStringLiteral("org.cinnamon.desktop.background"),
                QStringLiteral("picture-uri"),
                true,
                {},
                QStringLiteral("picture-options")};
    case DesktopKind::mate:
        return {QStringLiteral("org.mate.background"),
                QStringLiteral("picture-filename"),
                false,
                {},
                QStringLiteral("picture-options")};
    default:
        return {QStringLiteral("org.gnome.desktop.background"), QStringLiteral("picture-uri"), true,
                QStringLiteral("picture-uri-dark"), QStringLiteral("picture-options")};
    }
}

// One picture for all screens, in the desktop's background settings.
class GsettingsPictures final : public DesktopPictures {
public:
    GsettingsPictures(Keys keys, ToolRunner run) : keys_(std::move(keys)), run_(std::move(run)) {}

    std::optional<QString> picture(int) override {
        const auto value = get(keys_.picture);
        if (!value) return std::nullopt;
        const QString text = unquoted(*value);
        if (!keys_.uri) return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        const QUrl url(text);
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return std::nullopt;
        return url.toLocalFile();
    }

    bool setPicture(int, const QString& path, bool fill, QString* error) override {
        const QString value = keys_.uri ? QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) : path;
        if (!set(keys_.picture, quoted(value), error)) return false;
        // Older desktops have no dark picture; only the main one must take.
        if (!keys_.darkPicture.isEmpty()) set(keys_.darkPicture, quoted(value), nullptr);
        if (fill) set(keys_.options, quoted(QStringLiteral("zoom")), nullptr);
        // The tool can succeed without the value changing (a locked key, a schema that ignores it).
        const auto now = get(keys_.picture);
        if (!now || unquoted(*now) != value) {
            if (error)
                *error = keys_.schema + QLatin1Char(' ') + keys_.picture + QStringLiteral(" değişmedi");
            return false;
        }
        return true;
    }

    QVariantMap settings() override {
        QVariantMap kept;
        for (const QString& key : {keys_.darkPicture, keys_.options})
            if (!key.isEmpty())
                if (const auto value = get(key)) kept.insert(key, *value);
        return kept;
    }

    void restoreSettings(const QVariantMap& kept) override {
        // Values as gsettings printed them, so they are written back unchanged.
        for (const QString& key : {keys_.darkPicture, keys_.options})
            if (!key.isEmpty() && kept.value(key).typeId() == QMetaType::QString)
                set(key, kept.value(key).toString(), nullptr);
    }

private:
    std::optional<QString> get(const QString& key) {
        return run_(QStringLiteral("gsettings"), {QStringLiteral("get"), keys_.schema, key}, nullptr);
    }
    bool set(const QString& key, const QString& value, QString* error) {
        return run_(QStringLiteral("gsettings"), {QStringLiteral("set"), keys_.schema, key, value}, error)
            .has_value();
    }

    Keys keys_;
    ToolRunner run_;
};

// Xfce's backdrops: one "last-image" property per monitor, named after the monitor's output. Xfce keeps
// the properties of monitors no longer connected, so a screen's property is found by its output name; only
// when none is named so (older versions number them) does the order xfconf lists them in decide.
class XfcePictures final : public DesktopPictures {
public:
    explicit XfcePictures(ToolRunner run) : run_(std::move(run)) {}

    void useScreenNames(const QStringList& names) override { names_ = names; }

    std::optional<QString> picture(int index) override {
        const std::optional<QString> key = keyFor(index);
        if (!key) return std::nullopt;
        auto out = query(*key);
        if (!out || out->isEmpty()) return std::nullopt;
        return out;
    }

    bool setPicture(int index, const QString& path, bool fill, QString* error) override {
        const std::optional<QString> key = keyFor(index);
        if (!key) {
            if (error) *error = QStringLiteral("bu ekranın masaüstü resmi ayarı yok");
            return false;
        }
        if (!write(*key, path, error)) return false;
        if (fill) write(style(*key), QStringLiteral("5"), nullptr);
        if (query(*key) != path) {
            if (error) *error = *key + QStringLiteral(" değişmedi");
            return false;
        }
        return true;
    }

    QVariantMap settings() override {
        QVariantMap kept;
        for (const QString& key : properties())
            if (const auto value = query(style(key))) kept.insert(style(key), *value);
        return kept;
    }

    void restoreSettings(const QVariantMap& kept) override {
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it.key().endsWith(QStringLiteral("/image-style")))
                write(it.key(), it.value().toString(), nullptr);
    }

private:
    static QString style(QString key) {
        return key.replace(QStringLiteral("last-image"), QStringLiteral("image-style"));
    }

    std::optional<QString> keyFor(int index) {
        const QStringList keys = properties();
        if (index >= 0 && index < names_.size() && !names_[index].isEmpty()) {
            const QString named =
                QStringLiteral("/monitor") + names_[index] + QStringLiteral("/workspace0/last-image");
            for (const QString& key : keys)
                if (key.endsWith(named)) return key;
        }
        if (index < 0 || index >= keys.size()) return std::nullopt;
        return keys[index];
    }

    QStringList properties() {
        QStringList keys;
        const auto out =
            run_(QStringLiteral("xfconf-query"),
                 {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-l")}, nullptr);
        if (!out) return keys;
        for (const QString& line : out->split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (line.trimmed().endsWith(QStringLiteral("/workspace0/last-image"))) keys << line.trimmed();
        return keys;
    }
    std::optional<QString> query(const QString& key) {
        return run_(QStringLiteral("xfconf-query"),
                    {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"), key},
                    nullptr);
    }
    bool write(const QString& key, const QString& value, QString* error) {
        return run_(QStringLiteral("xfconf-query"),
                    {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"), key,
                     QStringLiteral("-s"), value},
                    error)
            .has_value();
    }

    ToolRunner run_;
    QStringList names_;
};

} // namespace

std::shared_ptr<DesktopPictures> gsettingsPictures(DesktopKind kind, ToolRunner run) {
    return std::make_shared<GsettingsPictures>(keysFor(kind), std::move(run));
}

std::shared_ptr<DesktopPictures> xfcePictures(ToolRunner run) {
    return std::make_shared<XfcePictures>(std::move(run));
}

} // namespace platform
