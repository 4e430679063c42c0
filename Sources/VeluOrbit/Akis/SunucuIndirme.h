#pragma once

#include "Sunucu.h"

#include <QString>
#include <QUrl>
#include <functional>

// Fetching one file from a web address into place, with memory and disk bounded whatever the server
// sends. The body goes, as it arrives and through a small read buffer, into a temporary file in the
// target's own folder (so that the last step is a rename there, whatever file system the system's
// temporary folder is on); only a whole success reply then takes the target's place. A failed fetch
// leaves the target as it was and nothing else behind.
namespace SunucuIndirme {

struct Sinirlar {
    qint64 enCokBayt = 0;  // a longer body is refused rather than filling the disk; the caller sets it
    int bostaMs = 20000;   // the longest wait for data on the open transfer
    int toplamMs = 180000; // the longest the whole transfer may take
};

struct IndirmeSonucu {
    enum class Tur {
        tamam,
        adresGecersiz, // not an http(s) address with a host: nothing is fetched
        ag,            // the transfer failed (also a time limit reached, or cancelled)
        durum,         // the reply was not a success (`kod`: its status, 0 when it was not HTTP)
        cokBuyuk,      // the body is longer than `enCokBayt`
        yazilamadi,    // the folder or the file could not be written
    };
    Tur tur = Tur::tamam;
    int kod = 0;
    QString metin; // the transport's or the file system's description for `ag` and `yazilamadi`
};

// An address a download takes: http or https, with a host.
bool webAdresi(const QUrl& adres);

// Creates the target's folder when needed. Calls `bitince` exactly once, later, on the calling thread.
SunucuIstegi indir(const QUrl& adres, const QString& hedef, const Sinirlar& sinirlar,
                   std::function<void(IndirmeSonucu)> bitince);

} // namespace SunucuIndirme
