#pragma once

#include <span>

namespace platform {

// The file names Linux screenshot tools save under, in every language they ship, as their gettext
// catalogues translate them. Each list starts with the untranslated text.
struct ScreenshotNameTemplates {
    // GNOME Screenshot (and Cinnamon, which uses it): "Screenshot from %s.%s" and, when that name is
    // taken, "Screenshot from %s - %d.%s"; the first %s is the time, the last the extension, %d (or %Id,
    // in the locale's digits) the copy number.
    std::span<const char16_t* const> gnomeScreenshot;
    // GNOME Shell's screenshot UI: "Screenshot from %s"; the shell adds "-2", "-3", ... for a taken name,
    // then ".png".
    std::span<const char16_t* const> gnomeShell;
    // MATE Screenshot: "Screenshot at %s.png" and "Screenshot at %s - %d.png".
    std::span<const char16_t* const> mate;
    // Xfce Screenshooter's word "Screenshot", which it puts before "_<time>.<extension>".
    std::span<const char16_t* const> xfceWords;
};

const ScreenshotNameTemplates& screenshotNameTemplates();

} // namespace platform
