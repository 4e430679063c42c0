/*
 * Points a descriptor at a temporary file for the lifetime of the object and reads the text back
 * from there. The constructor keeps a duplicate of the real descriptor, which the destructor puts
 * back before copying the captured text to it. If the temporary file cannot be made, nothing is
 * redirected and satirlar returns an empty list.
 */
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
        // pread leaves the file offset alone. The redirected descriptor shares that offset, so an
        // ordinary read or seek would shift where the next output lands.
        const ssize_t n = pread(fd, tampon, sizeof tampon, konum);
        if (n <= 0) break;
        veri.append(tampon, n);
        konum += n;
    }
    return veri;
}
} // namespace

CiktiYakala::CiktiYakala(int tanimlayici) : hedef_(tanimlayici) {
    // Text still buffered from before the capture belongs to the real descriptor and must leave
    // before the switch.
    std::fflush(stdout);
    std::fflush(stderr);
    char ad[] = "/tmp/tamsel-cikti-XXXXXX";
    dosya_ = mkstemp(ad);
    if (dosya_ < 0) return;
    // The file has no name from here on and vanishes when its last descriptor closes.
    unlink(ad);
    eski_ = dup(hedef_);
    dup2(dosya_, hedef_);
}

CiktiYakala::~CiktiYakala() {
    if (dosya_ < 0) return;
    // Flushed while the descriptor still points at the file, so that buffered text is captured
    // too.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(eski_, hedef_);
    close(eski_);
    const QByteArray veri = hepsiniOku(dosya_);
    close(dosya_);
    for (qsizetype yazilan = 0; yazilan < veri.size();) {
        const ssize_t n = write(hedef_, veri.constData() + yazilan, size_t(veri.size() - yazilan));
        if (n <= 0) break;
        yazilan += n;
    }
}

QStringList CiktiYakala::satirlar() const {
    if (dosya_ < 0) return {};
    std::fflush(stdout);
    std::fflush(stderr);
    // Blank lines are dropped, and an unfinished last line counts as a line.
    return QString::fromUtf8(hepsiniOku(dosya_)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int CiktiYakala::say(const QString& satir) const {
    return int(satirlar().count(satir));
}

} // namespace testsupport
