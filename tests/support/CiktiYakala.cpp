#include "support/CiktiYakala.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace testsupport {

namespace {
QByteArray hepsiniOku(int fd) {
    QByteArray veri;
    char tampon[4096];
    off_t konum = 0;
    for (;;) {
        const ssize_t n = pread(fd, tampon, sizeof tampon, konum);
        if (n <= 0) break;
        veri.append(tampon, n);
        konum += n;
    }
    return veri;
}
} // namespace

CiktiYakala::CiktiYakala() {
    std::fflush(stdout);
    char ad[] = "/tmp/tamsel-cikti-XXXXXX";
    dosya_ = mkstemp(ad);
    if (dosya_ < 0) return;
    unlink(ad);
    eski_ = dup(STDOUT_FILENO);
    dup2(dosya_, STDOUT_FILENO);
}

CiktiYakala::~CiktiYakala() {
    if (dosya_ < 0) return;
    std::fflush(stdout);
    dup2(eski_, STDOUT_FILENO);
    close(eski_);
    const QByteArray veri = hepsiniOku(dosya_);
    close(dosya_);
    std::fwrite(veri.constData(), 1, size_t(veri.size()), stdout);
    std::fflush(stdout);
}

QStringList CiktiYakala::satirlar() const {
    if (dosya_ < 0) return {};
    std::fflush(stdout);
    return QString::fromUtf8(hepsiniOku(dosya_)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int CiktiYakala::say(const QString& satir) const {
    return int(satirlar().count(satir));
}

} // namespace testsupport
