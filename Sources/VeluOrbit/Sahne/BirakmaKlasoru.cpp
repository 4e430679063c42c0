#include "BirakmaKlasoru.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>
#include <QUuid>
#include <sys/stat.h>
#include <unistd.h>

namespace BirakmaKlasoru {

namespace {

const QString onEk = QStringLiteral("tamsel-birakilan-");

// The folders made by this run that are still there (main thread only).
QStringList& canlilar() {
    static QStringList liste;
    return liste;
}

void kaldir(const QString& yol) {
    canlilar().removeAll(yol);
    // Only this folder is removed; links inside it are removed, never followed.
    QDir(yol).removeRecursively();
}

} // namespace

QString yap(const QString& gecici) {
    const QDir klasor(gecici.isEmpty() ? QDir::tempPath() : gecici);
    const QString ad = onEk + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Made with owner-only permissions from the start: never readable by other users, not even briefly.
    if (!klasor.mkdir(ad, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return {};
    const QString yol = klasor.filePath(ad);
    canlilar().append(yol);
    // Tied to the application, not the scene, so the folder goes away even when the window closed meanwhile.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        static const bool baglandi = [app] {
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, &hepsiniKaldir);
            return true;
        }();
        (void)baglandi;
        QTimer::singleShot(omurMs, app, [yol] { kaldir(yol); });
    }
    return yol;
}

void hepsiniKaldir() {
    const QStringList liste = canlilar();
    for (const QString& yol : liste)
        kaldir(yol);
}

void eskileriTemizle(const QString& gecici) {
    const QDir klasor(gecici.isEmpty() ? QDir::tempPath() : gecici);
    const QDateTime sinir = QDateTime::currentDateTimeUtc().addMSecs(-omurMs);
    for (const QString& ad : klasor.entryList({onEk + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden)) {
        const QString yol = klasor.filePath(ad);
        struct stat st {};
        // Another user's folder of the same name, or a link in its place, is none of ours.
        if (::lstat(QFile::encodeName(yol).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::getuid())
            continue;
        if (QDateTime::fromSecsSinceEpoch(st.st_mtime, Qt::UTC) > sinir) continue; // another run's, in use
        QDir(yol).removeRecursively();
    }
}

} // namespace BirakmaKlasoru
