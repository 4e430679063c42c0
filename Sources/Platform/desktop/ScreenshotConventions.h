#pragma once

#include <QString>
#include <optional>

namespace platform {

// How Linux screenshot tools name and mark the files they save. Each answer names the rule that matched
// (the tool or tools whose convention it is), for the log.

// The file name (with its extension) as the tools name screenshots, in the languages they name them in:
// GNOME Screenshot (Cinnamon's too), GNOME Shell and MATE Screenshot in every translation they ship
// ("Screenshot from 2025-03-14 10-22-33.png", "Schermafdruk van 2025-03-14 10-22-33 - 2.png",
// "2025-03-14 10-22-33屏幕截图.png"), Xfce Screenshooter ("Screenshot_2025-03-14_10-22-33.png"), KDE
// Spectacle ("Screenshot_20250314_102233.png"), Flameshot ("2025-03-14_10-22.png"), scrot
// ("2025-03-14-102233_1920x1080_scrot.png"), ksnip and Deepin, and a file manager's copy of any of them
// ("… (2).png"). A name needs the tool's whole shape, date and time included, so a user's
// "Screenshot ideas.png" is no screenshot.
std::optional<QString> screenshotNameRule(const QString& fileName);

// A PNG whose text chunks (before the image data) name a screenshot tool, as its "Software" entry.
std::optional<QString> screenshotPngRule(const QString& path);

} // namespace platform
