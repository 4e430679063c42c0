#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <chrono>

namespace testsupport {

// A drag source on an X connection of its own, as a file archive or a picture viewer is: it drags one file
// that does not exist yet to the window under a point, with the XDND protocol, offering it only as a direct
// save ("XdndDirectSave0", suggesting `name`). When the target asks for it, the source writes `contents` to
// the file the target named in the source window's property and answers "S". With `yazamaz` it fails to
// write ("F") and offers the bytes as "application/octet-stream" too, as the protocol lets a source do.
struct XdndBirakma {
    bool hedefVar = false;       // a window taking XDND drags was under the point
    bool kabul = false;          // the target accepted the drag over it (XdndStatus)
    QString yazilan;             // where the source wrote the file, when asked
    QString istenenAdres;        // the address the target named
    bool bitti = false;          // the target said it finished (XdndFinished)
    bool bitisKabul = false;     // ... and took the drop
    bool baytlarVerildi = false; // the target took the bytes instead
    QString hata;                // what went wrong, for the test's message
};

XdndBirakma xdndDogrudanKaydet(const QString& display, QPoint nokta, const QString& ad,
                               const QByteArray& icerik, bool yazamaz = false,
                               std::chrono::milliseconds sure = std::chrono::seconds(20));

} // namespace testsupport
