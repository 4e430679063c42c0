#pragma once

#include <QString>

namespace testsupport {

// A small file system of its own (tmpfs of `bayt` bytes) mounted on the folder `klasor` while it lives, for
// tests of a full disk: writes beyond its size fail as on a full disk. Mounting needs the right to (root);
// `hazir()` says whether it is mounted, and a test skips without it.
class KucukDisk {
public:
    KucukDisk(const QString& klasor, long long bayt);
    ~KucukDisk();
    KucukDisk(const KucukDisk&) = delete;
    KucukDisk& operator=(const KucukDisk&) = delete;

    bool hazir() const { return hazir_; }
    // Why it could not be mounted.
    const QString& neden() const { return neden_; }

private:
    QString klasor_;
    bool hazir_ = false;
    QString neden_;
};

} // namespace testsupport
