/*
 * Moves the screenshots lying directly in a folder into a dated subfolder, and can put them back.
 * run() first collects and sorts the matching files, then creates the container and day folders,
 * then renames the files one by one without replacing anything. screenshotRule() makes the choice
 * from the suffix, an extended attribute holding a property list, and platform rules. The Result
 * of run() is the only link to undo(): it records old and new paths, file identity and the folders
 * that were created, so undo() touches nothing else.
 */
#include "ScreenshotTidy.h"

#include "Platform/desktop/ScreenshotConventions.h"
#include "Platform/system/DataFolder.h"
#include "Temel/Dil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ScreenshotTidy {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

QString describe(const QString& what, const QString& path, int err) {
    // The three-string arg() fills all places in one pass, so a path that itself contains %3 stays
    // as it is.
    return QStringLiteral("%1 “%2”: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(err)));
}

bool exists(const QString& path, struct stat* st = nullptr) {
    struct stat local {};
    // lstat does not follow links, so a dangling symlink also counts as a taken name. Any lstat
    // failure reads as absent.
    return ::lstat(native(path).constData(), st ? st : &local) == 0;
}

// Renames without ever replacing what is at `to`. Returns 0 or an errno value (EEXIST when taken).
int moveNoReplace(const QString& from, const QString& to) {
    const QByteArray f = native(from), t = native(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return 0;
    const int err = errno;
    // Only these two codes lead to the fallback; others, EEXIST among them, go to the caller,
    // which picks another name on EEXIST.
    if (err != EINVAL && err != ENOSYS) return err;
    // A file system without the no-replace flag: a hard link fails when the target is taken, then the
    // old name goes. Same outcome, never an overwrite.
    if (::link(f.constData(), t.constData()) != 0) return errno;
    if (::unlink(f.constData()) != 0) {
        // Saved first because the next unlink, which takes back the new name so that the file
        // keeps only its old one, may overwrite errno.
        const int e = errno;
        ::unlink(t.constData());
        return e;
    }
    return 0;
}

// --- property lists ---

quint64 readBigEndian(const QByteArray& b, qint64 at, int size, bool* ok) {
    // `ok` is only ever cleared, never set to true, so a caller can make several reads and check
    // once.
    if (at < 0 || size <= 0 || size > 8 || at + size > b.size()) {
        *ok = false;
        return 0;
    }
    quint64 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

bool binaryPlistIsTrue(const QByteArray& b) {
    // The smallest usable input is an 8-byte header, one object byte and the 32-byte trailer. The
    // trailer leads to the offset table, whose entry for the top object gives the position of the
    // marker byte that decides the result.
    if (b.size() < 8 + 32 + 1) return false;
    const qint64 trailer = b.size() - 32;
    const int offsetSize = quint8(b[trailer + 6]);
    bool ok = true;
    const quint64 count = readBigEndian(b, trailer + 8, 8, &ok);
    const quint64 top = readBigEndian(b, trailer + 16, 8, &ok);
    const quint64 table = readBigEndian(b, trailer + 24, 8, &ok);
    if (!ok || top >= count || table >= quint64(b.size())) return false;
    const quint64 offset = readBigEndian(b, qint64(table + top * quint64(offsetSize)), offsetSize, &ok);
    if (!ok || offset < 8 || offset >= quint64(trailer)) return false;
    const quint8 marker = quint8(b[qint64(offset)]);
    const int high = marker >> 4, low = marker & 0x0F;
    if (marker == 0x09) return true;
    if (marker == 0x08) return false;
    if (high == 0x1) { // integer of 2^low bytes (16-byte integers: any non-zero byte)
        // Marker 0x11 has low = 1, so two bytes follow; 00 01 gives true and 00 00 gives false.
        // Looking for a non-zero byte avoids needing a 128-bit type.
        const int size = 1 << std::min(low, 4);
        if (qint64(offset) + 1 + size > trailer) return false;
        for (int i = 0; i < size; ++i)
            if (b[qint64(offset) + 1 + i] != 0) return true;
        return false;
    }
    if (high == 0x2 && (low == 2 || low == 3)) { // float or double
        const int size = 1 << low;
        const quint64 bits = readBigEndian(b, qint64(offset) + 1, size, &ok);
        if (!ok) return false;
        if (size == 4) {
            float f;
            const quint32 b32 = quint32(bits);
            std::memcpy(&f, &b32, 4);
            return f != 0;
        }
        double d;
        std::memcpy(&d, &bits, 8);
        return d != 0;
    }
    return false;
}

bool xmlPlistIsTrue(const QByteArray& bytes) {
    QXmlStreamReader xml(bytes);
    bool inPlist = false;
    while (!xml.atEnd()) {
        // The first element must be plist and the first one inside it decides, so a dict or array
        // is false. Malformed XML puts the reader at its end and also gives false.
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto name = xml.name();
        if (!inPlist) {
            if (name == QLatin1String("plist"))
                inPlist = true;
            else
                return false;
            continue;
        }
        if (name == QLatin1String("true")) return true;
        if (name == QLatin1String("integer")) {
            bool ok = false;
            // Base 0 follows the C prefixes, so 0x1 is accepted as well as 1.
            const qlonglong v = xml.readElementText().trimmed().toLongLong(&ok, 0);
            return ok && v != 0;
        }
        if (name == QLatin1String("real")) {
            bool ok = false;
            const double v = xml.readElementText().trimmed().toDouble(&ok);
            return ok && v != 0;
        }
        return false; // false, a string or any other value
    }
    return false;
}

QVector<uint> sortKey(const QString& name) {
    // Composed and decomposed spellings of a letter such as ö get the same key, and comparing code
    // points makes the order independent of the locale.
    return name.normalized(QString::NormalizationForm_C).toUcs4();
}

} // namespace

QString containerName() {
    // Chosen on the first call and then fixed for the life of the process, so the folder name
    // cannot change between runs.
    static const QString name = L(QStringLiteral("Ekran Görüntüleri"), QStringLiteral("Screenshots"));
    return name;
}

const QSet<QString>& imageTypes() {
    static const QSet<QString> types{"png", "jpg", "jpeg", "heic", "tiff", "tif", "gif", "bmp"};
    return types;
}

bool plistIsTrue(const QByteArray& bytes) {
    if (bytes.startsWith("bplist00")) return binaryPlistIsTrue(bytes);
    return xmlPlistIsTrue(bytes);
}

namespace {

bool markedAsCapture(const QString& path) {
    const QByteArray p = native(path);
    const ssize_t size = ::lgetxattr(p.constData(), captureAttribute, nullptr, 0);
    // The first call only asks for the size. Missing, empty or over 1 MiB means not marked, and so
    // does a second read whose length differs because the value changed in between.
    if (size <= 0 || size > 1 << 20) return false;
    QByteArray value(size, '\0');
    if (::lgetxattr(p.constData(), captureAttribute, value.data(), size_t(size)) != size) return false;
    return plistIsTrue(value);
}

} // namespace

std::optional<QString> screenshotRule(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    // The suffix is checked before the attribute, so a marked file of another type is still left
    // alone. After that the first matching rule wins, and its name ends up in the Result.
    if (!imageTypes().contains(ext)) return std::nullopt;
    if (markedAsCapture(path)) return QStringLiteral("öznitelik");
    if (auto rule = platform::screenshotNameRule(QFileInfo(path).fileName())) return rule;
    if (ext == QLatin1String("png")) return platform::screenshotPngRule(path);
    return std::nullopt;
}

bool isScreenshot(const QString& path) {
    return screenshotRule(path).has_value();
}

Result run(const QString& dir, const QDateTime& now) {
    Result result;
    DIR* d = ::opendir(native(dir).constData());
    // A desktop folder that was never made holds no screenshots; that is no failure to report.
    if (!d && errno == ENOENT) return result;
    if (!d) {
        result.error = describe(QStringLiteral("Klasör okunamadı"), dir, errno);
        return result;
    }
    struct Found {
        QString name;
        QVector<uint> key;
        QString rule;
    };
    std::vector<Found> kept;
    while (dirent* e = ::readdir(d)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name.startsWith(QLatin1Char('.'))) continue; // hidden, "." and ".."
        const QString path = dir + QLatin1Char('/') + name;
        struct stat st {};
        if (::lstat(native(path).constData(), &st) != 0) continue;
        // Folders and symlinks stay where they are, even with a screenshot's name.
        if (!S_ISREG(st.st_mode)) continue;
        auto rule = screenshotRule(path);
        if (!rule) continue;
        kept.push_back({name, sortKey(name), *rule});
    }
    ::closedir(d);
    std::stable_sort(kept.begin(), kept.end(), [](const Found& a, const Found& b) { return a.key < b.key; });
    // Returning here means that a run with nothing to move creates no folders.
    if (kept.empty()) return result;

    const QString container = dir + QLatin1Char('/') + containerName();
    const QString day = container + QLatin1Char('/') + now.toString(QStringLiteral("yyyy-MM-dd"));
    // The container comes first because mkdir makes one level only. Just the folders made here
    // enter createdDirs, so undo() leaves older ones in place.
    for (const QString& folder : {container, day}) {
        if (exists(folder)) continue;
        if (::mkdir(native(folder).constData(), 0777) != 0) {
            result.error = describe(QStringLiteral("Klasör oluşturulamadı"), folder, errno);
            return result;
        }
        // A folder on the user's desktop is the user's: it gets the permissions the user's umask gives,
        // not the program's private ones.
        ::chmod(native(folder).constData(), 0777 & ~mode_t(platform::usersUmask()));
        result.createdDirs.append(folder);
    }
    result.folder = day;

    for (const Found& f : kept) {
        const QString from = dir + QLatin1Char('/') + f.name;
        const QFileInfo info(f.name);
        const QString base = info.completeBaseName();
        const QString ext = info.suffix();
        struct stat st {};
        // Device and inode are read before the move; a rename keeps both, which lets undo()
        // recognise the file later. A failure skips this file only, and `error` keeps the latest
        // one.
        if (::lstat(native(from).constData(), &st) != 0) {
            result.error = describe(QStringLiteral("Dosya taşınamadı"), from, errno);
            continue;
        }
        QString to = day + QLatin1Char('/') + f.name;
        int err = 0;
        for (int i = 2;; ++i) {
            // If Shot.png is taken, Shot 2.png is tried, then Shot 3.png. The rename can still
            // report EEXIST when the name was taken after the check, and that also moves on to the
            // next number.
            err = exists(to) ? EEXIST : moveNoReplace(from, to);
            if (err != EEXIST) break;
            to = day + QLatin1Char('/') + base + QLatin1Char(' ') + QString::number(i) + QLatin1Char('.') +
                 ext;
        }
        if (err != 0) {
            result.error = describe(QStringLiteral("Dosya taşınamadı"), from, err);
            continue;
        }
        result.moved.push_back({from, to, quint64(st.st_dev), quint64(st.st_ino), f.rule});
    }
    return result;
}

UndoCount undo(const Result& result) {
    UndoCount count;
    for (auto it = result.moved.rbegin(); it != result.moved.rend(); ++it) {
        struct stat st {};
        // Only the very file this tidy moved goes back, and never over something now at its old place.
        const bool same = ::lstat(native(it->to).constData(), &st) == 0 && quint64(st.st_dev) == it->device &&
                          quint64(st.st_ino) == it->inode;
        if (!same || exists(it->from) || moveNoReplace(it->to, it->from) != 0) {
            ++count.left;
            continue;
        }
        ++count.restored;
    }
    // In reverse order the day folder goes before its container, which can only be empty once the
    // day folder is gone. Hidden entries count too, so a folder holding anything else stays.
    for (auto it = result.createdDirs.crbegin(); it != result.createdDirs.crend(); ++it) {
        QDir folder(*it);
        if (!folder.exists()) continue;
        const QStringList entries =
            folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (entries.isEmpty()) ::rmdir(native(*it).constData());
    }
    return count;
}

} // namespace ScreenshotTidy
