#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace platform {

// Our own small set of symbol images, kept under the system symbol names the application asks for
// ("pawprint.fill", ...). Drawn from painter paths so they scale cleanly. An unknown name gives a null icon.
QIcon symbolIcon(const QString& name);
QImage symbolImage(const QString& name, int pixelSize, const QColor& color);

} // namespace platform
