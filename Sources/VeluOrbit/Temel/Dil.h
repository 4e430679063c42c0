#pragma once

#include <QHash>
#include <QString>
#include <vector>

// The interface language. Every visible text is written where it is used as a Turkish/English pair and
// resolved with L; Spanish, Chinese and Arabic come from the translation tables keyed by the English text.
namespace Dil {

// The current language code, always one of "en", "es", "zh", "tr", "ar". Chosen on first use from
// TAMSEL_LANG (lower-cased), else the stored "dil" default, else "en"; afterwards only sec changes it.
QString kod();

// Makes `kod` the current language and stores it under "dil" (not in the silent onboarding test mode).
// A code that is not exactly one of the five is ignored.
void sec(const QString& kod);

struct Secenek {
    QString kod, ad;
};
// The rows of the onboarding language picker, each language under its own name.
const std::vector<Secenek>& secenekler();

// Tests only: forgets the current code so that the next use chooses it again from the environment and
// the stored default.
void sifirla();

} // namespace Dil

// The translation tables: language code ("es", "zh", "ar") → (English text → translation).
namespace Ceviri {
using Tablo = QHash<QString, QString>;
// Built once, on the first lookup in a language other than Turkish and English.
const QHash<QString, Tablo>& tablo();
} // namespace Ceviri

// The text of a Turkish/English pair in the current language; a text missing from the current
// language's table shows in English.
QString L(const QString& tr, const QString& en);

// The entry of a per-language dictionary for the current language, else its English entry, else "".
QString LD(const QHash<QString, QString>& metinler);
