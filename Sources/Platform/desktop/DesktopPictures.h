#pragma once

#include "Platform/desktop/DesktopSession.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// The desktop picture of each screen, told to the desktop that draws it: GNOME, Cinnamon and MATE through
// their background settings, KDE Plasma through its shell's scripting interface, Xfce through its per-monitor
// backdrops, and a plain X session through the root window's background pixmap. Every call may take
// seconds (another program answers it): call it off the main thread, one call at a time.
class DesktopPictures {
public:
    virtual ~DesktopPictures() = default;
    // The file the screen at `index` (in screens() order) shows; none when the desktop does not tell.
    virtual std::optional<QString> picture(int index) = 0;
    // Shows the file on the screen at `index`; `fill` scales it proportionally to fill the screen. True only
    // when the desktop took the picture; otherwise false with a description in `error`.
    virtual bool setPicture(int index, const QString& path, bool fill, QString* error) = 0;
    // The desktop's own settings that go with its pictures (how a picture is scaled, GNOME's dark-style
    // picture), so that putting the old pictures back can put these back as they were too.
    virtual QVariantMap settings() { return {}; }
    virtual void restoreSettings(const QVariantMap&) {}
    // The screens' output names, in screens() order, for a desktop that keeps its pictures by output; given
    // before the calls that use them.
    virtual void useScreenNames(const QStringList&) {}
};

// Runs a program with its arguments (never through a shell) and gives its standard output trimmed; none
// with a description in `error` when it cannot be started, fails or takes too long.
using ToolRunner =
    std::function<std::optional<QString>(const QString& program, const QStringList& args, QString* error)>;
ToolRunner systemToolRunner();

// Runs a script in KDE Plasma's shell and gives what it printed; none with a description when refused.
using PlasmaScript = std::function<std::optional<QString>(const QString& script, QString* error)>;
PlasmaScript systemPlasmaScript();

// The backends, each talking to its desktop through the given runner.
std::shared_ptr<DesktopPictures> gsettingsPictures(DesktopKind kind, ToolRunner run);
std::shared_ptr<DesktopPictures> xfcePictures(ToolRunner run);
std::shared_ptr<DesktopPictures> plasmaPictures(PlasmaScript script);

// The running desktop's pictures: the backend of the session's desktop when it is really running, else
// the root window's background.
std::shared_ptr<DesktopPictures> systemDesktopPictures();

} // namespace platform
