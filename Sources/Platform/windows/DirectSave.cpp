#include "Platform/windows/DirectSave.h"

#include "Platform/x11/X11DirectSave.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QUrl>
#include <sys/stat.h>

namespace platform {

namespace {

const QLatin1String kBytesType("application/octet-stream");

// A source that could not write the file may still hand over its bytes: they are written here instead,
// over anything the failed attempt left in the private folder.
std::optional<QString> writtenFromBytes(const QMimeData& data, const QString& path) {
    if (!data.hasFormat(kBytesType)) return std::nullopt;
    const QByteArray bytes = data.data(kBytesType);
    if (bytes.isEmpty()) return std::nullopt;
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size())
        return std::nullopt;
    return path;
}

} // namespace

bool offersDirectSave(const QMimeData& data) {
    return data.hasFormat(QLatin1String(kDirectSaveType));
}

void followDragSources() {
    x11::followXdndSources();
}

QString directSaveFileName(const QByteArray& suggested, const QString& fallback) {
    // The last part of whatever path it holds: the source picks a name, never the folder.
    QString name = QString::fromUtf8(suggested);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    QString clean;
    for (const QChar ch : std::as_const(name))
        if (ch.category() != QChar::Other_Control && ch != QChar(0x7F)) clean += ch;
    clean = clean.trimmed();
    while (clean.startsWith(QLatin1Char('.')))
        clean.remove(0, 1);
    while (clean.toUtf8().size() > 200)
        clean.chop(1);
    return clean.isEmpty() ? fallback : clean;
}

std::optional<QString> receiveDirectSave(const QMimeData& data, const QString& folder) {
    if (!offersDirectSave(data)) return std::nullopt;
    const auto source = x11::lastXdndSource();
    if (!source) return std::nullopt;
    const auto suggested = x11::directSaveProperty(*source);
    const QString path =
        QDir(folder).filePath(directSaveFileName(suggested.value_or(QByteArray()), QStringLiteral("foto")));
    // The address as the protocol writes it: with this machine's name.
    QUrl address = QUrl::fromLocalFile(path);
    address.setHost(QSysInfo::machineHostName());
    if (!x11::setDirectSaveProperty(*source, address.toEncoded())) return std::nullopt;
    // Asking for the type is the request to write; the answer is one letter.
    const QByteArray answer = data.data(QLatin1String(kDirectSaveType));
    if (answer.startsWith('F')) return writtenFromBytes(data, path);
    if (!answer.startsWith('S')) return std::nullopt;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return path;
}

} // namespace platform
