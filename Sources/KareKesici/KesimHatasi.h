#pragma once

#include "Platform/system/DiskWrite.h"

#include <QByteArray>
#include <QString>
#include <exception>

// The frame cutter's one error type. Each case carries a Turkish text; the description puts a fixed prefix
// before it. Thrown as a C++ exception by every cutter operation.
class KesimHatasi : public std::exception {
public:
    enum class Tur { klipOkunamadi, hayvanBulunamadi, eksikHareket, yazilamadi };

    using DiskFault = platform::DiskFault;

    KesimHatasi(Tur tur, QString metin, DiskFault disk = DiskFault::none);

    static KesimHatasi klipOkunamadi(QString metin) { return {Tur::klipOkunamadi, std::move(metin)}; }
    static KesimHatasi hayvanBulunamadi(QString metin) { return {Tur::hayvanBulunamadi, std::move(metin)}; }
    static KesimHatasi eksikHareket(QString metin) { return {Tur::eksikHareket, std::move(metin)}; }
    // Something was not written; `disk` says whether the disk refused it, and whether it was full.
    static KesimHatasi yazilamadi(QString metin, DiskFault disk = DiskFault::none) {
        return {Tur::yazilamadi, std::move(metin), disk};
    }

    Tur tur() const { return tur_; }
    // The disk's part in a write that failed: none for every other failure.
    DiskFault disk() const { return disk_; }
    // The case's own text, without the prefix.
    const QString& metin() const { return metin_; }
    // Prefix + text, e.g. "klip okunamadı: walk.mp4 (video izi yok)".
    QString aciklama() const;
    // The description as UTF-8.
    const char* what() const noexcept override { return utf8_.constData(); }

    bool operator==(const KesimHatasi& o) const { return tur_ == o.tur_ && metin_ == o.metin_; }

private:
    Tur tur_;
    QString metin_;
    DiskFault disk_;
    QByteArray utf8_;
};
