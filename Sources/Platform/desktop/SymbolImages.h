#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace platform {

// Our own small set of symbol images, kept under the system symbol names the application asks for
// ("pawprint.fill", ...). Drawn from painter paths so they scale cleanly. An unknown name gives a null icon
// or image.
QImage symbolImage(const QString& name, int pixelSize, const QColor& color);

// A symbol for a place whose background we do not paint and cannot know (a desktop panel, a menu a panel
// draws with its own theme): in `color`, ringed by a thin `halo` of a contrasting colour, so that it stands
// out on light and dark backgrounds alike.
QImage symbolImage(const QString& name, int pixelSize, const QColor& color, const QColor& halo);
QIcon symbolIcon(const QString& name, const QColor& color, const QColor& halo);
// Near-black ringed in white: the tray's icon.
QIcon symbolIcon(const QString& name);

} // namespace platform
