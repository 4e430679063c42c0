#pragma once

#include "Platform/Screens.h"

#include <QString>
#include <memory>
#include <optional>

namespace platform {

// The desktop picture of each screen. The desktop's own setting is used where one exists: GNOME's background
// settings (one picture for all screens) or Xfce's per-monitor backdrops; without either, on X, the root
// window's background pixmap; elsewhere the desktop's picture cannot be read or set here.
class DesktopPictures {
public:
    virtual ~DesktopPictures() = default;
    // The file the screen at `index` (in screens() order) shows; none when the desktop does not tell.
    virtual std::optional<QString> picture(int index) = 0;
    // Shows the file on the screen at `index`; `fill` scales it proportionally to fill the screen. False with
    // a description in `error` when the desktop refuses it or cannot be told.
    virtual bool setPicture(int index, const QString& path, bool fill, QString* error) = 0;
};

// The running desktop's pictures.
std::shared_ptr<DesktopPictures> systemDesktopPictures();

} // namespace platform
