#include "support/KucukDisk.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace testsupport {

KucukDisk::KucukDisk(const QString& klasor, long long bayt) : klasor_(klasor) {
    QDir().mkpath(klasor);
    const QByteArray yol = QFile::encodeName(klasor);
    const QByteArray secenek = "size=" + QByteArray::number(bayt) + ",mode=0700";
    if (mount("tamsel-test", yol.constData(), "tmpfs", MS_NOSUID | MS_NODEV, secenek.constData()) == 0)
        hazir_ = true;
    else
        neden_ = QString::fromLocal8Bit(std::strerror(errno));
}

KucukDisk::~KucukDisk() {
    // Detached, so that a file still open somewhere does not keep it in place.
    if (hazir_) umount2(QFile::encodeName(klasor_).constData(), MNT_DETACH);
}

} // namespace testsupport
