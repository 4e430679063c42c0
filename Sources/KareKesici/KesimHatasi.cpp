/*
 * Builds an error's full description by joining the fixed prefix for its kind to the text the
 * caller supplied.
 */
#include "KareKesici/KesimHatasi.h"

namespace {

QString onek(KesimHatasi::Tur tur) {
    switch (tur) {
    case KesimHatasi::Tur::klipOkunamadi:
        return QStringLiteral("klip okunamadı: ");
    case KesimHatasi::Tur::hayvanBulunamadi:
        return QStringLiteral("klipte hayvan bulunamadı: ");
    case KesimHatasi::Tur::eksikHareket:
        return QStringLiteral("eksik hareket: ");
    case KesimHatasi::Tur::yazilamadi:
        return QStringLiteral("yazılamadı: ");
    }
    return {};
}

} // namespace

KesimHatasi::KesimHatasi(Tur tur, QString metin, DiskFault disk)
    : tur_(tur), metin_(std::move(metin)), disk_(disk) {
    // Encoded once here because what() is noexcept and returns a pointer that must outlive the
    // call.
    utf8_ = aciklama().toUtf8();
}

QString KesimHatasi::aciklama() const {
    return onek(tur_) + metin_;
}
