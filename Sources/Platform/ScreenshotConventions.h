#pragma once

#include <QString>
#include <optional>

namespace platform {

// How Linux screenshot tools name and mark the files they save. Each answer names the rule that matched
// (the tool or tools whose convention it is), for the log.

// The file name (with its extension) as the tools name screenshots, in the languages they name them in:
// GNOME Shell and GNOME Screenshot, MATE and Cinnamon ("Screenshot from 2025-03-14 10-22-33.png"),
// KDE Spectacle ("Screenshot_20250314_102233.png"), Xfce Screenshooter
// ("Screenshot_2025-03-14_10-22-33.png"), Flameshot ("2025-03-14_10-22.png"), scrot
// ("2025-03-14-102233_1920x1080_scrot.png"), ksnip and Deepin. A name needs the tool's whole shape, date and
// time included, so a user's "Screenshot ideas.png" is no screenshot.
std::optional<QString> screenshotNameRule(const QString& fileName);

// A PNG whose text chunks (before the image data) name a screenshot tool, as its "Software" entry.
std::optional<QString> screenshotPngRule(const QString& path);

} // namespace platform
