#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The application's data folder: TAMSEL_HOME (a leading "~" expanded to the home folder) when set
// and non-empty, else "Tamsel" in the user's data folder ($XDG_DATA_HOME, default ~/.local/share).
// Computed afresh on each call; callers that need it fixed keep the first answer.
QString dataFolder();

// "Tamsel" in the user's data folder, whatever TAMSEL_HOME says (the wallpaper copies live here).
QString applicationSupportFolder();

// "Tamsel" in the user's cache folder ($XDG_CACHE_HOME, default ~/.cache): what can be made again.
QString cacheFolder();

// The resources that ship beside the program: "Resources" next to the executable, or
// ../share/tamsel/Resources of an installed tree. Empty when neither exists.
QString resourcesFolder();

// Writes bytes to path so that readers see either the old or the new file, never half of one,
// and no other user can read it for a moment: a 0600 temporary file in the same folder, flushed
// to disk, then renamed over the target. On failure returns false with a description in error.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// "<what>: <path>" with the system's description of errno appended.
QString describeFileError(const QString& path, const QString& what);

} // namespace platform
