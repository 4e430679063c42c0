/*
 * Sorts a failed write into a full disk or a refused write, and writes a buffer through to its
 * last byte.
 */
#include "Platform/system/DiskWrite.h"

#include <QFileDevice>
#include <cerrno>

namespace platform {

DiskFault diskFault(const std::error_code& error) {
    // Error numbers are only comparable with errno constants in these two categories.
    const bool errnoValue =
        error.category() == std::generic_category() || error.category() == std::system_category();
    if (errnoValue && (error.value() == ENOSPC || error.value() == EDQUOT)) return DiskFault::full;
    return DiskFault::unwritable;
}

DiskFault diskFault(const QFileDevice& file) {
    return file.error() == QFileDevice::ResourceError ? DiskFault::full : DiskFault::unwritable;
}

bool writeAll(QFileDevice& file, const QByteArray& data) {
    for (qsizetype written = 0; written < data.size();) {
        const qint64 n = file.write(data.constData() + written, data.size() - written);
        // Zero counts as failure too, or the loop could spin forever.
        if (n <= 0) return false;
        written += n;
    }
    return true;
}

} // namespace platform
