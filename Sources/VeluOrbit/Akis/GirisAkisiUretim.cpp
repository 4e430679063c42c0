#include "GirisAkisi.h"
#include "KareKesici/KareKesici.h"
#include "KareKesici/KesimHatasi.h"
#include "Platform/Background.h"
#include "Platform/system/DataFolder.h"
#include "Platform/system/Environment.h"
#include "Temel/Dil.h"
#include "Temel/Metinler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringBuilder>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr int yoklamaAraligiMs = 2500;
constexpr int indirmeDenemesi = 3;
constexpr int indirmeAraligiMs = 1500;
constexpr qint64 kullanilirKlip = 1024;
constexpr int hazirBeklemesiMs = 900;

std::atomic<quint64> sonNesil{0};

// A failure of the file system around the frame set; its text goes to the log. The user is told that the
// disk is full or cannot be written when it is a write that failed, else sees the service-error sentence
// with code 0.
class DosyaHatasi : public std::runtime_error {
public:
    explicit DosyaHatasi(const QString& metin, platform::DiskFault disk = platform::DiskFault::none)
        : std::runtime_error(metin.toStdString()), disk(disk) {}
    platform::DiskFault disk;
};

fs::path yolu(const QString& s) {
    return fs::path(QFile::encodeName(s).toStdString());
}

QString sistemHatasi(const std::error_code& ec) {
    return QString::fromLocal8Bit(ec.message().c_str());
}

QString kesiliyor() {
    return L(QStringLiteral("Kareler kesiliyor"), QStringLiteral("Cutting the frames"));
}
QString indiriliyor() {
    return L(QStringLiteral("Hareketler indiriliyor"), QStringLiteral("Downloading the moves"));
}

// One cut of a pet at a time in this process: the cut, the copy and the swap of a pet's folder run
// under its lock, so two jobs for the same pet never write `kareler.yeni` at once and the later one
// moves its set in last.
std::shared_ptr<std::mutex> hayvanKilidi(const QString& hayvanKlasoru) {
    static std::mutex kilit;
    static std::map<QString, std::shared_ptr<std::mutex>> kilitler;
    const std::lock_guard kilitli(kilit);
    auto& k = kilitler[hayvanKlasoru];
    if (!k) k = std::make_shared<std::mutex>();
    return k;
}

// The swap moves the old set aside under this name, moves the new one in and only then removes the
// old. A crash therefore leaves `kareler` whole (old or new), or no `kareler` and the old set here.
QString kenardaki(const QString& hayvanKlasoru) {
    return hayvanKlasoru + QStringLiteral("/kareler.eski");
}

// Settles a swap that was cut short, under the pet's lock: a whole `kareler` wins and the set aside is
// dropped; otherwise the set aside goes back in place.
void degisimiKurtar(const QString& hayvanKlasoru) {
    const QString eski = kenardaki(hayvanKlasoru);
    const QString kareler = hayvanKlasoru + QStringLiteral("/kareler");
    std::error_code ec;
    if (!fs::exists(yolu(eski), ec)) return;
    if (Depo::kareSetiVar(kareler) || !Depo::kareSetiVar(eski)) {
        fs::remove_all(yolu(eski), ec);
        return;
    }
    fs::remove_all(yolu(kareler), ec);
    fs::rename(yolu(eski), yolu(kareler), ec);
}

// Puts the checked set `yeni` in the place of `kareler`; throws DosyaHatasi, leaving the old set in place.
void yerlestir(const QString& yeni, const QString& kareler, const QString& eski) {
    std::error_code ec;
    fs::remove_all(yolu(eski), ec);
    const bool eskiVar = fs::exists(yolu(kareler), ec);
    if (eskiVar) {
        fs::rename(yolu(kareler), yolu(eski), ec);
        if (ec)
            throw DosyaHatasi(QStringLiteral("eski kareler kenara alınamadı: ") + sistemHatasi(ec),
                              platform::diskFault(ec));
    }
    fs::rename(yolu(yeni), yolu(kareler), ec);
    if (ec) {
        const QString neden = sistemHatasi(ec);
        const platform::DiskFault disk = platform::diskFault(ec);
        std::error_code geri;
        if (eskiVar) fs::rename(yolu(eski), yolu(kareler), geri);
        throw DosyaHatasi(QStringLiteral("kareler yerine konamadı: ") + neden, disk);
    }
    fs::remove_all(yolu(eski), ec);
}

// The ready-made set of TAMSEL_HAZIR_SET, copied whole to `yeni`; the report counts its frames.
KesimRaporu hazirSetiKopyala(const QString& kaynak, const QString& yeni) {
    std::error_code ec;
    if (!fs::is_directory(yolu(kaynak), ec))
        throw DosyaHatasi(QStringLiteral("hazır set bulunamadı: ") + kaynak);
    fs::copy(yolu(kaynak), yolu(yeni), fs::copy_options::recursive, ec);
    if (ec)
        throw DosyaHatasi(QStringLiteral("hazır set kopyalanamadı: ") + kaynak + QStringLiteral(": ") +
                              sistemHatasi(ec),
                          platform::diskFault(ec));
    // The copies took the source's permissions; the pet is its user's alone.
    platform::makeTreePrivate(yeni);
    KesimRaporu rapor;
    const QDir klasor(yeni);
    for (const QString& ad : klasor.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QDir alt(klasor.filePath(ad));
        if (!alt.exists()) continue;
        int sayi = 0;
        for (const QString& dosya : alt.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            if (dosya.endsWith(QLatin1String(".png"))) ++sayi;
        if (sayi > 0) rapor.kareSayilari.insert(ad, sayi);
    }
    rapor.uyarilar << QStringLiteral("klipler kesilmedi; hazır set kopyalandı (TAMSEL_HAZIR_SET): ") +
                          QDir::toNativeSeparators(kaynak);
    return rapor;
}

QString evYolu(QString yol) {
    if (yol == QLatin1String("~") || yol.startsWith(QLatin1String("~/"))) yol = QDir::homePath() + yol.mid(1);
    return yol;
}

} // namespace

struct GirisAkisi::KesimSonucu {
    std::optional<KesimRaporu> rapor; // also there beside `hata` when the set came out incomplete
    std::exception_ptr hata;
    bool atildi = false;                             // the job was cancelled: the result was not moved in
    std::chrono::steady_clock::time_point baslangic; // taken on the main thread before the cut was handed off
};

struct GirisAkisi::Indirme {
    QString id;
    QString klasor;
    QList<HayvanDurumu::Klip> secilen;
    int i = 0;
    qint64 bayt = 0;
    QMap<QString, QString> dosyalar;
};

void GirisAkisi::uretimiSurdur() {
    if (!sunucu_) {
        setUretim(
            Uretim::hata(L(QStringLiteral("Sunucu adresi ayarlanmamış. Uygulamayı TAMSEL_API ile aç."),
                           QStringLiteral("No server address is set. Launch the app with TAMSEL_API."))));
        return;
    }
    // A new pet needs photos to upload. Those of a pet whose making failed after a restart may be gone
    // by now: the user picks them again instead of the service being asked for a pet of no photos.
    if (!durum_.uretilen && fotograflar_.isEmpty()) return fotografaDon(QStringLiteral("fotoğraf yok"));
    isiIptalEt();
    setUretim(Uretim::calisiyor());
    setBaglantiKoptu(false);
    ipuclariniBaslat();
    if (karBaslat) karBaslat();
    is_ = std::make_shared<Is>();
    is_->nesil = ++sonNesil;
    // The job's body starts on the next turn of the main loop, like any task handed to it; a job
    // replaced before then never sends anything.
    QTimer::singleShot(0, this, [this, is = is_] {
        if (!is->iptal) isiBaslat(is);
    });
}

void GirisAkisi::fotograflariDegistir() {
    fotografaDon(QStringLiteral("fotoğrafları değiştir"));
}

void GirisAkisi::fotografaDon(const QString& neden) {
    isiIptalEt();
    durum_.uretilen.reset();
    kaydet();
    setIlerleme(0);
    setUretim(Uretim::calisiyor());
    git(Adim::fotograf, neden);
}

void GirisAkisi::isiIptalEt() {
    if (!is_) return;
    is_->iptal = true;
    *is_->kesimIptal = true;
    is_->istek.iptal();
    is_.reset();
}

std::shared_ptr<GirisAkisi::Is> GirisAkisi::suankiIs(quint64 nesil) const {
    if (!is_ || is_->nesil != nesil || is_->iptal) return nullptr;
    return is_;
}

void GirisAkisi::asamaGec(const QString& metin, double deger) {
    if (asama_ != metin) {
        asama_ = metin;
        emit asamaDegisti();
        gunluk(QStringLiteral("aşama: ") + metin);
    }
    setIlerleme(std::max(ilerleme_, std::min(deger, 1.0)));
}

void GirisAkisi::setIlerleme(double deger) {
    ilerleme_ = deger;
    emit ilerlemeDegisti();
    emit degisti();
}

// Every link below runs on the main thread, after a client callback or a timer, and starts by checking
// that the model still exists and its job was not cancelled meanwhile.

void GirisAkisi::isiBaslat(std::shared_ptr<Is> is) {
    if (durum_.uretilen) {
        uretimiYokla(is, *durum_.uretilen);
        return;
    }
    asamaGec(L(QStringLiteral("Fotoğraflar gönderiliyor"), QStringLiteral("Sending photos")), 0.02);
    if (is->iptal) return;
    QStringList dosyalar;
    for (const Foto& f : std::as_const(fotograflar_))
        dosyalar << f.dosya;
    QPointer<GirisAkisi> self(this);
    is->istek = sunucu_->uretimBaslat(dosyalar, tur_, [self, is](Sonuc<QString> s) {
        if (!self || is->iptal) return;
        if (!s.basarili()) return self->uretimHatasi(std::make_exception_ptr(s.hata()));
        const QString id = s.deger();
        self->durum_.uretilen = id;
        self->kaydet();
        self->gunluk(QStringLiteral("üretim başladı: hayvan ") % id % QStringLiteral(" · ") %
                     QString::number(self->fotograflar_.size()) % QStringLiteral(" fotoğraf · tür ") %
                     self->tur_);
        self->uretimiYokla(is, id);
    });
}

void GirisAkisi::uretimiYokla(std::shared_ptr<Is> is, const QString& id) {
    if (is->iptal) return;
    QPointer<GirisAkisi> self(this);
    auto sonraki = [self, is, id] {
        self->zamanla(yoklamaAraligiMs, [self, is, id] {
            if (self) self->uretimiYokla(is, id);
        });
    };
    is->istek = sunucu_->hayvan(id, [self, is, id, sonraki](Sonuc<HayvanDurumu> s) {
        if (!self || is->iptal) return;
        GirisAkisi& m = *self;
        if (!s.basarili()) {
            if (s.hata().tur != SunucuHatasi::Tur::ag)
                return m.uretimHatasi(std::make_exception_ptr(s.hata()));
            if (!m.baglantiKoptu_) {
                m.setBaglantiKoptu(true);
                m.gunluk(QStringLiteral("üretim yoklanamadı, yeniden denenecek: ") + s.hata().gunluk());
            }
            return sonraki();
        }
        const HayvanDurumu& d = s.deger();
        if (m.baglantiKoptu_) {
            m.setBaglantiKoptu(false);
            m.gunluk(QStringLiteral("bağlantı geri geldi"));
        }
        if (d.durum != is->sonDurum) {
            is->sonDurum = d.durum;
            m.gunluk(QStringLiteral("hayvan ") % id % QStringLiteral(": ") % d.durum % QStringLiteral(" (%") %
                     QString::number(static_cast<int>(d.ilerleme * 100)) % QStringLiteral(")"));
        }
        if (d.durum == QLatin1String("done")) return m.klipleriIndir(is, id, d.klipler);
        if (d.durum == QLatin1String("failed"))
            return m.uretimHatasi(std::make_exception_ptr(UretimBasarisiz{}));
        const double deger = 0.04 + 0.76 * d.ilerleme;
        if (d.durum == QLatin1String("queued"))
            m.asamaGec(L(QStringLiteral("Sıraya alındı"), QStringLiteral("In the queue")), deger);
        else if (d.durum == QLatin1String("image"))
            m.asamaGec(L(QStringLiteral("Hayvanın çiziliyor"), QStringLiteral("Drawing your pet")), deger);
        else
            m.asamaGec(L(QStringLiteral("Hareketleri hazırlanıyor"), QStringLiteral("Preparing the moves")),
                       deger);
        sonraki();
    });
}

void GirisAkisi::klipleriIndir(std::shared_ptr<Is> is, const QString& id,
                               const QList<HayvanDurumu::Klip>& klipler) {
    asamaGec(indiriliyor(), 0.8);
    if (is->iptal) return;
    auto in = std::make_shared<Indirme>();
    in->id = id;
    in->klasor = Depo::kok() + QStringLiteral("/hayvanlar/") + id + QStringLiteral("/klipler");
    for (const HayvanDurumu::Klip& k : klipler)
        if (KareKesici::hareketler.contains(k.hareket)) in->secilen << k;
    for (const QString& hareket : KareKesici::hareketler) {
        const bool var = std::any_of(in->secilen.cbegin(), in->secilen.cend(),
                                     [&](const HayvanDurumu::Klip& k) { return k.hareket == hareket; });
        if (!var) return uretimHatasi(std::make_exception_ptr(KlipEksik{hareket}));
    }
    klipIndir(is, in, 1);
}

void GirisAkisi::klipIndir(std::shared_ptr<Is> is, std::shared_ptr<Indirme> in, int deneme) {
    if (is->iptal) return;
    const int n = int(in->secilen.size());
    if (in->i >= n) {
        gunluk(QString::number(in->dosyalar.size()) % QStringLiteral(" klip indirildi · ") %
               QString::number(in->bayt / 1024) % QStringLiteral(" KB"));
        return kareleriKes(is, in->id, in->dosyalar);
    }
    const HayvanDurumu::Klip& klip = in->secilen[in->i];
    const QString hedef = in->klasor + QLatin1Char('/') + klip.hareket + QStringLiteral(".mp4");
    QPointer<GirisAkisi> self(this);
    // Counts the clip in and moves on to the next one.
    auto hazir = [self, is, in, hedef, n] {
        GirisAkisi& m = *self;
        const HayvanDurumu::Klip& k = in->secilen[in->i];
        in->bayt += std::max<qint64>(QFileInfo(hedef).size(), 0);
        in->dosyalar.insert(k.hareket, hedef);
        ++in->i;
        m.asamaGec(indiriliyor(), 0.8 + 0.08 * double(in->i) / n);
        m.klipIndir(is, in, 1);
    };
    // A clip of at least 1 KB that an earlier attempt left is used as it is.
    const QFileInfo bilgi(hedef);
    if (deneme == 1 && bilgi.isFile() && bilgi.size() >= kullanilirKlip) return hazir();

    is->istek = sunucu_->indir(klip.adres, hedef, [self, is, in, deneme, hazir](Sonuc<Bos> s) {
        if (!self || is->iptal) return;
        if (s.basarili()) return hazir();
        if (deneme >= indirmeDenemesi) return self->uretimHatasi(std::make_exception_ptr(s.hata()));
        self->zamanla(indirmeAraligiMs, [self, is, in, deneme] {
            if (self) self->klipIndir(is, in, deneme + 1);
        });
    });
}

void GirisAkisi::kareleriKes(std::shared_ptr<Is> is, const QString& id,
                             const QMap<QString, QString>& dosyalar) {
    asamaGec(kesiliyor(), 0.88);
    if (is->iptal) return;

    const QString hayvanKlasoru = Depo::kok() + QStringLiteral("/hayvanlar/") + id;
    const QString kareler = hayvanKlasoru + QStringLiteral("/kareler");
    const QString yeni = hayvanKlasoru + QStringLiteral("/kareler.yeni");
    std::optional<QString> hazirSet = platform::envNonEmpty("TAMSEL_HAZIR_SET");
    if (hazirSet) hazirSet = evYolu(*hazirSet);

    const quint64 nesil = is->nesil;
    const auto iptal = is->kesimIptal;
    QPointer<GirisAkisi> self(this);

    // The cutter's reports come from its worker threads; each becomes a small task on the main thread.
    // Only the current job's cut moves the bar: a cancelled cut's late reports would raise the progress
    // of the next job.
    KareKesici::Ilerleme ilerleme = [self, nesil](double x, const QString&) {
        platform::postToMainThread([self, nesil, x] {
            if (!self || !self->suankiIs(nesil)) return;
            self->asamaGec(kesiliyor(), 0.88 + 0.12 * x);
        });
    };

    const auto baslangic = std::chrono::steady_clock::now();
    platform::runInBackground(
        this,
        [iptal, hayvanKlasoru, kareler, yeni, hazirSet, baslangic, dosyalar, ilerleme] {
            KesimSonucu sonuc;
            sonuc.baslangic = baslangic;
            {
                const auto kilit = hayvanKilidi(hayvanKlasoru);
                const std::lock_guard kilitli(*kilit);
                if (*iptal) {
                    sonuc.atildi = true;
                } else {
                    degisimiKurtar(hayvanKlasoru);
                    std::error_code ec;
                    fs::remove_all(yolu(yeni), ec);
                    try {
                        KesimRaporu rapor = hazirSet ? hazirSetiKopyala(*hazirSet, yeni)
                                                     : KareKesici::setKes(dosyalar, yeni, ilerleme);
                        // The new set must be whole before it takes the old one's place. Its report
                        // still reaches the log: the notes say why the set came out incomplete.
                        if (!Depo::kareSetiVar(yeni)) {
                            sonuc.rapor = std::move(rapor);
                            throw KesimHatasi::yazilamadi(QStringLiteral("kare seti eksik"));
                        }
                        if (*iptal) {
                            fs::remove_all(yolu(yeni), ec);
                            sonuc.atildi = true;
                        } else {
                            yerlestir(yeni, kareler, kenardaki(hayvanKlasoru));
                            sonuc.rapor = std::move(rapor);
                        }
                    } catch (...) {
                        sonuc.hata = std::current_exception();
                        // What a failed cut or copy wrote is of no use, and on a full disk it holds the
                        // space the user needs back.
                        fs::remove_all(yolu(yeni), ec);
                    }
                }
            }
            return sonuc;
        },
        [this, nesil, id](const KesimSonucu& sonuc) { kesimBitti(nesil, id, sonuc); });
}

void GirisAkisi::kesimBitti(quint64 nesil, const QString& id, const KesimSonucu& sonuc) {
    const std::shared_ptr<Is> is = suankiIs(nesil);
    if (!is || sonuc.atildi) return;
    if (!sonuc.rapor) return uretimHatasi(sonuc.hata);
    const KesimRaporu& rapor = *sonuc.rapor;

    const double saniye =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - sonuc.baslangic).count();
    int toplam = 0;
    for (int n : rapor.kareSayilari)
        toplam += n;
    gunluk(QStringLiteral("kareler kesildi: ") % QString::number(toplam) % QStringLiteral(" kare · ") %
           QString::number(saniye, 'f', 1) % QStringLiteral(" sn"));
    for (const QString& not_ : rapor.notlar)
        gunluk(QStringLiteral("kesim: ") + not_);
    for (const QString& uyari : rapor.uyarilar)
        gunluk(QStringLiteral("kesim uyarısı: ") + uyari);
    if (sonuc.hata) return uretimHatasi(sonuc.hata);

    for (const Foto& f : std::as_const(fotograflar_))
        QFile::remove(f.dosya);
    fotograflar_.clear();
    emit fotograflarDegisti();
    emit degisti();
    durum_.uretilen.reset();
    durum_.fotograflar.clear();
    durum_.hayvan = id;
    durum_.girisBitti = false;
    kaydet();
    asamaGec(L(QStringLiteral("Hazır"), QStringLiteral("Ready")), 1);
    ipuclariniDurdur();

    QPointer<GirisAkisi> self(this);
    zamanla(hazirBeklemesiMs, [self, is, id] {
        if (self && !is->iptal) self->hayvaniIndir(is, id);
    });
}

void GirisAkisi::hayvaniIndir(std::shared_ptr<Is> is, const QString& id) {
    Q_UNUSED(is);
    setHayvanIndi(false);
    git(Adim::gelis, QStringLiteral("kareler hazır"));
    if (oneGel) oneGel();
    gunluk(QStringLiteral("hayvan masaüstüne iniyor"));
    if (!hayvanGetir) {
        setHayvanIndi(true);
        return;
    }
    QPointer<GirisAkisi> self(this);
    hayvanGetir(Depo::kok() + QStringLiteral("/hayvanlar/") + id + QStringLiteral("/kareler"), [self] {
        if (!self) return;
        self->setHayvanIndi(true);
        self->gunluk(QStringLiteral("hayvan indi, adı soruluyor"));
    });
}

void GirisAkisi::uretimHatasi(std::exception_ptr hata) {
    ipuclariniDurdur();
    setBaglantiKoptu(false);
    const QString hazirlanamadi =
        L(QStringLiteral("Hareketler indirildi ama kareler hazırlanamadı."),
          QStringLiteral("The moves were downloaded but the frames couldn't be prepared."));
    try {
        std::rethrow_exception(hata);
    } catch (const UretimBasarisiz&) {
        gunluk(QStringLiteral("üretim başarısız (sunucu: failed); yeniden denenebilir"));
        durum_.uretilen.reset();
        kaydet();
        setIlerleme(0);
        setUretim(Uretim::hata(
            L(QStringLiteral("Üretim tamamlanamadı."), QStringLiteral("Your pet couldn't be created."))));
    } catch (const KlipEksik& e) {
        gunluk(QStringLiteral("sunucu eksik klip verdi: ") + e.hareket);
        setUretim(Uretim::hata(hazirlanamadi));
    } catch (const KesimHatasi& e) {
        gunluk(QStringLiteral("kareler kesilemedi: ") + e.aciklama());
        setUretim(Uretim::hata(e.disk() != platform::DiskFault::none ? Metin::diskHatasi(e.disk())
                                                                     : hazirlanamadi));
    } catch (const DosyaHatasi& e) {
        gunluk(QStringLiteral("üretim durdu: ") + QString::fromUtf8(e.what()));
        setUretim(Uretim::hata(e.disk != platform::DiskFault::none ? Metin::diskHatasi(e.disk)
                                                                   : Metin::hata(hata)));
    } catch (const SunucuHatasi& e) {
        gunluk(QStringLiteral("üretim durdu: ") + e.gunluk());
        setUretim(Uretim::hata(Metin::hata(e)));
    } catch (const std::exception& e) {
        gunluk(QStringLiteral("üretim durdu: ") + QString::fromUtf8(e.what()));
        setUretim(Uretim::hata(Metin::hata(hata)));
    } catch (...) {
        gunluk(QStringLiteral("üretim durdu: bilinmeyen hata"));
        setUretim(Uretim::hata(Metin::hata(hata)));
    }
    if (oneGel) oneGel();
}

void GirisAkisi::yarimDegisimleriKurtar() {
    const QDir hayvanlar(Depo::kok() + QStringLiteral("/hayvanlar"));
    for (const QString& ad : hayvanlar.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString klasor = hayvanlar.filePath(ad);
        if (!QFileInfo::exists(kenardaki(klasor))) continue;
        // A cut of this pet running in this process settles it itself; never wait for it here.
        const auto kilit = hayvanKilidi(klasor);
        std::unique_lock kilitli(*kilit, std::try_to_lock);
        if (kilitli.owns_lock()) degisimiKurtar(klasor);
    }
}
