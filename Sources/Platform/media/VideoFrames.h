#pragma once

#include <QImage>
#include <QList>
#include <QString>

namespace platform {

// Decodes every frame of the first video track of a local movie file into 32-bit premultiplied ARGB
// images (BGRA in memory), in decoding order, with the clip's alpha where it has one. Each image owns its
// pixels. Only plain local files are opened; a missing, unreadable or video-less file gives no frames,
// and a frame that cannot be converted is skipped. Any thread.
QList<QImage> decodeVideoFrames(const QString& path);

} // namespace platform
