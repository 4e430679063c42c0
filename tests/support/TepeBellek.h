#pragma once

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

namespace testsupport {

// The peak resident memory of this process so far (VmHWM), in bytes; -1 when it cannot be read.
inline qint64 tepeBellek() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& satir : f.readAll().split('\n'))
        if (satir.startsWith("VmHWM:")) return satir.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

} // namespace testsupport
