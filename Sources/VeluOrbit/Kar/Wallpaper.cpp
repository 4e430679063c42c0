/*
 * Finds the scene files in a replaceable source folder, decodes previews from them, and runs each
 * apply and restore as a job in a queue. A job begins on the caller's thread, hands the slow
 * desktop work to the background, and ends back in jobDone, which frees the queue and starts the
 * next one. The jobs share the value stored under savedKey: apply writes it when it is absent,
 * restore reads and removes it. Several applies in a row therefore keep the pictures from before
 * the first.
 */
#include "Wallpaper.h"

#include "Platform/Background.h"
#include "Platform/system/DataFolder.h"
#include "Platform/system/Environment.h"
#include "Platform/system/Log.h"
#include "Platform/system/UserDefaults.h"
#include "Temel/Dil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QVariantMap>

Wallpapers::Wallpapers() : Wallpapers(Deps{}) {}

// Each empty function or pointer falls back on its own, so a caller may replace one dependency and
// keep the rest. The folder overrides stay unset here and are resolved at each use.
Wallpapers::Wallpapers(Deps deps)
    : pictures_(deps.pictures ? std::move(deps.pictures) : platform::systemDesktopPictures()),
      screenCount_(deps.screenCount ? std::move(deps.screenCount)
                                    : [] { return int(platform::screens().size()); }),
      screenNames_(deps.screenNames ? std::move(deps.screenNames)
                                    : [] {
                                          QStringList names;
                                          for (const platform::ScreenInfo& s : platform::screens())
                                              names << s.name;
                                          return names;
                                      }),
      sourceOverride_(std::move(deps.sourceFolder)), supportOverride_(std::move(deps.supportFolder)) {}

const std::vector<Wallpapers::Scene>& Wallpapers::scenes() {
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

// The key is the position in decimal, so screen 1 is stored as "1". A remembered picture belongs
// to a place in the screens' order, not to an output name.
QString Wallpapers::screenIdentifier(int index) {
    return QString::number(index);
}

// The override wins over the environment, and that over the resources. Whether the folder exists
// is not checked here; callers test for the files or get a null image.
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

// One existing file is enough, so a true result does not promise that every scene can be applied;
// apply tests its own file.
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
    return readThumbnail(*dir + QLatin1Char('/') + scenes()[size_t(index)].file);
}

void Wallpapers::thumbnailsInBackground(QObject* receiver,
                                        std::function<void(std::vector<QImage>)> done) const {
    // The paths are collected here so that the background work holds plain strings and does not
    // touch this object. Without a source folder the list is empty and `done` gets an empty
    // vector.
    std::vector<QString> paths;
    if (const auto dir = source())
        for (const Scene& scene : scenes())
            paths.push_back(*dir + QLatin1Char('/') + scene.file);
    platform::runInBackground(
        receiver,
        [paths = std::move(paths)] {
            std::vector<QImage> images;
            for (const QString& path : paths)
                images.push_back(readThumbnail(path));
            return images;
        },
        std::move(done));
}

QImage Wallpapers::readThumbnail(const QString& path) {
    QImageReader reader(path);
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty()) return {};
    // Scaling is requested before decoding, so no full-size image is returned. A 3840 by 2160
    // picture becomes 200 by 112 pixels, shown as 100 by 56 points; a smaller one is enlarged to
    // the same limit.
    reader.setScaledSize(full.scaled(200, 200, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return {};
    image.setDevicePixelRatio(2);
    return image;
}

void Wallpapers::enqueue(std::function<void()> job) {
    waiting_.push_back(std::move(job));
    if (busy_) return;
    // Set before the job runs, because a job may call jobDone before it returns, as restore does
    // when nothing is stored.
    busy_ = true;
    auto next = std::move(waiting_.front());
    waiting_.pop_front();
    next();
}

void Wallpapers::jobDone() {
    // Called while busy_ is still set, so an apply or restore requested from this callback joins
    // the queue instead of starting inside it.
    if (changed) changed();
    busy_ = false;
    if (waiting_.empty()) return;
    busy_ = true;
    // The job is moved out and removed first, since running it can add to or take from the same
    // queue.
    auto next = std::move(waiting_.front());
    waiting_.pop_front();
    next();
}

namespace {

struct Applied {
    std::optional<QString> error;
    std::optional<QVariantMap> before; // the pictures shown before, when they were to be remembered
    QVariantMap settings;
};

// Runs in the background and reports through the result instead of logging. The old pictures are
// read before the first one is replaced, and they are returned even when a later screen fails, so
// a partial change can still be undone.
Applied putOnScreens(platform::DesktopPictures& pictures, const QString& from, const QString& folder,
                     const QString& copy, int screens, bool remember) {
    Applied out;
    if (!QDir().mkpath(folder)) {
        out.error = platform::describeFileError(folder, QStringLiteral("klasör oluşturulamadı"));
        return out;
    }
    // A copy from an earlier apply is reused as it is, without comparing it to the source.
    if (!QFileInfo::exists(copy)) {
        QFile source(from);
        if (!source.copy(copy)) {
            out.error = source.errorString();
            return out;
        }
        // A copy takes its source's permissions; what the application keeps is its user's alone.
        platform::makeTreePrivate(copy);
    }
    if (remember) {
        QVariantMap before;
        for (int i = 0; i < screens; ++i)
            if (auto path = pictures.picture(i)) before.insert(Wallpapers::screenIdentifier(i), *path);
        out.before = before;
        out.settings = pictures.settings();
    }
    for (int i = 0; i < screens; ++i) {
        QString error;
        if (!pictures.setPicture(i, copy, true, &error)) {
            out.error = error;
            // Stops at the first failure: if screen 1 of three fails, screen 0 has the new picture
            // and screen 2 was not tried.
            break;
        }
    }
    return out;
}

} // namespace

void Wallpapers::apply(int index) {
    const auto dir = source();
    const auto target = support();
    if (index < 0 || index >= int(scenes().size()) || !dir || !target ||
        !QFileInfo::exists(*dir + QLatin1Char('/') + scenes()[size_t(index)].file)) {
        platform::logLine(QStringLiteral("[duvar] duvar kâğıdı dosyası bulunamadı"));
        return;
    }
    const Scene scene = scenes()[size_t(index)];
    const QString from = *dir + QLatin1Char('/') + scene.file;
    const QString folder = *target;
    enqueue([this, scene, from, folder] {
        const QString copy = folder + QLatin1Char('/') + scene.file;
        // Asked when the job starts, not when apply is called, so earlier jobs have already stored
        // or removed the key. Of two quick applies, the second finds the key and does not remember
        // the first one's winter picture.
        const bool remember = !platform::userDefaults().contains(savedKey);
        platform::runInBackground(
            this,
            [pictures = pictures_, from, folder, copy, n = screenCount_(), names = screenNames_(), remember] {
                pictures->useScreenNames(names);
                return putOnScreens(*pictures, from, folder, copy, n, remember);
            },
            [this, scene](const Applied& done) {
                QSettings& defaults = platform::userDefaults();
                if (done.before && !defaults.contains(savedKey)) {
                    defaults.setValue(savedKey, *done.before);
                    defaults.setValue(savedSettingsKey, done.settings);
                    defaults.sync();
                }
                if (done.error)
                    platform::logLine(QStringLiteral("[duvar] uygulanamadı: ") + *done.error);
                else
                    platform::logLine(QStringLiteral("[duvar] uygulandı: ") + scene.title);
                // Comes after the defaults are written, because the next job it may start looks
                // for the key.
                jobDone();
            });
    });
}

void Wallpapers::restore() {
    enqueue([this] {
        QSettings& defaults = platform::userDefaults();
        const QVariant stored = defaults.value(savedKey);
        // Anything but a map made up of strings counts as nothing stored.
        bool texts = stored.isValid() && stored.typeId() == QMetaType::QVariantMap;
        const QVariantMap map = stored.toMap();
        for (auto it = map.begin(); texts && it != map.end(); ++it)
            texts = it.value().typeId() == QMetaType::QString;
        if (!texts) {
            platform::logLine(QStringLiteral("[duvar] saklanmış eski duvar kâğıdı yok"));
            // This early end must free the queue too, or later jobs would wait forever.
            jobDone();
            return;
        }
        platform::runInBackground(
            this,
            [pictures = pictures_, map, settings = defaults.value(savedSettingsKey).toMap(),
             n = screenCount_(), names = screenNames_()] {
                pictures->useScreenNames(names);
                QStringList errors;
                for (int i = 0; i < n && !map.isEmpty(); ++i) {
                    // With pictures stored for "0" and "1" and three screens now, screen 2 gets
                    // the first stored picture. The loop's test for an empty map protects first().
                    const QString path = map.value(screenIdentifier(i), map.first()).toString();
                    QString error;
                    // Unlike apply, a failing screen does not stop the others.
                    if (!pictures->setPicture(i, path, false, &error)) errors << error;
                }
                pictures->restoreSettings(settings);
                return errors;
            },
            [this](const QStringList& errors) {
                for (const QString& error : errors)
                    platform::logLine(QStringLiteral("[duvar] geri dönülemedi: ") + error);
                QSettings& defaults = platform::userDefaults();
                // Removed even after errors, so the next apply remembers the pictures shown at
                // that time.
                defaults.remove(savedKey);
                defaults.remove(savedSettingsKey);
                defaults.sync();
                platform::logLine(QStringLiteral("[duvar] eski duvar kâğıdına dönüldü"));
                jobDone();
            });
    });
}
