#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <optional>

namespace platform {

// Files a drag's source writes only when the drop asks for them (a photo from an archive or a viewer that
// has no file of its own yet), the X11 way: the XDND direct-save protocol. The source offers the type
// "XdndDirectSave0" and suggests a file name in its window's property of that name; on the drop the target
// puts the address of the file to write there, and asks for the type through the drag's selection; the
// source writes the file and answers "S" (saved), "F" (failed; the data may come another way) or "E".

// The type a source offers for it.
inline constexpr const char* kDirectSaveType = "XdndDirectSave0";

// Whether the dragged data offers a file this way.
bool offersDirectSave(const QMimeData& data);

// Starts following the sources of drags over this application's windows; it must run before a drop can be
// asked for its file. Off X11 nothing happens.
void followDragSources();

// A suggested name as a plain file name of its own: no folders, nothing hidden, no control characters, at
// most 200 bytes; `fallback` when nothing usable is left.
QString directSaveFileName(const QByteArray& suggested, const QString& fallback);

// During a drop that offers it: asks the source to write its file into `folder` (a private folder of the
// target's) under the name it suggests. The file's path once the source says it saved a regular file there,
// or, when it says it failed, once the bytes it offers instead ("application/octet-stream") are written
// there; none when the source refused, or failed without bytes.
std::optional<QString> receiveDirectSave(const QMimeData& data, const QString& folder);

} // namespace platform
