#include "KareKesici/KareKesici.h"

#include "KareKesici/Analiz.h"
#include "KareKesici/Havuz.h"
#include "KareKesici/KareSeti.h"
#include "KareKesici/KesimHatasi.h"
#include "KareKesici/Paralel.h"
#include "KareKesici/Planlama.h"
#include "KareKesici/Yazici.h"

#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

std::vector<int> KesimAraligi::kareler() const {
    std::vector<int> sonuc;
    if (son < ilk) return sonuc;
    const int adim = std::max(this->adim, 1);
    for (long long k = ilk; k <= son; k += adim)
        sonuc.push_back(int(k));
    return sonuc;
}

namespace KareKesici {

const QStringList hareketler = {QStringLiteral("walk"),  QStringLiteral("sit"),   QStringLiteral("run"),
                                QStringLiteral("idle"),  QStringLiteral("sleep"), QStringLiteral("jump"),
                                QStringLiteral("happy"), QStringLiteral("turn"),  QStringLiteral("held")};

namespace {

// Decoded frames in flight at once, over all clips: enough to keep eight workers busy, and the bound of the
// cut's working memory beyond the measurements, whatever the number of threads.
constexpr int yuvaSayisi = 10;
// Clips decoded at once: nine clips take two rounds, as on eight cores; each decoder holds its own frames.
constexpr int cozucuSayisi = 5;

// 0 … n − 1 ordered by decreasing length (stable: equal lengths keep their order).
template <class Uzunluk> std::vector<int> uzunluguneGore(int n, Uzunluk&& uzunluk) {
    std::vector<int> sira(size_t(std::max(n, 0)));
    std::vector<double> u(sira.size());
    for (int i = 0; i < n; ++i)
        sira[size_t(i)] = i, u[size_t(i)] = uzunluk(i);
    std::stable_sort(sira.begin(), sira.end(), [&u](int a, int b) { return u[size_t(a)] > u[size_t(b)]; });
    return sira;
}

// A frame without the animal: no box, or too little of it to be more than keying noise.
bool hayvanYok(const Olcum& o, const KlipAnalizi& a) {
    return !o.kutu || o.alan < 0.005f * float(a.hw) * float(a.hh);
}

// A frame without a backdrop around the animal: its box reaches three of the frame's four edges. An animal
// filmed in front of the green leaves it showing around itself, at worst cut off by the bottom and one
// side; a clip of another ground (grey, say) counts as animal everywhere, and its box is the whole frame.
bool zeminYok(const Olcum& o, const KlipAnalizi& a) {
    if (!o.kutu) return false;
    const Olcum::Kutu& k = *o.kutu;
    return int(k.x0 <= 0) + int(k.y0 <= 0) + int(k.x1 >= a.hw - 1) + int(k.y1 >= a.hh - 1) >= 3;
}

} // namespace

KesimRaporu setKes(const QMap<QString, QString>& klipler, const QString& cikti, const Ilerleme& ilerleme,
                   int isciSayisi, long long olcumButcesi) {
    const auto baslangic = std::chrono::steady_clock::now();
    KesimRaporu rapor;

    for (const char* gerekli : {"walk", "idle"})
        if (!klipler.contains(QLatin1String(gerekli)))
            throw KesimHatasi::eksikHareket(QString::fromLatin1(gerekli));
    QStringList kullanilan;
    for (const QString& h : hareketler) {
        if (klipler.contains(h))
            kullanilan << h;
        else
            rapor.uyarilar << h + QStringLiteral(": klip yok, bu hareket atlandı");
    }

    std::mutex kilit;

    // Each clip is decoded on a thread of its own, a fixed number of clips at once (decoding a clip cannot be
    // split, so it sets the pace); the frames are keyed, measured, drawn and encoded by the shared workers.
    // The frame slots bound what is in flight, so memory does not depend on the number of workers.
    // More workers than frame slots would only wait.
    const int isci =
        std::clamp(isciSayisi > 0 ? isciSayisi : int(std::thread::hardware_concurrency()), 1, yuvaSayisi);
    Havuz havuz(isci, yuvaSayisi);

    // Analysis pass: one decoding per clip. Every clip's measurements are kept until planning, so together
    // they draw on one budget.
    Analiz::Butce butce(olcumButcesi);
    QMap<QString, KlipAnalizi> analizler;
    int bitenAnaliz = 0;
    // The longest clips (by file size, the length being unknown) start first, so that no long decoding is
    // left to start last.
    const std::vector<int> analizSirasi = uzunluguneGore(int(kullanilan.size()), [&](int i) {
        return double(QFileInfo(klipler.value(kullanilan[i])).size());
    });
    paralel(int(kullanilan.size()), cozucuSayisi, [&](int sira) {
        const QString& h = std::as_const(kullanilan)[analizSirasi[size_t(sira)]];
        // Only the grids the planning of this motion reads are kept until planning.
        KlipAnalizi analiz = Analiz::olc(klipler.value(h), havuz, &butce, Planlama::okunanIzgaralar(h));
        double oran = 0;
        {
            const std::lock_guard kilitli(kilit);
            analizler[h] = std::move(analiz); // insert() would copy every frame's measurement
            oran = ++bitenAnaliz * 0.3 / kullanilan.size();
        }
        if (ilerleme) ilerleme(oran, h);
    });

    for (const QString& h : kullanilan) {
        const KlipAnalizi& a = analizler[h];
        const int yok = int(std::count_if(a.olcumler.begin(), a.olcumler.end(),
                                          [&a](const Olcum& o) { return hayvanYok(o, a); }));
        if (yok > a.bilgi.kare / 4)
            throw KesimHatasi::hayvanBulunamadi(
                h + QStringLiteral(" (%1/%2 karede hayvan yok; zemin #05F905 yeşili mi?)")
                        .arg(yok)
                        .arg(a.bilgi.kare));
        // Cut from such a clip, the pet would be pictures of the ground itself.
        const int zeminsiz = int(std::count_if(a.olcumler.begin(), a.olcumler.end(),
                                               [&a](const Olcum& o) { return zeminYok(o, a); }));
        if (zeminsiz > a.bilgi.kare / 2)
            throw KesimHatasi::hayvanBulunamadi(
                h + QStringLiteral(" (%1/%2 karede zemin görünmüyor; zemin #05F905 yeşili mi?)")
                        .arg(zeminsiz)
                        .arg(a.bilgi.kare));
    }

    const Planlama::Sonuc plan = Planlama::planla(analizler, rapor);
    // The measurements are not needed for writing; where the frames sit in each clip is.
    QMap<QString, KlipBilgisi> bilgiler;
    for (auto it = analizler.cbegin(); it != analizler.cend(); ++it)
        bilgiler.insert(it.key(), it->bilgi);
    analizler.clear();

    QStringList yazilacak;
    int toplam = 0;
    for (const QString& h : kullanilan) {
        const auto it = plan.planlar.constFind(h);
        if (it == plan.planlar.cend()) continue;
        yazilacak << h;
        for (const HareketPlani& p : *it)
            toplam += int(p.kareler.size());
    }

    {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path yol(cikti.toStdString());
        fs::create_directories(yol, ec);
        if (!ec && !fs::is_directory(yol, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
        if (ec)
            throw KesimHatasi::yazilamadi(cikti + QStringLiteral(": ") + QString::fromLocal8Bit(ec.message()),
                                          platform::diskFault(ec));
    }

    // Writing pass: one decoding per motion, its clip's second. The manifest counts as the last piece of
    // writing, so that progress reaches 1 only once it is in place.
    std::vector<std::vector<int>> yazilan(size_t(yazilacak.size()));
    int bitenKare = 0;
    // The motions that decode the most frames start first.
    const std::vector<int> yazimSirasi = uzunluguneGore(int(yazilacak.size()), [&](int i) {
        int ilk = std::numeric_limits<int>::max(), son = -1;
        for (const HareketPlani& p : *plan.planlar.constFind(yazilacak[i]))
            for (const KarePlani& f : p.kareler)
                if (f.kaynak >= 0) ilk = std::min(ilk, f.kaynak), son = std::max(son, f.kaynak);
        if (son < 0) return 0.0;
        return double(son - Klip::baslangicKaresi(bilgiler[yazilacak[i]], ilk));
    });
    paralel(int(yazilacak.size()), cozucuSayisi, [&](int sira) {
        const int i = yazimSirasi[size_t(sira)];
        const QString& h = std::as_const(yazilacak)[i];
        yazilan[size_t(i)] = Yazici::yaz(
            klipler.value(h), *plan.planlar.constFind(h), cikti,
            [&] {
                double oran = 0;
                {
                    const std::lock_guard kilitli(kilit);
                    oran = 0.3 + 0.7 * ++bitenKare / (toplam + 1);
                }
                if (ilerleme) ilerleme(oran, h);
            },
            &havuz, &*std::as_const(bilgiler).find(h));
    });

    for (qsizetype i = 0; i < yazilacak.size(); ++i) {
        const auto& planlar = *plan.planlar.constFind(yazilacak[i]);
        for (size_t j = 0; j < planlar.size(); ++j)
            rapor.kareSayilari.insert(planlar[j].ad, yazilan[size_t(i)][j]);
    }

    KareSeti::manifestYaz(cikti, plan.manifest);
    rapor.manifest = plan.manifest;
    rapor.sure = std::chrono::duration<double>(std::chrono::steady_clock::now() - baslangic).count();
    if (ilerleme) ilerleme(1, QString());
    return rapor;
}

QString analizDokumu(const QString& klip) {
    const KlipAnalizi a = Analiz::olc(klip);
    QString fps = QString::number(a.bilgi.fps, 'g', QLocale::FloatingPointShortest);
    if (!fps.contains(QLatin1Char('.')) && !fps.contains(QLatin1Char('e'))) fps += QStringLiteral(".0");
    QString metin = QStringLiteral("# %1 %2x%3 %4 kare/sn %5 kare bt601=%6\n")
                        .arg(QFileInfo(klip).fileName())
                        .arg(a.bilgi.w)
                        .arg(a.bilgi.h)
                        .arg(fps)
                        .arg(a.bilgi.kare)
                        .arg(a.bilgi.bt601 ? QStringLiteral("true") : QStringLiteral("false"));
    metin += QStringLiteral("# kare x0 y0 x1 y1 alan griFark maskeFark sonaAyrisma ilkeAyrisma\n");
    const auto& o = a.olcumler;
    for (size_t i = 0; i < o.size(); ++i) {
        const auto k = o[i].kutu.value_or(Olcum::Kutu{-1, -1, -1, -1});
        const double gri = i == 0 ? 0 : Analiz::fark(o[i].gri, o[i - 1].gri);
        const double maske = i == 0 ? 0 : Analiz::ayrisma(o[i].maske, o[i - 1].maske);
        metin += QString::asprintf("%3d %3d %3d %3d %3d %7.0f %5.2f %.3f %.3f %.3f\n", int(i), k.x0, k.y0,
                                   k.x1, k.y1, double(o[i].alan), gri, maske,
                                   Analiz::ayrisma(o[i].maske, o.back().maske),
                                   Analiz::ayrisma(o[i].maske, o.front().maske));
    }
    return metin;
}

} // namespace KareKesici
