/*
 * Picks the user's sentence for a pet service error, or for a captured exception that may hold
 * one. Only the kind and the status code decide it; the error's own metin is not used here.
 */
#include "SunucuHatasi.h"

#include "Temel/Dil.h"
#include "Temel/Metinler.h"

namespace Metin {

QString hata(const SunucuHatasi& hata) {
    switch (hata.tur) {
    case SunucuHatasi::Tur::ag:
        return L(QStringLiteral("Sunucuya ulaşılamadı. İnternet bağlantını kontrol edip yeniden dene."),
                 QStringLiteral("Couldn't reach the server. Check your internet connection and try again."));
    case SunucuHatasi::Tur::durum:
        return sunucuHatasi(hata.kod);
    case SunucuHatasi::Tur::bozukYanit:
        return sunucuHatasi(0);
    case SunucuHatasi::Tur::adresYok:
        return L(QStringLiteral("Sunucu adresi ayarlanmamış. Uygulamayı TAMSEL_API ile aç."),
                 QStringLiteral("No server address is set. Launch the app with TAMSEL_API."));
    }
    return sunucuHatasi(0);
}

QString hata(const std::exception_ptr& hataPtr) {
    // Rethrowing a null exception_ptr is undefined behaviour, so null has to be answered before
    // the try.
    if (!hataPtr) return sunucuHatasi(0);
    try {
        std::rethrow_exception(hataPtr);
    } catch (const SunucuHatasi& h) {
        return hata(h);
    } catch (...) {
    }
    return sunucuHatasi(0);
}

} // namespace Metin
