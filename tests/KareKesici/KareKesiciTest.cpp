// Whole cuts of synthetic clip sets: layout, manifest, geometry, pixels, errors and determinism.

#include "KareKesici/KareKesici.h"

#include "KareKesici/Analiz.h"
#include "KareKesici/Havuz.h"
#include "KareKesici/KareSeti.h"
#include "KareKesici/KesimHatasi.h"
#include "KareKesici/Kurallar.h"
#include "KareKesici/Planlama.h"
#include "support/KucukDisk.h"
#include "support/SentetikKlip.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sys/resource.h>

namespace {

const QStringList planAdlari{"walk", "run", "idle", "sit", "sleep", "happy", "held", "turn", "jump", "fall"};

sentetik::Ayar temelAyar() {
    sentetik::Ayar a;
    a.w = 320, a.h = 240, a.fps = 30, a.kare = 60;
    return a;
}

// The nine synthetic clips, written once for the whole test program.
struct Klipler {
    QTemporaryDir dir;
    QMap<QString, QString> yollar;
    Klipler() {
        for (const auto& [ad, yol] : sentetik::hepsiniYaz(dir.path(), temelAyar()))
            yollar.insert(ad, yol);
    }
};
const Klipler& klipler() {
    static Klipler k;
    return k;
}

struct Kesim {
    QTemporaryDir dir;
    QString cikti;
    KesimRaporu rapor;
    std::vector<std::pair<double, QString>> ilerleme;
};

// One cut per thread count, kept for the tests that compare them.
const Kesim& kes(int isci) {
    static std::map<int, std::unique_ptr<Kesim>> kesimler;
    auto& k = kesimler[isci];
    if (!k) {
        k = std::make_unique<Kesim>();
        k->cikti = k->dir.filePath("kareler.yeni");
        std::mutex m;
        auto yollar = klipler().yollar;
        yollar.insert("fall", "/yok/fall.mp4"); // not a motion the cutter takes: ignored
        k->rapor = KareKesici::setKes(
            yollar, k->cikti,
            [&](double x, const QString& h) {
                const std::lock_guard l(m);
                k->ilerleme.emplace_back(x, h);
            },
            isci);
    }
    return *k;
}

QStringList pngler(const QString& klasor) {
    return QDir(klasor).entryList({"*.png"}, QDir::Files, QDir::Name);
}

// Row and column bounds of the pixels with alpha above a threshold.
struct Sinir {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    bool bos() const { return x1 < 0; }
    void ekle(const Sinir& o) {
        if (o.bos()) return;
        x0 = std::min(x0, o.x0), y0 = std::min(y0, o.y0), x1 = std::max(x1, o.x1), y1 = std::max(y1, o.y1);
    }
};
Sinir sinir(const QImage& im, int esik = 40) {
    Sinir s;
    for (int y = 0; y < im.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(im.constScanLine(y));
        for (int x = 0; x < im.width(); ++x)
            if (qAlpha(p[x]) > esik) s.ekle({x, y, x, y});
    }
    return s;
}

QByteArray oku(const QString& yol) {
    QFile f(yol);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QMap<QString, QByteArray> ozetler(const QString& kok) {
    QMap<QString, QByteArray> m;
    QDirIterator it(kok, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString yol = it.next();
        m.insert(QDir(kok).relativeFilePath(yol),
                 QCryptographicHash::hash(oku(yol), QCryptographicHash::Sha256));
    }
    return m;
}

KesimHatasi hataAl(const QMap<QString, QString>& yollar, const QString& cikti) {
    try {
        KareKesici::setKes(yollar, cikti);
    } catch (const KesimHatasi& e) {
        return e;
    }
    ADD_FAILURE() << "kesim başarılı oldu";
    return KesimHatasi::yazilamadi({});
}

// A field of /proc/self/status in kilobytes ("VmRSS:" resident now, "VmHWM:" its peak), 0 when unknown.
long durumKB(const char* alan) {
    QFile durum("/proc/self/status");
    if (durum.open(QIODevice::ReadOnly))
        for (const QByteArray& satir : durum.readAll().split('\n'))
            if (satir.startsWith(alan))
                return satir.mid(int(std::strlen(alan))).trimmed().split(' ').first().toLong();
    return 0;
}

// Starts the peak resident memory afresh from what is resident now.
bool tepeyiSifirla() {
    QFile f("/proc/self/clear_refs");
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Luma rows and columns [y0, y1) x [x0, x1) of a 64 x 48 frame.
struct Alan {
    int x0, y0, x1, y1;
};

// A raw 4:2:0 clip of 64 x 48: key green everywhere, with a grey block (the "animal", by default a square
// well inside the frame) in the frames `hayvanli` says.
void yesilKlip(
    const QString& yol, int kare, const std::function<bool(int)>& hayvanli,
    const std::function<Alan(int)>& hayvan = [](int) {
        return Alan{16, 8, 48, 40};
    }) {
    sentetik::hamYaz(yol, 64, 48, kare, 24, [&](int i, sentetik::Resim& r) {
        std::fill(r.y.begin(), r.y.end(), 145);
        std::fill(r.cb.begin(), r.cb.end(), 47);
        std::fill(r.cr.begin(), r.cr.end(), 26);
        if (!hayvanli(i)) return;
        const Alan a = hayvan(i);
        for (int y = a.y0; y < a.y1; ++y)
            for (int c = a.x0; c < a.x1; ++c) {
                r.y[size_t(y * 64 + c)] = 120;
                r.cb[size_t((y / 2) * 32 + c / 2)] = 128;
                r.cr[size_t((y / 2) * 32 + c / 2)] = 128;
            }
    });
}

} // namespace

TEST(KareKesici, TamSetKlasorlerVeManifest) {
    const Kesim& k = kes(4);
    const KesimRaporu& r = k.rapor;

    // Every plan folder, with as many frames as its range holds, numbered from 000 without gaps.
    for (const QString& ad : planAdlari) {
        ASSERT_TRUE(r.araliklar.contains(ad)) << ad.toStdString();
        const int planli = int(r.araliklar[ad].kareler().size());
        const QStringList dosyalar = pngler(QDir(k.cikti).filePath(ad));
        EXPECT_EQ(dosyalar.size(), planli) << ad.toStdString();
        EXPECT_EQ(r.kareSayilari.value(ad), planli) << ad.toStdString();
        for (int j = 0; j < dosyalar.size(); ++j)
            EXPECT_EQ(dosyalar[j], KareSeti::kareDosyaAdi(j));
    }
    EXPECT_EQ(r.kareSayilari.value("fall"), 1);
    EXPECT_EQ(r.kareSayilari.size(), planAdlari.size());

    // The manifest on disk is the report's, with exactly these keys in this order.
    const QByteArray metin = oku(QDir(k.cikti).filePath("velu.json"));
    const QJsonObject m = QJsonDocument::fromJson(metin).object();
    EXPECT_EQ(m, QJsonObject::fromVariantMap(r.manifest));
    EXPECT_EQ(metin, KareSeti::manifestMetni(r.manifest));
    EXPECT_EQ(m.keys(), (QStringList{"happy", "held", "hover", "idle", "run", "runSpeed", "sit", "sleep",
                                     "turn", "walk", "walkSpeed"}));
    EXPECT_EQ(m["hover"].toArray(), (QJsonArray{72, 42, 40}));

    // The loops and speeds follow from what was painted.
    const auto ayar = [](sentetik::Hareket h) {
        auto a = temelAyar();
        a.hareket = h;
        return sentetik::tamamla(a);
    };
    const sentetik::Gercek yurume = sentetik::gercek(ayar(sentetik::Hareket::walk));
    const sentetik::Gercek kosu = sentetik::gercek(ayar(sentetik::Hareket::run));
    EXPECT_EQ(r.araliklar["walk"].uzunluk() + 1, yurume.donem);
    EXPECT_DOUBLE_EQ(m["walk"]["loop"].toDouble(), KareSeti::yuvarla(yurume.donem / 30.0, 3));
    EXPECT_EQ(r.araliklar["run"].uzunluk() + 1, kosu.donem);
    EXPECT_DOUBLE_EQ(m["run"]["loop"].toDouble(), KareSeti::yuvarla(kosu.donem / 30.0 / 1.25, 2));
    const double S = r.olcek;
    ASSERT_TRUE(r.olculenYurumeHizi.has_value());
    // Exactly what the ground-speed rule measures on the walk clip around the cycle…
    const KlipAnalizi yurumeAnalizi = Analiz::olc(klipler().yollar["walk"]);
    const auto& wa = r.araliklar["walk"];
    const int L = wa.uzunluk() + 1;
    const auto hiz =
        Kurallar::zeminHizi(yurumeAnalizi, wa.ilk - L / 2, wa.son + L / 2, 0.05 * yurumeAnalizi.hw);
    ASSERT_TRUE(hiz.has_value());
    EXPECT_DOUBLE_EQ(*r.olculenYurumeHizi, 30 * hiz->kareBasinaPiksel * S * 0.5);
    // …and the painted speed of the planted feet (the clips are lossless, so the rule's own tolerance holds).
    const double V = 30 * yurume.zeminHizi * S * 0.5;
    EXPECT_NEAR(*r.olculenYurumeHizi, V, 0.05 * V);
    EXPECT_DOUBLE_EQ(m["walkSpeed"].toDouble(), KareSeti::yuvarla(*r.olculenYurumeHizi, 1));
    ASSERT_TRUE(r.olculenKosmaHizi.has_value());
    const double b = 30 * kosu.zeminHizi * S * 0.5;
    EXPECT_NEAR(*r.olculenKosmaHizi, b, 0.05 * b);
    EXPECT_DOUBLE_EQ(m["runSpeed"].toDouble(),
                     KareSeti::yuvarla(std::min(200.0, 1.25 * *r.olculenKosmaHizi)));
    for (const char* poz : {"idle", "sit", "sleep", "held", "happy"})
        EXPECT_TRUE(m[poz]["pingpong"].toBool()) << poz;
    EXPECT_GE(m["idle"]["loop"].toDouble(), 5);
    EXPECT_LE(m["idle"]["loop"].toDouble(), 6);
    EXPECT_DOUBLE_EQ(m["turn"]["loop"].toDouble(), 0.8);
    EXPECT_DOUBLE_EQ(m["happy"]["loop"].toDouble(), 2.5);

    // Nothing was missing; the planning explained itself.
    for (const QString& u : r.uyarilar)
        EXPECT_FALSE(u.contains("klip yok")) << u.toStdString();
    EXPECT_TRUE(r.notlar.first().startsWith("walk: kareler ")) << r.notlar.first().toStdString();
    EXPECT_GT(r.sure, 0);
}

TEST(KareKesici, IlerlemeDegerleri) {
    const Kesim& k = kes(4);
    const auto& il = k.ilerleme;
    ASSERT_FALSE(il.empty());
    EXPECT_EQ(il.back(), (std::pair<double, QString>{1.0, QString()}));
    int toplam = 0;
    for (int n : k.rapor.kareSayilari)
        toplam += n;
    // Nine analyses, then one report per PNG, then the final 1.
    ASSERT_EQ(int(il.size()), 9 + toplam + 1);
    std::vector<double> analiz, yazim;
    QStringList analizAdlari;
    for (size_t i = 0; i < il.size() - 1; ++i) {
        if (i < 9) {
            analiz.push_back(il[i].first);
            analizAdlari << il[i].second;
        } else {
            yazim.push_back(il[i].first);
            EXPECT_TRUE(KareKesici::hareketler.contains(il[i].second)) << il[i].second.toStdString();
            EXPECT_NE(il[i].second, "fall");
        }
    }
    std::sort(analiz.begin(), analiz.end());
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(analiz[size_t(i)], (i + 1) * 0.3 / 9, 1e-12);
    analizAdlari.sort();
    QStringList hepsi = KareKesici::hareketler;
    hepsi.sort();
    EXPECT_EQ(analizAdlari, hepsi);
    // The manifest counts as one more piece of writing: the last PNG still leaves room for it.
    std::sort(yazim.begin(), yazim.end());
    for (int i = 0; i < toplam; ++i)
        EXPECT_NEAR(yazim[size_t(i)], 0.3 + 0.7 * (i + 1) / (toplam + 1), 1e-12);
}

TEST(KareKesici, IlerlemeBirYalnizcaManifestYerindeyken) {
    QTemporaryDir dir;
    const auto& y = klipler().yollar;
    const QMap<QString, QString> iki{{"walk", y["walk"]}, {"idle", y["idle"]}};
    struct Kayit {
        double oran;
        bool manifestVar;
    };
    const auto kesVeKaydet = [&](const QString& cikti) {
        std::vector<Kayit> kayitlar;
        std::mutex m;
        try {
            KareKesici::setKes(
                iki, cikti,
                [&](double x, const QString&) {
                    const bool var = QFileInfo(cikti + "/velu.json").isFile();
                    const std::lock_guard l(m);
                    kayitlar.push_back({x, var});
                },
                4);
        } catch (const KesimHatasi&) {
        }
        return kayitlar;
    };
    const auto bir = [](const Kayit& k) { return k.oran >= 1 - 1e-12; };

    // A cut that succeeds shows 1 once, last, with the manifest already in place.
    const auto basarili = kesVeKaydet(dir.filePath("set"));
    ASSERT_FALSE(basarili.empty());
    EXPECT_EQ(std::count_if(basarili.begin(), basarili.end(), bir), 1);
    EXPECT_TRUE(bir(basarili.back()));
    EXPECT_TRUE(basarili.back().manifestVar);

    // A cut whose manifest cannot be written (a folder stands at its name) never shows 1.
    const QString engelli = dir.filePath("engelli");
    ASSERT_TRUE(QDir().mkpath(engelli + "/velu.json"));
    const auto basarisiz = kesVeKaydet(engelli);
    ASSERT_FALSE(basarisiz.empty());
    EXPECT_EQ(std::count_if(basarisiz.begin(), basarisiz.end(), bir), 0);
}

TEST(KareKesici, TuvalGeometrisiVePikseller) {
    const Kesim& k = kes(4);
    const QDir kok(k.cikti);

    for (const QString& ad : planAdlari) {
        Sinir birlesik;
        for (const QString& dosya : pngler(kok.filePath(ad))) {
            const QImage im(kok.filePath(ad + "/" + dosya));
            ASSERT_EQ(im.size(), QSize(480, 340)) << dosya.toStdString();
            ASSERT_TRUE(im.hasAlphaChannel());
            const Sinir s = sinir(im);
            ASSERT_FALSE(s.bos()) << ad.toStdString() << "/" << dosya.toStdString();
            birlesik.ekle(s);
            // Frame by frame on the ground line: poses that sit still and the smoothed plans.
            // Frame by frame on the ground line; the jump's bottoms are averaged with its neighbours while
            // the body rises and falls, so they only stay near it.
            if (ad != "walk" && ad != "run" && ad != "held") {
                const int tolerans = (ad == "jump" || ad == "fall") ? 8 : 3;
                EXPECT_NEAR(s.y1, 249, tolerans) << ad.toStdString() << "/" << dosya.toStdString();
            }

            // Premultiplied: no channel above alpha; keyed-out pixels all zero; no green spill left.
            const QImage p = im.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
            int yesil = 0;
            for (int y = 0; y < p.height(); ++y) {
                const uchar* d = p.constScanLine(y);
                for (int x = 0; x < p.width(); ++x, d += 4) {
                    ASSERT_LE(std::max({d[0], d[1], d[2]}), d[3]);
                    if (d[1] > 0.7 * d[0] + 0.27 * d[2] + 2) ++yesil;
                }
            }
            EXPECT_EQ(yesil, 0) << ad.toStdString() << "/" << dosya.toStdString();
        }
        if (ad == "walk" || ad == "run") {
            // The lowest point of the cycle touches the ground line; the cycle's box is centred.
            EXPECT_NEAR(birlesik.y1, 249, 2) << ad.toStdString();
            EXPECT_NEAR((birlesik.x0 + birlesik.x1 + 1) / 2.0, 240, 3) << ad.toStdString();
        }
        if (ad == "walk") {
            // The cycle's box fills 238 pixels of height or 300 of width, whichever is reached first.
            const int boy = birlesik.y1 - birlesik.y0 + 1, en = birlesik.x1 - birlesik.x0 + 1;
            EXPECT_LE(boy, 238 + 4);
            EXPECT_LE(en, 300 + 4);
            EXPECT_TRUE(std::abs(boy - 238) <= 4 || std::abs(en - 300) <= 4) << boy << " x " << en;
        }
        if (ad == "held") {
            // At the held scale one source pixel of soft key edge is about three canvas pixels.
            EXPECT_NEAR(birlesik.y0, 16, 4);
            EXPECT_NEAR(birlesik.y1 - birlesik.y0 + 1, 289, 8);
            EXPECT_NEAR((birlesik.x0 + birlesik.x1 + 1) / 2.0, 240, 3);
        }
    }
    // Corners are fully transparent, all four channels.
    const QImage im(kok.filePath("idle/000.png"));
    const QImage p = im.convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(p.constScanLine(0)), 16), QByteArray(16, '\0'));
}

TEST(KareKesici, BirVeCokIsciAyniBaytlar) {
    const auto tek = ozetler(kes(1).cikti);
    const auto cok = ozetler(kes(8).cikti);
    int toplam = 0;
    for (int c : kes(1).rapor.kareSayilari)
        toplam += c;
    EXPECT_EQ(tek.size(), 1 + toplam); // every frame and the manifest
    EXPECT_TRUE(tek == cok);
    EXPECT_EQ(kes(1).rapor.notlar, kes(8).rapor.notlar);
    EXPECT_EQ(kes(1).rapor.uyarilar, kes(8).rapor.uyarilar);
}

TEST(KareKesici, GerekliKlipEksik) {
    // Checked before anything is decoded: the other paths do not even exist.
    EXPECT_EQ(hataAl({{"idle", "/yok/idle.mp4"}, {"run", "/yok/run.mp4"}}, "/tmp/hic"),
              KesimHatasi::eksikHareket("walk"));
    EXPECT_EQ(hataAl({{"walk", "/yok/walk.mp4"}, {"sit", "/yok/sit.mp4"}}, "/tmp/hic"),
              KesimHatasi::eksikHareket("idle"));
    EXPECT_FALSE(QFileInfo::exists("/tmp/hic"));
}

TEST(KareKesici, YalnizYurumeVeBeklemeUyarilari) {
    QTemporaryDir dir;
    const auto& y = klipler().yollar;
    const KesimRaporu r = KareKesici::setKes({{"walk", y["walk"]}, {"idle", y["idle"]}}, dir.filePath("set"));
    ASSERT_GE(r.uyarilar.size(), 7);
    EXPECT_EQ(r.uyarilar.mid(0, 7),
              (QStringList{"sit: klip yok, bu hareket atlandı", "run: klip yok, bu hareket atlandı",
                           "sleep: klip yok, bu hareket atlandı", "jump: klip yok, bu hareket atlandı",
                           "happy: klip yok, bu hareket atlandı", "turn: klip yok, bu hareket atlandı",
                           "held: klip yok, bu hareket atlandı"}));
    EXPECT_EQ(QDir(dir.filePath("set")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{"idle", "walk"}));
    EXPECT_EQ(r.manifest.keys(), (QStringList{"hover", "idle", "walk", "walkSpeed"}));
}

TEST(KareKesici, HayvansizKlip) {
    QTemporaryDir dir;
    const auto& y = klipler().yollar;
    struct Durum {
        int yesilKare; // frames of 100 without the animal
        bool hata;
    };
    for (const Durum d : {Durum{100, true}, Durum{26, true}, Durum{25, false}}) {
        const QString yol = dir.filePath(QString("idle-%1.mkv").arg(d.yesilKare));
        yesilKlip(yol, 100, [&](int i) { return i >= d.yesilKare; });
        const QString cikti = dir.filePath(QString("set-%1").arg(d.yesilKare));
        if (d.hata) {
            EXPECT_EQ(
                hataAl({{"walk", y["walk"]}, {"idle", yol}}, cikti),
                KesimHatasi::hayvanBulunamadi(
                    QString("idle (%1/100 karede hayvan yok; zemin #05F905 yeşili mi?)").arg(d.yesilKare)));
            EXPECT_FALSE(QFileInfo::exists(cikti)) << "nothing is written when a clip has no animal";
        } else {
            EXPECT_NO_THROW(KareKesici::setKes({{"walk", y["walk"]}, {"idle", yol}}, cikti));
            EXPECT_TRUE(QFileInfo::exists(cikti + "/velu.json"));
        }
    }
}

TEST(KareKesici, ZeminsizKlip) {
    // A clip without the green ground around the animal: grey throughout counts as animal everywhere. It is
    // refused when most frames show the box reaching three edges of the frame; an animal cut off by the
    // bottom and one side only still has its ground.
    QTemporaryDir dir;
    const auto& y = klipler().yollar;
    const Alan tumu{0, 0, 64, 48}, ucKenar{0, 0, 48, 48}, ikiKenar{0, 8, 48, 48};
    struct Durum {
        const char* ad;
        Alan alan;
        int zeminsiz; // frames of 100 painted with `alan`, the others with the square inside the frame
        bool hata;
    };
    for (const Durum d : {Durum{"gri", tumu, 100, true}, Durum{"üç kenar", ucKenar, 51, true},
                          Durum{"yarısı", ucKenar, 50, false}, Durum{"iki kenar", ikiKenar, 100, false}}) {
        SCOPED_TRACE(d.ad);
        const QString yol = dir.filePath(QString("idle-%1-%2.mkv").arg(d.zeminsiz).arg(d.alan.y0));
        yesilKlip(
            yol, 100, [](int) { return true; },
            [&](int i) {
                return i < d.zeminsiz ? d.alan : Alan{16, 8, 48, 40};
            });
        const QString cikti = dir.filePath(QString("set-%1-%2").arg(d.zeminsiz).arg(d.alan.y0));
        if (d.hata) {
            EXPECT_EQ(hataAl({{"walk", y["walk"]}, {"idle", yol}}, cikti),
                      KesimHatasi::hayvanBulunamadi(
                          QString("idle (%1/100 karede zemin görünmüyor; zemin #05F905 yeşili mi?)")
                              .arg(d.zeminsiz)));
            EXPECT_FALSE(QFileInfo::exists(cikti));
        } else {
            EXPECT_NO_THROW(KareKesici::setKes({{"walk", y["walk"]}, {"idle", yol}}, cikti));
            EXPECT_TRUE(QFileInfo::exists(cikti + "/velu.json"));
        }
    }
}

TEST(KareKesici, UzunKliplerTekOlcumButcesiyleSinirli) {
    // One long clip under every motion's name: its measurements (up to 15 KB a frame at 640 × 360, 9 MB for
    // 600 frames, with the one grid most motions keep) stay far below a clip's own bound, but all nine would
    // hold 64 MB until planning. With a budget of 32 MB for the whole cut, the set is refused as too long
    // and memory stays near the budget.
    QTemporaryDir dir;
    sentetik::Ayar a;
    a.w = 640, a.h = 360, a.fps = 30, a.kare = 600;
    a.kodlama = sentetik::Kodlama::kayipli;
    const QString klip = dir.filePath("uzun.mp4");
    sentetik::yaz(klip, a);
    QMap<QString, QString> yollar;
    for (const QString& h : KareKesici::hareketler)
        yollar.insert(h, klip);
    constexpr long long butce = 32LL << 20;

    const long once = durumKB("VmRSS:");
    ASSERT_TRUE(tepeyiSifirla());
    std::optional<KesimHatasi> hata;
    try {
        KareKesici::setKes(yollar, dir.filePath("set"), {}, 4, butce);
    } catch (const KesimHatasi& e) {
        hata = e;
    }
    const long artis = durumKB("VmHWM:") - once;
    // Decoders, frame slots and workers take a few dozen megabytes besides; under AddressSanitizer its
    // shadow and the freed memory it holds back add their own, so the bound is the ordinary build's.
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(artis, (butce >> 10) + 64 * 1024) << "peak " << artis / 1024 << " MB above the start";
#else
    (void)artis;
#endif
    ASSERT_TRUE(hata.has_value());
    EXPECT_EQ(hata->tur(), KesimHatasi::Tur::klipOkunamadi);
    EXPECT_TRUE(hata->metin().startsWith("uzun.mp4: klip çok uzun (")) << hata->metin().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("set")));
}

TEST(KareKesici, ButceyiAsanSetteSuclananEnUzunKlip) {
    // One long clip among short ones: whichever clip asks when the budget runs out, the refusal names the
    // long one and how many frames of it were measured. The short clips together hold at most 8 × 30
    // frames of about 15 KB, so the long one holds most of the budget by then.
    QTemporaryDir dir;
    sentetik::Ayar a;
    a.w = 640, a.h = 360, a.fps = 30, a.kare = 600;
    a.kodlama = sentetik::Kodlama::kayipli;
    sentetik::yaz(dir.filePath("uzun.mp4"), a);
    a.kare = 30;
    sentetik::yaz(dir.filePath("kisa.mp4"), a);
    QMap<QString, QString> yollar;
    for (const QString& h : KareKesici::hareketler)
        yollar.insert(h, dir.filePath(h == "walk" ? "uzun.mp4" : "kisa.mp4"));
    std::optional<KesimHatasi> hata;
    try {
        KareKesici::setKes(yollar, dir.filePath("set"), {}, 4, 6LL << 20);
    } catch (const KesimHatasi& e) {
        hata = e;
    }
    ASSERT_TRUE(hata.has_value());
    EXPECT_EQ(hata->tur(), KesimHatasi::Tur::klipOkunamadi);
    const QRegularExpressionMatch m =
        QRegularExpression("^uzun\\.mp4: klip çok uzun \\(en az (\\d+) kare\\)$").match(hata->metin());
    ASSERT_TRUE(m.hasMatch()) << hata->metin().toStdString();
    EXPECT_GE(m.captured(1).toInt(), 150);
}

TEST(KareKesici, YazilamayanKlasor) {
    QTemporaryDir dir;
    const auto& y = klipler().yollar;
    const QMap<QString, QString> iki{{"walk", y["walk"]}, {"idle", y["idle"]}};

    // The older set beside the new one.
    const QString eski = dir.filePath("kareler");
    KareKesici::setKes(iki, eski);
    const auto eskiOzet = ozetler(eski);

    // The output folder cannot be created (a file stands where a parent folder should be).
    QFile engel(dir.filePath("engel"));
    ASSERT_TRUE(engel.open(QIODevice::WriteOnly));
    engel.close();
    const QString cikti = dir.filePath("engel/kareler.yeni");
    const KesimHatasi e = hataAl(iki, cikti);
    EXPECT_EQ(e.tur(), KesimHatasi::Tur::yazilamadi);
    EXPECT_TRUE(e.metin().startsWith(cikti + ": ")) << e.metin().toStdString();
    EXPECT_EQ(ozetler(eski), eskiOzet);

    // A plan folder cannot be made inside an existing set: no new manifest, the old one stays as it was.
    const QString dolu = dir.filePath("dolu");
    KareKesici::setKes(iki, dolu);
    const QByteArray eskiManifest = oku(dolu + "/velu.json");
    ASSERT_TRUE(QDir(dolu + "/walk").removeRecursively());
    QFile walk(dolu + "/walk");
    ASSERT_TRUE(walk.open(QIODevice::WriteOnly));
    walk.close();
    const KesimHatasi e2 = hataAl(iki, dolu);
    EXPECT_EQ(e2.tur(), KesimHatasi::Tur::yazilamadi);
    EXPECT_TRUE(e2.metin().startsWith(dolu + "/walk: ")) << e2.metin().toStdString();
    EXPECT_EQ(oku(dolu + "/velu.json"), eskiManifest);
    EXPECT_EQ(QDir(dolu).entryList(QDir::Files | QDir::Hidden), (QStringList{"velu.json", "walk"}));

    // The manifest itself cannot replace what stands at its name: the error names it, the frames stay.
    const QString klasorlu = dir.filePath("klasorlu");
    ASSERT_TRUE(QDir().mkpath(klasorlu + "/velu.json/icerik"));
    const KesimHatasi e3 = hataAl(iki, klasorlu);
    EXPECT_EQ(e3.tur(), KesimHatasi::Tur::yazilamadi);
    EXPECT_TRUE(e3.metin().startsWith("velu.json: ")) << e3.metin().toStdString();
    EXPECT_TRUE(QFileInfo(klasorlu + "/velu.json").isDir());
    EXPECT_EQ(QDir(klasorlu).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(KareKesici, YazilamayanKareIsciHavuzundanGecer) {
    // Frames fail while several workers draw them: a file size limit smaller than any PNG makes every PNG
    // write fail (the folders are made). The first failure ends the cut with the file's path, and no
    // manifest is written.
    QTemporaryDir dir;
    const auto& y = klipler().yollar;
    const QString cikti = dir.filePath("kareler");
    rlimit eski{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &eski), 0);
    const auto eskiSinyal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit sinir = eski;
    sinir.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &sinir), 0);
    std::optional<KesimHatasi> hata;
    double enCok = 0;
    std::mutex m;
    try {
        KareKesici::setKes(
            {{"walk", y["walk"]}, {"idle", y["idle"]}, {"sit", y["sit"]}}, cikti,
            [&](double x, const QString&) {
                const std::lock_guard l(m);
                enCok = std::max(enCok, x);
            },
            8);
    } catch (const KesimHatasi& e) {
        hata = e;
    }
    setrlimit(RLIMIT_FSIZE, &eski);
    std::signal(SIGXFSZ, eskiSinyal);
    ASSERT_TRUE(hata.has_value());
    EXPECT_EQ(hata->tur(), KesimHatasi::Tur::yazilamadi);
    EXPECT_TRUE(hata->metin().startsWith(cikti + "/") && hata->metin().endsWith(".png"))
        << hata->metin().toStdString();
    EXPECT_EQ(hata->disk(), platform::DiskFault::unwritable); // too large a file, not a full disk
    EXPECT_FALSE(QFileInfo::exists(cikti + "/velu.json"));
    EXPECT_LT(enCok, 1.0);
}

TEST(KareKesici, DoluDiskteYazilamadiDiskDolu) {
    // The set's disk fills up while frames are written: the error says the disk is full.
    QTemporaryDir dir;
    testsupport::KucukDisk disk(dir.filePath("disk"), 64 * 1024);
    if (!disk.hazir()) GTEST_SKIP() << "no small disk: " << disk.neden().toStdString();
    const auto& y = klipler().yollar;
    const KesimHatasi e = hataAl({{"walk", y["walk"]}, {"idle", y["idle"]}}, dir.filePath("disk/kareler"));
    EXPECT_EQ(e.tur(), KesimHatasi::Tur::yazilamadi);
    EXPECT_EQ(e.disk(), platform::DiskFault::full) << e.metin().toStdString();
}

TEST(KareKesici, EskiSetinPngleriSilinirDigerleriKalir) {
    QTemporaryDir dir;
    const auto& y = klipler().yollar;
    const QString cikti = dir.filePath("set");
    ASSERT_TRUE(QDir().mkpath(cikti + "/walk"));
    ASSERT_TRUE(QDir().mkpath(cikti + "/swat"));
    for (const char* ad : {"walk/999.png", "walk/ESKI.PNG", "walk/not.txt", "swat/000.png"}) {
        QFile f(cikti + "/" + QString::fromUtf8(ad));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const KesimRaporu r = KareKesici::setKes({{"walk", y["walk"]}, {"idle", y["idle"]}}, cikti);
    QStringList beklenen;
    for (int j = 0; j < r.kareSayilari["walk"]; ++j)
        beklenen << KareSeti::kareDosyaAdi(j);
    beklenen << "not.txt";
    EXPECT_EQ(QDir(cikti + "/walk").entryList(QDir::Files, QDir::Name), beklenen);
    EXPECT_TRUE(QFileInfo::exists(cikti + "/swat/000.png"));
}

// What the planning makes of one motion, or the error it throws.
struct PlanOzeti {
    QMap<QString, std::vector<HareketPlani>> planlar;
    QVariantMap manifest;
    QStringList notlar, uyarilar;
    QMap<QString, KesimAraligi> araliklar;
    double olcek = 0;
    QString hata;
    bool operator==(const PlanOzeti&) const = default;
};
PlanOzeti planOzeti(const QString& hareket, const KlipAnalizi& analiz, const KlipAnalizi& walk) {
    PlanOzeti o;
    KesimRaporu r;
    QMap<QString, KlipAnalizi> analizler{{"walk", walk}};
    analizler[hareket] = analiz;
    try {
        const Planlama::Sonuc s = Planlama::planla(analizler, r);
        o.planlar = s.planlar, o.manifest = s.manifest;
    } catch (const KesimHatasi& e) {
        o.hata = e.metin();
    }
    o.notlar = r.notlar, o.uyarilar = r.uyarilar, o.araliklar = r.araliklar, o.olcek = r.olcek;
    return o;
}

TEST(KareKesici, HerHareketYalnizcaOkunanIzgaralarlaAyniPlani) {
    // A cut keeps of each clip's measurement only the grids its motion's planning reads. Planned from those
    // alone, a motion must come out as from the full measurement (plans, ranges, scale, manifest, notes,
    // warnings, errors), whatever its clip shows: each motion's rules are tried on every clip of the set,
    // since its own synthetic clip may happen to hide a grid that is read (a perfect mirror, say). The grids
    // left out must really be left out.
    KareKesici::Havuz havuz(4, 8);
    QMap<QString, KlipAnalizi> tam;
    for (const QString& x : KareKesici::hareketler)
        tam[x] = Analiz::olc(klipler().yollar[x], havuz);
    for (const QString& h : KareKesici::hareketler) {
        const Analiz::Izgaralar izgaralar = Planlama::okunanIzgaralar(h);
        for (const QString& x : KareKesici::hareketler) {
            const KlipAnalizi secili = Analiz::olc(klipler().yollar[x], havuz, nullptr, izgaralar);
            const auto& a = tam[x].olcumler;
            const auto& b = secili.olcumler;
            ASSERT_EQ(a.size(), b.size()) << x.toStdString();
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].kutu, b[i].kutu);
                EXPECT_EQ(a[i].alan, b[i].alan);
                EXPECT_TRUE(std::equal(a[i].alt.begin(), a[i].alt.end(), b[i].alt.begin(), b[i].alt.end()));
                EXPECT_EQ(b[i].gri.empty(), !izgaralar.gri);
                EXPECT_EQ(b[i].maske.empty(), !izgaralar.maske);
            }
            const KlipAnalizi& walkTam = h == "walk" ? tam[x] : tam["walk"];
            const KlipAnalizi& walkSecili = h == "walk" ? secili : tam["walk"];
            EXPECT_EQ(planOzeti(h, tam[x], walkTam), planOzeti(h, secili, walkSecili))
                << h.toStdString() << " planned from the clip of " << x.toStdString();
        }
    }
}

TEST(KareKesici, AnalizDokumu) {
    const QString dokum = KareKesici::analizDokumu(klipler().yollar["idle"]);
    const QStringList satirlar = dokum.split('\n');
    ASSERT_EQ(satirlar.size(), 2 + 60 + 1); // header, columns, one line per frame, empty after the last break
    EXPECT_TRUE(satirlar[0].startsWith("# idle.")) << satirlar[0].toStdString();
    EXPECT_TRUE(satirlar[0].endsWith(" 320x240 30.0 kare/sn 60 kare bt601=false"))
        << satirlar[0].toStdString();
    EXPECT_EQ(satirlar[1], "# kare x0 y0 x1 y1 alan griFark maskeFark sonaAyrisma ilkeAyrisma");
    // The first frame has no predecessor and no divergence from itself.
    EXPECT_TRUE(satirlar[2].startsWith("  0 ")) << satirlar[2].toStdString();
    EXPECT_TRUE(satirlar[2].contains("  0.00 0.000 ")) << satirlar[2].toStdString();
    EXPECT_TRUE(satirlar[2].endsWith(" 0.000")) << satirlar[2].toStdString();
    EXPECT_TRUE(satirlar[61].startsWith(" 59 ")) << satirlar[61].toStdString();
    EXPECT_TRUE(satirlar[62].isEmpty());
    EXPECT_THROW(KareKesici::analizDokumu("/yok/walk.mp4"), KesimHatasi);
}
