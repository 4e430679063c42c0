#pragma once

// What a failed write says about the disk, and writing that finds it out.

#include <QByteArray>
#include <system_error>

class QFileDevice;

namespace platform {

// The disk under a failed write: not the cause, refusing the write, or full.
enum class DiskFault { none, unwritable, full };

// The disk's part in a write that failed with `error`: full when no space (or no quota) was left, else
// unwritable.
DiskFault diskFault(const std::error_code& error);
// The same from the device's last error: Qt reports a full disk as a resource error.
DiskFault diskFault(const QFileDevice& file);

// Writes every byte of `data`. A write that reaches the end of the disk comes back short without an error;
// the next one fails and says why, so it is made. False on failure, the device's error then set.
bool writeAll(QFileDevice& file, const QByteArray& data);

} // namespace platform
