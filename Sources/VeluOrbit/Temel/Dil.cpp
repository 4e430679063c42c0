/*
 * Keeps the interface language as an index into a table of five codes and picks texts by it. L and
 * LD ask Dil::kod, which goes through seciliSira: the first call settles the index from the
 * environment or the stored default, and later calls just read the atomic. sec and sifirla replace
 * the same index under the mutex that guards that first choice, so a sec can't be overwritten by a
 * first choice still running.
 */
#include "Dil.h"

#include "Platform/system/Environment.h"
#include "Platform/system/UserDefaults.h"

#include <array>
#include <atomic>
#include <mutex>

namespace Dil {

namespace {

// kEn is the index of "en" in this array and kodMetni keeps the same order, so a reordering has to
// change kEn too.
constexpr std::array<const char*, 5> kKodlar = {"en", "es", "zh", "tr", "ar"};
constexpr int kEn = 0;
constexpr int kBelirsiz = -1;

// The code is kept as its index so that reads on the hot path (every L) are one atomic load.
std::atomic<int> gSecili{kBelirsiz};
std::mutex gIlkSecim;

const QString& kodMetni(int i) {
    static const std::array<QString, 5> metinler = [] {
        std::array<QString, 5> a;
        for (size_t j = 0; j < kKodlar.size(); ++j)
            a[j] = QString::fromLatin1(kKodlar[j]);
        return a;
    }();
    // The index must be a real one: kBelirsiz (-1) would turn into a huge size_t.
    return metinler[static_cast<size_t>(i)];
}

int siraNo(const QString& kod) {
    for (size_t i = 0; i < kKodlar.size(); ++i) {
        if (kod == QLatin1String(kKodlar[i])) return static_cast<int>(i);
    }
    return kBelirsiz;
}

int baslangicKodu() {
    if (auto env = platform::envNonEmpty("TAMSEL_LANG")) {
        const int i = siraNo(env->toLower());
        // An unknown code in the environment doesn't force English; the stored default is still
        // tried.
        if (i != kBelirsiz) return i;
    }
    const QVariant kayitli = platform::userDefaults().value(QStringLiteral("dil"));
    if (kayitli.typeId() == QMetaType::QString) {
        const int i = siraNo(kayitli.toString());
        if (i != kBelirsiz) return i;
    }
    return kEn;
}

int seciliSira() {
    int i = gSecili.load(std::memory_order_acquire);
    if (i != kBelirsiz) return i;
    std::lock_guard lock(gIlkSecim);
    // Another thread may have made the choice, or sec may have stored a code, while this one
    // waited for the lock.
    i = gSecili.load(std::memory_order_acquire);
    if (i == kBelirsiz) {
        i = baslangicKodu();
        gSecili.store(i, std::memory_order_release);
    }
    return i;
}

} // namespace

QString kod() {
    return kodMetni(seciliSira());
}

void sec(const QString& yeni) {
    const int i = siraNo(yeni);
    if (i == kBelirsiz) return;
    {
        std::lock_guard lock(gIlkSecim);
        gSecili.store(i, std::memory_order_release);
    }
    // In this mode the new language holds for the running process but isn't written to the
    // defaults.
    if (platform::envValue("VELU_GIRIS_TEST") == QStringLiteral("sessiz")) return;
    QSettings& ayarlar = platform::userDefaults();
    ayarlar.setValue(QStringLiteral("dil"), kodMetni(i));
    // The defaults object lives for the whole process; write now so the choice survives a crash or kill.
    ayarlar.sync();
}

const std::vector<Secenek>& secenekler() {
    static const std::vector<Secenek> satirlar = {
        {QStringLiteral("en"), QStringLiteral("English")}, {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("zh"), QStringLiteral("中文")},    {QStringLiteral("tr"), QStringLiteral("Türkçe")},
        {QStringLiteral("ar"), QStringLiteral("العربية")},
    };
    return satirlar;
}

void sifirla() {
    std::lock_guard lock(gIlkSecim);
    gSecili.store(kBelirsiz, std::memory_order_release);
}

} // namespace Dil

QString L(const QString& tr, const QString& en) {
    const QString k = Dil::kod();
    if (k == QLatin1String("tr")) return tr;
    if (k == QLatin1String("en")) return en;
    const auto& tablolar = Ceviri::tablo();
    const auto tablo = tablolar.constFind(k);
    if (tablo == tablolar.constEnd()) return en;
    // The English text is the key, so rewording it without changing the tables makes this fall
    // back to English.
    const auto ceviri = tablo->constFind(en);
    return ceviri == tablo->constEnd() ? en : *ceviri;
}

QString LD(const QHash<QString, QString>& metinler) {
    auto it = metinler.constFind(Dil::kod());
    if (it != metinler.constEnd()) return *it;
    it = metinler.constFind(QStringLiteral("en"));
    return it != metinler.constEnd() ? *it : QString();
}
