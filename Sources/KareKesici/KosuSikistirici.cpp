#include "KareKesici/KosuSikistirici.h"

#include <algorithm>
#include <zlib.h>

namespace {

constexpr int uzunlukSembolu = 257; // the first length symbol; 256 ends a block
constexpr int blokSonu = 256;
constexpr int enUzunKosu = 258;

// The length symbols' first lengths and extra bits (RFC 1951, 3.2.5).
constexpr std::array<std::uint16_t, 29> uzunlukTabani = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                         15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                         67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> uzunlukEkBiti = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// The length symbol (0 … 28, counted from 257) of each run length 3 … 258.
constexpr std::array<std::uint8_t, enUzunKosu + 1> uzunlukKodlari = [] {
    std::array<std::uint8_t, enUzunKosu + 1> a{};
    for (int k = 0; k < 29; ++k)
        for (int n = uzunlukTabani[std::size_t(k)];
             n <= enUzunKosu && (k == 28 || n < uzunlukTabani[std::size_t(k) + 1]); ++n)
            a[std::size_t(n)] = std::uint8_t(k);
    return a;
}();

// The order in which the code length code's lengths are sent.
constexpr std::array<std::uint8_t, 19> uzunlukSirasi = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                        11, 4,  12, 3, 13, 2, 14, 1, 15};

// Huffman code lengths of at most `enFazla` bits for symbols counted `sayi[0 … n − 1]` (0 for an unused
// symbol, which gets no code). Fewer than two used symbols still get a complete code of two one-bit codes,
// the only form every inflater accepts. Deterministic: ties go by symbol number.
void huffmanBoylari(const std::uint32_t* sayi, int n, int enFazla, std::uint8_t* boy) {
    std::fill(boy, boy + n, std::uint8_t(0));
    std::vector<int> yapraklar;
    for (int s = 0; s < n; ++s)
        if (sayi[s]) yapraklar.push_back(s);
    if (yapraklar.size() < 2) {
        const int ilk = yapraklar.empty() ? 0 : yapraklar[0];
        boy[ilk] = 1;
        boy[ilk == 0 ? 1 : 0] = 1;
        return;
    }
    std::stable_sort(yapraklar.begin(), yapraklar.end(), [&](int a, int b) { return sayi[a] < sayi[b]; });

    // Two queues: the sorted leaves, and the inner nodes, which are made in order of weight.
    const int m = int(yapraklar.size());
    std::vector<std::uint64_t> agirlik(std::size_t(2 * m - 1));
    std::vector<int> ust(std::size_t(2 * m - 1), -1);
    for (int i = 0; i < m; ++i)
        agirlik[std::size_t(i)] = sayi[yapraklar[std::size_t(i)]];
    int yaprak = 0, ic = m;
    const auto enHafif = [&](int yeni) {
        if (yaprak < m && (ic >= yeni || agirlik[std::size_t(yaprak)] <= agirlik[std::size_t(ic)]))
            return yaprak++;
        return ic++;
    };
    for (int yeni = m; yeni < 2 * m - 1; ++yeni) {
        const int a = enHafif(yeni), b = enHafif(yeni);
        agirlik[std::size_t(yeni)] = agirlik[std::size_t(a)] + agirlik[std::size_t(b)];
        ust[std::size_t(a)] = ust[std::size_t(b)] = yeni;
    }
    std::vector<int> derinlik(std::size_t(2 * m - 1), 0);
    std::vector<int> boySayisi(std::size_t(enFazla) + 1, 0);
    for (int i = 2 * m - 3; i >= 0; --i) {
        derinlik[std::size_t(i)] = derinlik[std::size_t(ust[std::size_t(i)])] + 1;
        if (i < m) ++boySayisi[std::size_t(std::min(derinlik[std::size_t(i)], enFazla))];
    }

    // Codes cut to enFazla bits overfill the code space; each step moves one code to the longest length
    // and splits a shorter one into two one bit longer, freeing one slot of the longest length.
    std::uint64_t doluluk = 0;
    for (int l = 1; l <= enFazla; ++l)
        doluluk += std::uint64_t(boySayisi[std::size_t(l)]) << (enFazla - l);
    for (; doluluk > (std::uint64_t(1) << enFazla); --doluluk) {
        --boySayisi[std::size_t(enFazla)];
        for (int l = enFazla - 1; l > 0; --l)
            if (boySayisi[std::size_t(l)]) {
                --boySayisi[std::size_t(l)];
                boySayisi[std::size_t(l) + 1] += 2;
                break;
            }
    }
    // The most frequent symbols take the shortest codes.
    int i = m - 1;
    for (int l = 1; l <= enFazla; ++l)
        for (int k = 0; k < boySayisi[std::size_t(l)]; ++k)
            boy[yapraklar[std::size_t(i--)]] = std::uint8_t(l);
}

// The canonical codes of lengths boy[0 … n − 1], bit-reversed, since deflate sends Huffman codes from
// their first bit.
void kanonikKodlar(const std::uint8_t* boy, int n, std::uint16_t* kod) {
    std::array<int, 16> sayi{}, sonraki{};
    for (int s = 0; s < n; ++s)
        ++sayi[boy[s]];
    sayi[0] = 0;
    for (int l = 1, k = 0; l < 16; ++l)
        sonraki[std::size_t(l)] = k = (k + sayi[std::size_t(l) - 1]) << 1;
    for (int s = 0; s < n; ++s) {
        const int l = boy[s];
        if (!l) continue;
        unsigned c = unsigned(sonraki[std::size_t(l)]++), ters = 0;
        for (int b = 0; b < l; ++b, c >>= 1)
            ters = (ters << 1) | (c & 1);
        kod[s] = std::uint16_t(ters);
    }
}

// The fixed code of literal and length symbols (RFC 1951, 3.2.6).
constexpr std::array<std::uint8_t, 288> sabitBoylar = [] {
    std::array<std::uint8_t, 288> a{};
    for (int s = 0; s < 288; ++s)
        a[std::size_t(s)] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    return a;
}();

// The code length alphabet's symbols for a list of code lengths: repeats of the previous length (16),
// short (17) and long (18) runs of zeros, each symbol with its extra bits.
struct UzunlukSembolu {
    std::uint8_t sembol, ek;
};

std::vector<UzunlukSembolu> uzunlukSembolleri(const std::uint8_t* boy, int n) {
    std::vector<UzunlukSembolu> s;
    for (int i = 0; i < n;) {
        const int l = boy[i];
        int kosu = 1;
        while (i + kosu < n && boy[i + kosu] == l)
            ++kosu;
        i += kosu;
        if (l == 0) {
            while (kosu > 0) {
                const int k = kosu >= 11 ? std::min(kosu, 138) : kosu >= 3 ? kosu : 1;
                if (k >= 11)
                    s.push_back({18, std::uint8_t(k - 11)});
                else if (k >= 3)
                    s.push_back({17, std::uint8_t(k - 3)});
                else
                    s.push_back({0, 0});
                kosu -= k;
            }
        } else {
            s.push_back({std::uint8_t(l), 0});
            for (--kosu; kosu > 0;) {
                const int k = kosu >= 3 ? std::min(kosu, 6) : 1;
                s.push_back(k >= 3 ? UzunlukSembolu{16, std::uint8_t(k - 3)}
                                   : UzunlukSembolu{std::uint8_t(l), 0});
                kosu -= k;
            }
        }
    }
    return s;
}

constexpr int ekBitleri(int sembol) {
    return sembol == 16 ? 2 : sembol == 17 ? 3 : sembol == 18 ? 7 : 0;
}

} // namespace

void KosuSikistirici::baslat() {
    jetonlar_.clear();
    jetonlar_.reserve(blokBoyu);
    harfSayisi_.fill(0);
    kosuSayisi_ = 0;
    onceki_ = -1;
    bekleyen_ = 0;
    adlerA_ = 1, adlerB_ = 0;
    cikti_.clear();
    // CMF: deflate with a 32 KB window; FLG: the fastest level's mark, and the check making CMF·256 + FLG
    // a multiple of 31.
    cikti_.push_back(0x78);
    cikti_.push_back(0x01);
    bitBiriktirici_ = 0;
    bitSayisi_ = 0;
}

void KosuSikistirici::veri(const std::uint8_t* p, std::size_t n) {
    const uLong adler = adler32(uLong(adlerB_) << 16 | adlerA_, p, uInt(n));
    adlerA_ = std::uint32_t(adler & 0xFFFF), adlerB_ = std::uint32_t(adler >> 16);
    for (std::size_t i = 0; i < n;) {
        if (int(p[i]) == onceki_) {
            std::size_t j = i + 1;
            while (j < n && p[j] == p[i])
                ++j;
            bekleyen_ += j - i;
            i = j;
            continue;
        }
        kosuyuBosalt();
        harf(p[i]);
        onceki_ = p[i++];
    }
}

void KosuSikistirici::sifir(std::size_t n) {
    if (!n) return;
    constexpr std::uint32_t mod = 65521;
    adlerB_ = std::uint32_t((adlerB_ + std::uint64_t(n % mod) * adlerA_) % mod);
    if (onceki_ != 0) {
        kosuyuBosalt();
        harf(0);
        onceki_ = 0;
        --n;
    }
    bekleyen_ += n;
}

inline void KosuSikistirici::harf(std::uint8_t b) {
    jetonlar_.push_back(b);
    ++harfSayisi_[b];
    if (jetonlar_.size() == blokBoyu) blokYaz(false);
}

void KosuSikistirici::kosuyuBosalt() {
    const auto kosu = [&](std::uint32_t n) {
        jetonlar_.push_back(kosuBiti | n);
        ++harfSayisi_[std::size_t(uzunlukSembolu + uzunlukKodlari[n])];
        ++kosuSayisi_;
        if (jetonlar_.size() == blokBoyu) blokYaz(false);
    };
    for (; bekleyen_ >= enUzunKosu; bekleyen_ -= enUzunKosu)
        kosu(enUzunKosu);
    if (bekleyen_ >= 3)
        kosu(std::uint32_t(bekleyen_));
    else
        for (; bekleyen_ > 0; --bekleyen_)
            harf(std::uint8_t(onceki_));
    bekleyen_ = 0;
}

inline void KosuSikistirici::bitYaz(std::uint32_t bitler, int n) {
    bitBiriktirici_ |= std::uint64_t(bitler) << bitSayisi_;
    bitSayisi_ += n;
    if (bitSayisi_ >= 32) {
        for (int k = 0; k < 4; ++k)
            cikti_.push_back(std::uint8_t(bitBiriktirici_ >> (8 * k)));
        bitBiriktirici_ >>= 32;
        bitSayisi_ -= 32;
    }
}

void KosuSikistirici::blokYaz(bool son) {
    harfSayisi_[blokSonu] = 1;
    // Every run copies the byte before: one distance, 1, whose symbol is 0. The dynamic code gives symbols 0
    // and 1 one bit each (a code of one used symbol still has two); symbol 0's code is 0 under the dynamic
    // and the fixed code alike, one bit or five.
    constexpr std::array<std::uint8_t, 2> mesafeBoyu = {1, 1};
    constexpr int sabitMesafeBoyu = 5;

    std::array<std::uint8_t, 286> harfBoyu{};
    huffmanBoylari(harfSayisi_.data(), 286, 15, harfBoyu.data());
    int harfAdedi = 286;
    while (harfAdedi > 257 && !harfBoyu[std::size_t(harfAdedi) - 1])
        --harfAdedi;
    const int mesafeAdedi = 2;
    std::array<std::uint8_t, 286 + 2> boylar{};
    std::copy_n(harfBoyu.begin(), harfAdedi, boylar.begin());
    std::copy_n(mesafeBoyu.begin(), mesafeAdedi, boylar.begin() + harfAdedi);
    const std::vector<UzunlukSembolu> semboller = uzunlukSembolleri(boylar.data(), harfAdedi + mesafeAdedi);
    std::array<std::uint32_t, 19> sembolSayisi{};
    for (const auto& s : semboller)
        ++sembolSayisi[s.sembol];
    std::array<std::uint8_t, 19> sembolBoyu{};
    huffmanBoylari(sembolSayisi.data(), 19, 7, sembolBoyu.data());
    int sembolAdedi = 19;
    while (sembolAdedi > 4 && !sembolBoyu[uzunlukSirasi[std::size_t(sembolAdedi) - 1]])
        --sembolAdedi;

    // The bits of the block under the dynamic code and under the fixed one (less the extra bits, the same
    // in both); the smaller is written.
    std::uint64_t dinamik = 5 + 5 + 4 + 3 * std::uint64_t(sembolAdedi), sabit = 0;
    for (const auto& s : semboller)
        dinamik += sembolBoyu[s.sembol] + ekBitleri(s.sembol);
    for (std::size_t s = 0; s < 286; ++s) {
        dinamik += std::uint64_t(harfSayisi_[s]) * harfBoyu[s];
        sabit += std::uint64_t(harfSayisi_[s]) * sabitBoylar[s];
    }
    dinamik += std::uint64_t(kosuSayisi_) * mesafeBoyu[0];
    sabit += std::uint64_t(kosuSayisi_) * sabitMesafeBoyu;
    const bool dinamikMi = dinamik < sabit;

    std::array<std::uint16_t, 288> harfKodu{};
    const std::uint8_t* hb = harfBoyu.data();
    const int mesafeKoduBoyu = dinamikMi ? mesafeBoyu[0] : sabitMesafeBoyu;
    bitYaz(son ? 1 : 0, 1);
    if (dinamikMi) {
        bitYaz(2, 2);
        kanonikKodlar(harfBoyu.data(), 286, harfKodu.data());
        std::array<std::uint16_t, 19> sembolKodu{};
        kanonikKodlar(sembolBoyu.data(), 19, sembolKodu.data());
        bitYaz(std::uint32_t(harfAdedi - 257), 5);
        bitYaz(std::uint32_t(mesafeAdedi - 1), 5);
        bitYaz(std::uint32_t(sembolAdedi - 4), 4);
        for (int k = 0; k < sembolAdedi; ++k)
            bitYaz(sembolBoyu[uzunlukSirasi[std::size_t(k)]], 3);
        for (const auto& s : semboller) {
            bitYaz(sembolKodu[s.sembol], sembolBoyu[s.sembol]);
            if (const int e = ekBitleri(s.sembol)) bitYaz(s.ek, e);
        }
    } else {
        bitYaz(1, 2);
        kanonikKodlar(sabitBoylar.data(), 288, harfKodu.data());
        hb = sabitBoylar.data();
    }
    for (const std::uint32_t j : jetonlar_) {
        if (j & kosuBiti) {
            const std::uint32_t n = j & 0xFFFF;
            const int k = uzunlukKodlari[n];
            const int s = uzunlukSembolu + k;
            bitYaz(harfKodu[std::size_t(s)], hb[s]);
            if (uzunlukEkBiti[std::size_t(k)])
                bitYaz(n - uzunlukTabani[std::size_t(k)], uzunlukEkBiti[std::size_t(k)]);
            bitYaz(0, mesafeKoduBoyu);
        } else {
            bitYaz(harfKodu[j], hb[j]);
        }
    }
    bitYaz(harfKodu[blokSonu], hb[blokSonu]);

    jetonlar_.clear();
    harfSayisi_.fill(0);
    kosuSayisi_ = 0;
}

const std::vector<std::uint8_t>& KosuSikistirici::bitir() {
    kosuyuBosalt();
    blokYaz(true);
    // The last bits, padded to a whole byte; then the Adler-32 of the data, most significant byte first.
    while (bitSayisi_ > 0) {
        cikti_.push_back(std::uint8_t(bitBiriktirici_));
        bitBiriktirici_ >>= 8;
        bitSayisi_ -= 8;
    }
    bitSayisi_ = 0;
    bitBiriktirici_ = 0;
    const std::uint32_t adler = adlerB_ << 16 | adlerA_;
    for (int k = 3; k >= 0; --k)
        cikti_.push_back(std::uint8_t(adler >> (8 * k)));
    return cikti_;
}
