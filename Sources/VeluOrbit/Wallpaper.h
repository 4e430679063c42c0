#pragma once

#include "Platform/DesktopPictures.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Four winter desktop pictures: previews, one put on every screen, and the pictures the screens had before
// put back. The chosen file is copied into the support folder first; the pictures shown before the first
// winter picture are remembered in the user defaults, so a restore also works after a restart.
class Wallpapers {
public:
    struct Scene {
        QString title;
        QString file;
    };

    // What the wallpapers take from their surroundings; unset members get the running system's.
    struct Deps {
        std::shared_ptr<platform::DesktopPictures> pictures;
        std::function<int()> screenCount;
        std::optional<QString> sourceFolder;  // replaces VELU_WALLPAPER_DIR and the resources
        std::optional<QString> supportFolder; // replaces the Application Support one
    };

    Wallpapers();
    explicit Wallpapers(Deps deps);

    const QString savedKey = QStringLiteral("oncekiDuvarKagitlari");

    // Built once, at the first use, in the language current then.
    static const std::vector<Scene>& scenes();

    bool available() const;
    // A preview at most 200 pixels on its longer side, at two pixels per point; null when the scene, the
    // source folder or a readable image is missing.
    QImage thumbnail(int index) const;
    void apply(int index);
    void restore();

    // The identifier under which the screen at `index` is remembered.
    static QString screenIdentifier(int index);

private:
    std::optional<QString> source() const;
    std::optional<QString> support() const;

    std::shared_ptr<platform::DesktopPictures> pictures_;
    std::function<int()> screenCount_;
    std::optional<QString> sourceOverride_;
    std::optional<QString> supportOverride_;
};
