#pragma once

#include <QString>
#include <exception>

// The pet service client's error. The flow turns it into a user message with Metin::hata and writes
// `gunluk()` into its log lines.
struct SunucuHatasi {
    enum class Tur { ag, durum, bozukYanit, adresYok };

    Tur tur = Tur::adresYok;
    int kod = 0;   // HTTP status for `durum` (0 when the reply was not HTTP)
    QString metin; // transport description, the reply's "error" text, or what was malformed

    static SunucuHatasi ag(QString m) { return {Tur::ag, 0, std::move(m)}; }
    static SunucuHatasi durum(int k, QString m) { return {Tur::durum, k, std::move(m)}; }
    static SunucuHatasi bozukYanit(QString m) { return {Tur::bozukYanit, 0, std::move(m)}; }
    static SunucuHatasi adresYok() { return {Tur::adresYok, 0, {}}; }

    // Turkish diagnostic text for log lines.
    QString gunluk() const {
        switch (tur) {
        case Tur::ag:
            return QStringLiteral("ağ hatası: ") + metin;
        case Tur::durum:
            return QStringLiteral("HTTP %1 ").arg(kod) + metin;
        case Tur::bozukYanit:
            return QStringLiteral("beklenmeyen yanıt: ") + metin;
        case Tur::adresYok:
            return QStringLiteral("sunucu adresi yok");
        }
        return {};
    }

    bool operator==(const SunucuHatasi&) const = default;
};

// The user messages for a failure of pet making, in the current language.
namespace Metin {

QString hata(const SunucuHatasi& hata);
// Any error at all: a SunucuHatasi inside gets its own message, everything else (file errors, a null
// pointer) the service-error sentence with code 0.
QString hata(const std::exception_ptr& hata);

} // namespace Metin
