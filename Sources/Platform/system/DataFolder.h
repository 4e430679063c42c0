#pragma once

#include <QByteArray>
#include <QString>

class QProcess;

namespace platform {

// The application's data folder: TAMSEL_HOME (a leading "~" expanded to the home folder) when set
// and non-empty, else "Tamsel" in the user's data folder ($XDG_DATA_HOME, default ~/.local/share).
// Computed afresh on each call; callers that need it fixed keep the first answer.
QString dataFolder();

// "Tamsel" in the user's data folder, whatever TAMSEL_HOME says (the wallpaper copies live here).
QString applicationSupportFolder();

// "Tamsel" in the user's cache folder ($XDG_CACHE_HOME, default ~/.cache): what can be made again.
QString cacheFolder();

// "Tamsel" in the user's configuration folder ($XDG_CONFIG_HOME, default ~/.config): the defaults file.
QString configFolder();

// What the application keeps is its user's own, whatever umask it was started with: files and folders it
// creates from here on are owner-only (umask 077), and the folders named after it (wallpaper copies,
// cache, settings) are made owner-only as they stand. The data folder, which TAMSEL_HOME may place
// among other things, is its owner's to tighten. Call first thing in main, before any thread starts.
void keepFilesPrivate();

// The permission bits the user's own umask (the one the program was started with) takes away; what the
// program makes in the user's places, such as a folder on the desktop, and programs it starts for the user
// follow it rather than the program's private one.
unsigned usersUmask();

// Starts `process` on its own (it outlives the program) with the user's umask, so that what it saves
// (a screenshot tool's pictures) gets the user's usual permissions.
bool startDetachedForUser(QProcess& process);

// Owner-only modes from `path` down: folders 0700, and files lose every permission of group and others
// (0644 becomes 0600). Links are neither followed nor changed. Nothing happens when nothing is there.
void makeTreePrivate(const QString& path);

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
