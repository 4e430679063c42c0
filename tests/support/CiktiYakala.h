#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

// Captures the process's standard output (where the log lines go), or another of its descriptors such as
// standard error, while it lives; on destruction the captured text is written to the real descriptor too,
// so nothing a test prints is lost.
class CiktiYakala {
public:
    explicit CiktiYakala(int tanimlayici = 1);
    ~CiktiYakala();
    CiktiYakala(const CiktiYakala&) = delete;
    CiktiYakala& operator=(const CiktiYakala&) = delete;

    // The lines written so far.
    QStringList satirlar() const;
    // How many lines so far equal `satir`.
    int say(const QString& satir) const;

private:
    int hedef_ = 1;
    int eski_ = -1;
    int dosya_ = -1;
};

} // namespace testsupport
