#pragma once

#include "Platform/desktop/DesktopPictures.h"

#include <QString>
#include <memory>

namespace platform::x11 {

// Desktop pictures for an X session without a desktop that keeps its own: the picture is the root window's
// background pixmap, shared with other programs through the usual _XROOTPMAP_ID and ESETROOT_PMAP_ID
// properties. Each screen (a RandR monitor, the primary first) shows its part of that pixmap. Asking for a
// screen's picture saves what the screen shows now into `folder` (black when the root has no pixmap) and
// gives that file, so setting it back later restores the look that was replaced.
std::shared_ptr<DesktopPictures> rootWindowPictures(const QString& folder);

} // namespace platform::x11
