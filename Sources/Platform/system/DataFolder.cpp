/*
 * Finds the application's folders, keeps them private to the user and replaces files in one step.
 * keepFilesPrivate swaps the process umask for 077 and remembers the old one. usersUmask and
 * startDetachedForUser later go back to that remembered value for things that belong to the user.
 * File errors travel through errno, so clean-up code saves and restores it before the message is
 * built.
 */
#include "Platform/system/DataFolder.h"

#include "Platform/system/Environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Only the user's own tilde is expanded: "~/a" becomes the home folder plus "/a", while "~name/a"
// comes back unchanged.
static QString expandTilde(const QString& path) {
    if (path == QLatin1String("~")) return QDir::homePath();
    if (path.startsWith(QLatin1String("~/"))) return QDir::homePath() + path.mid(1);
    return path;
}

QString applicationSupportFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // With an empty base the result would be relative to the working directory.
    if (base.isEmpty()) base = QDir::home().filePath(QStringLiteral(".local/share"));
    return QDir(base).filePath(QStringLiteral("Tamsel"));
}

QString cacheFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) base = QDir::home().filePath(QStringLiteral(".cache"));
    return QDir(base).filePath(QStringLiteral("Tamsel"));
}

QString configFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty()) base = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(base).filePath(QStringLiteral("Tamsel"));
}

QString dataFolder() {
    if (auto home = envNonEmpty("TAMSEL_HOME")) return QDir::cleanPath(expandTilde(*home));
    return applicationSupportFolder();
}

QString resourcesFolder() {
    // Resolves the link to the running executable and drops the file name. For /usr/bin/tamsel
    // this leaves /usr/bin, so the second candidate below cleans up to
    // /usr/share/tamsel/Resources.
    const QString exeDir =
        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    for (const QString& candidate : {QDir(exeDir).filePath(QStringLiteral("Resources")),
                                     QDir(exeDir).filePath(QStringLiteral("../share/tamsel/Resources"))}) {
        if (QFileInfo(candidate).isDir()) return QDir::cleanPath(candidate);
    }
    return {};
}

// Called by nftw for each entry. FTW_F also covers sockets, pipes and devices, hence the extra
// test for a regular file. A 0755 file has bits in 07077 and becomes 0700; a 0400 file has none
// and is left alone.
static int makePrivate(const char* path, const struct stat* st, int kind, struct FTW*) {
    const mode_t mode = st->st_mode & 07777;
    if ((kind == FTW_D || kind == FTW_DNR) && mode != 0700)
        ::chmod(path, 0700);
    else if (kind == FTW_F && S_ISREG(st->st_mode) && (mode & 07077) != 0)
        ::chmod(path, mode & 0700);
    return 0; // what cannot be changed is left as it is; the rest still is
}

void makeTreePrivate(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    ::nftw(native.constData(), makePrivate, 16, FTW_PHYS);
}

namespace {

// Until the program makes its files private, the user's umask is the one in force.
std::optional<mode_t> startingUmask;

} // namespace

void keepFilesPrivate() {
    const mode_t users = ::umask(077);
    // A second call would get back our own 077, so only the first answer is kept.
    if (!startingUmask) startingUmask = users;
    QStringList folders{applicationSupportFolder(), cacheFolder(), configFolder()};
    // The XDG variables can point several of these at one place, which is then walked once.
    folders.removeDuplicates();
    for (const QString& folder : folders)
        makeTreePrivate(folder);
}

unsigned usersUmask() {
    if (startingUmask) return *startingUmask;
    // The umask can only be read by setting it, so it is put straight back.
    const mode_t now = ::umask(0);
    ::umask(now);
    return now;
}

bool startDetachedForUser(QProcess& process) {
    // The umask belongs to the whole process: set for the moment of the start only.
    const mode_t ours = ::umask(mode_t(usersUmask()));
    const bool started = process.startDetached();
    ::umask(ours);
    return started;
}

// Reads errno at the time of the call, so nothing that may change it can come between the failure
// and this.
QString describeFileError(const QString& path, const QString& what) {
    return what + QStringLiteral(": ") + path + QStringLiteral(" (") +
           QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')');
}

// The target is untouched until the rename, and each failure after the temporary file is created
// removes that file. The new file keeps mode 0600, whatever mode the old one had.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    const QByteArray target = QFile::encodeName(path);
    // Beside the target, because a rename cannot cross file systems.
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data()); // created 0600
    auto fail = [&](const char* what) {
        if (error) *error = describeFileError(path, QString::fromUtf8(what));
        return false;
    };
    if (fd < 0) return fail("geçici dosya oluşturulamadı");
    ::fchmod(fd, 0600);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        // Interrupted before anything was written: the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int saved = errno;
            ::close(fd);
            ::unlink(temp.constData());
            errno = saved;
            return fail("yazılamadı");
        }
        // A write may take only part: if 4096 of 10000 bytes went out, the next round starts at
        // 4096 with 5904 left.
        written += n;
    }
    // The descriptor is closed whether or not the flush worked; the first failure is the one reported.
    int saved = ::fsync(fd) != 0 ? errno : 0;
    // Closing can report a write error of its own, but must not hide one from the flush.
    if (::close(fd) != 0 && saved == 0) saved = errno;
    if (saved != 0) {
        ::unlink(temp.constData());
        errno = saved;
        return fail("yazılamadı");
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int saved = errno;
        ::unlink(temp.constData());
        errno = saved;
        return fail("yerine konamadı");
    }
    return true;
}

} // namespace platform
