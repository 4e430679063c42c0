#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// Fetches a photo that a web browser dropped as an address only. Only http and https, and only redirects
// that stay on them and never go from https down to http; at most `enCokBayt` bytes and `toplamSureMs` in
// all; the bytes are kept, as a file in the given folder, only when they decode as a picture. Main thread
// only.
class FotografIndirici : public QObject {
public:
    explicit FotografIndirici(QObject* parent = nullptr);

    qint64 enCokBayt = 40LL * 1024 * 1024; // larger than any phone photo
    int toplamSureMs = 30000;              // well inside the drop folder's minute
    int bostaSureMs = 15000;               // the longest wait for the next data

    // Downloads `adres` into `klasor`; `bitti` gets the kept file, or nothing when the address, the
    // transfer or the picture was refused. Called once, on the main thread, unless this object goes first.
    void indir(const QUrl& adres, const QString& klasor, std::function<void(std::optional<QString>)> bitti);

    // A file name for the download, from the address's last path component, with only safe characters.
    static QString dosyaAdi(const QUrl& adres);
};
