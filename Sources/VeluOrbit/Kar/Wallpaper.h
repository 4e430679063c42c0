#pragma once

#include "Platform/desktop/DesktopPictures.h"
#include "Platform/windows/Screens.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Four winter desktop pictures: previews, one put on every screen, and the pictures the screens had before
// put back. The chosen file is copied into the support folder first; the pictures shown before the first
// winter picture are remembered in the user defaults, so a restore also works after a restart. The desktop
// is told off the main thread (its tools can take seconds), one apply or restore after the other; the log
// says "uygulandı" only once the desktop has taken the picture.
class Wallpapers : public QObject {
public:
    struct Scene {
        QString title;
        QString file;
    };

    // What the wallpapers take from their surroundings; unset members get the running system's.
    struct Deps {
        std::shared_ptr<platform::DesktopPictures> pictures;
        std::function<int()> screenCount;
        std::function<QStringList()> screenNames; // output names, in the screens' order
        std::optional<QString> sourceFolder;      // replaces VELU_WALLPAPER_DIR and the resources
        std::optional<QString> supportFolder;     // replaces the Application Support one
    };

    Wallpapers();
    explicit Wallpapers(Deps deps);

    const QString savedKey = QStringLiteral("oncekiDuvarKagitlari");
    // The desktop's own settings that went with the remembered pictures (scaling, a dark-style picture).
    const QString savedSettingsKey = QStringLiteral("oncekiDuvarAyarlari");

    // Called on the main thread when an apply or a restore has ended, whatever its outcome.
    std::function<void()> changed;

    // Built once, at the first use, in the language current then.
    static const std::vector<Scene>& scenes();

    bool available() const;
    // A preview at most 200 pixels on its longer side, at two pixels per point; null when the scene, the
    // source folder or a readable image is missing.
    QImage thumbnail(int index) const;
    // Every scene's thumbnail, in scene order, decoded away from the main thread and handed to `done` on
    // it; skipped when `receiver` is destroyed first.
    void thumbnailsInBackground(QObject* receiver, std::function<void(std::vector<QImage>)> done) const;
    void apply(int index);
    void restore();

    // The identifier under which the screen at `index` is remembered.
    static QString screenIdentifier(int index);

private:
    void enqueue(std::function<void()> job);
    void jobDone();
    std::optional<QString> source() const;
    std::optional<QString> support() const;
    static QImage readThumbnail(const QString& path);

    std::shared_ptr<platform::DesktopPictures> pictures_;
    std::function<int()> screenCount_;
    std::function<QStringList()> screenNames_;
    std::optional<QString> sourceOverride_;
    std::optional<QString> supportOverride_;
    std::deque<std::function<void()>> waiting_;
    bool busy_ = false;
};
