/*
 * Puts a scene's picture on every screen and later puts back the ones that were there. apply
 * checks the source file, copies it to the support folder, saves the current pictures under
 * savedKey, then changes the screens; restore reads that entry, sets the pictures and removes it.
 * The entry is the only link between the two, so its presence means a restore is pending. Failures
 * are logged rather than returned to the caller.
 */
#include "Wallpaper.h"

#include "Dil.h"
#include "Platform/DataFolder.h"
#include "Platform/Environment.h"
#include "Platform/Log.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QVariantMap>

Wallpapers::Wallpapers() : Wallpapers(Deps{}) {}

// The default counter asks the platform at each call, so screens connected later are included. The
// folder overrides are only stored here; source() and support() resolve the folders on each use.
Wallpapers::Wallpapers(Deps deps)
    : pictures_(deps.pictures ? std::move(deps.pictures) : platform::systemDesktopPictures()),
      screenCount_(deps.screenCount ? std::move(deps.screenCount)
                                    : [] { return int(platform::screens().size()); }),
      sourceOverride_(std::move(deps.sourceFolder)), supportOverride_(std::move(deps.supportFolder)) {}

const std::vector<Wallpapers::Scene>& Wallpapers::scenes() {
    // The position in this list is the index thumbnail and apply take, so reordering changes which
    // picture an index means.
    static const std::vector<Scene> list{
        {L(QStringLiteral("Gece ormanı"), QStringLiteral("Night forest")), QStringLiteral("gece-ormani.jpg")},
        {L(QStringLiteral("Dağ sabahı"), QStringLiteral("Mountain morning")),
         QStringLiteral("dag-sabahi.jpg")},
        {L(QStringLiteral("Kasaba akşamı"), QStringLiteral("Town at dusk")),
         QStringLiteral("kasaba-aksami.jpg")},
        {L(QStringLiteral("Kuzey ışıkları"), QStringLiteral("Northern lights")),
         QStringLiteral("kuzey-isiklari.jpg")}};
    return list;
}

QString Wallpapers::screenIdentifier(int index) {
    return QString::number(index);
}

// The first one set wins: override, environment variable, then resources.
std::optional<QString> Wallpapers::source() const {
    if (sourceOverride_) return sourceOverride_;
    if (auto dir = platform::envValue("VELU_WALLPAPER_DIR")) return *dir;
    const QString resources = platform::resourcesFolder();
    if (resources.isEmpty()) return std::nullopt;
    return resources + QStringLiteral("/duvar");
}

std::optional<QString> Wallpapers::support() const {
    if (supportOverride_) return supportOverride_;
    const QString folder = platform::applicationSupportFolder();
    if (folder.isEmpty()) return std::nullopt;
    return folder + QStringLiteral("/duvar");
}

bool Wallpapers::available() const {
    const auto dir = source();
    if (!dir) return false;
    for (const Scene& s : scenes())
        if (QFileInfo::exists(*dir + QLatin1Char('/') + s.file)) return true;
    return false;
}

QImage Wallpapers::thumbnail(int index) const {
    const auto dir = source();
    if (index < 0 || index >= int(scenes().size()) || !dir) return {};
    QImageReader reader(*dir + QLatin1Char('/') + scenes()[size_t(index)].file);
    // The size is asked before decoding so the reader can scale while it reads: 3000×2000 becomes
    // 200×133, shown as 100 points wide at ratio 2. An unknown size ends here.
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty()) return {};
    reader.setScaledSize(full.scaled(200, 200, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return {};
    image.setDevicePixelRatio(2);
    return image;
}

void Wallpapers::apply(int index) {
    const auto dir = source();
    const auto target = support();
    if (index < 0 || index >= int(scenes().size()) || !dir || !target ||
        !QFileInfo::exists(*dir + QLatin1Char('/') + scenes()[size_t(index)].file)) {
        platform::logLine(QStringLiteral("[duvar] duvar kâğıdı dosyası bulunamadı"));
        return;
    }
    const Scene& scene = scenes()[size_t(index)];
    auto fail = [](const QString& why) { platform::logLine(QStringLiteral("[duvar] uygulanamadı: ") + why); };
    if (!QDir().mkpath(*target)) {
        fail(platform::describeFileError(*target, QStringLiteral("klasör oluşturulamadı")));
        return;
    }
    const QString copy = *target + QLatin1Char('/') + scene.file;
    // A copy from an earlier call is reused as it is; QFile::copy refuses to overwrite an existing
    // file.
    if (!QFileInfo::exists(copy)) {
        QFile from(*dir + QLatin1Char('/') + scene.file);
        if (!from.copy(copy)) {
            fail(from.errorString());
            return;
        }
    }
    QSettings& defaults = platform::userDefaults();
    const int n = screenCount_();
    // Only the first apply saves. After apply(0), apply(2) would otherwise record scene 0 as the
    // old picture. Screens whose picture is unknown get no entry, and the sync comes before any
    // screen changes.
    if (!defaults.contains(savedKey)) {
        QVariantMap before;
        for (int i = 0; i < n; ++i)
            if (auto path = pictures_->picture(i)) before.insert(screenIdentifier(i), *path);
        defaults.setValue(savedKey, before);
        defaults.sync();
    }
    for (int i = 0; i < n; ++i) {
        QString error;
        // The first failure stops the loop. Screens already changed keep the new picture, and the
        // saved entry stays for restore.
        if (!pictures_->setPicture(i, copy, true, &error)) {
            fail(error);
            return;
        }
    }
    platform::logLine(QStringLiteral("[duvar] uygulandı: ") + scene.title);
}

void Wallpapers::restore() {
    QSettings& defaults = platform::userDefaults();
    const QVariant stored = defaults.value(savedKey);
    // Accepts only a map whose values are all strings; an empty map passes and merely gets its
    // entry removed below.
    bool texts = stored.isValid() && stored.typeId() == QMetaType::QVariantMap;
    const QVariantMap map = stored.toMap();
    for (auto it = map.begin(); texts && it != map.end(); ++it)
        texts = it.value().typeId() == QMetaType::QString;
    if (!texts) {
        platform::logLine(QStringLiteral("[duvar] saklanmış eski duvar kâğıdı yok"));
        return;
    }
    const int n = screenCount_();
    // The emptiness test guards map.first(), which needs an element. A screen without an entry
    // gets the first one: with "0" and "1" saved and three screens, screen 2 takes the picture of
    // "0".
    for (int i = 0; i < n && !map.isEmpty(); ++i) {
        const QString path = map.value(screenIdentifier(i), map.first()).toString();
        QString error;
        // Unlike in apply, a failure here does not keep the remaining screens from being tried.
        if (!pictures_->setPicture(i, path, false, &error))
            platform::logLine(QStringLiteral("[duvar] geri dönülemedi: ") + error);
    }
    // Removing the entry lets the next apply record the pictures afresh.
    defaults.remove(savedKey);
    defaults.sync();
    platform::logLine(QStringLiteral("[duvar] eski duvar kâğıdına dönüldü"));
}
