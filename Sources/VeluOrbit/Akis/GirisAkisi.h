#pragma once

#include "Platform/system/DiskWrite.h"
#include "Sunucu.h"
#include "Temel/Depo.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

// Turning a user's picture into the JPEG that is uploaded. Safe to call off the main thread.
namespace FotoHazirla {
// The outcome of `jpeg`: true when written; false with `disk` none when the source is no usable picture,
// else with what the disk said when the file could not be written.
struct Sonuc {
    bool yazildi = false;
    platform::DiskFault disk = platform::DiskFault::none;
    explicit operator bool() const { return yazildi; }
};
// Writes `kaynak` upright as a JPEG to `hedef`, longest side at most `uzunKenar` pixels, without the
// source's metadata. False (and nothing at `hedef`) when the source is no usable picture or smaller
// than 64 pixels on a side, or the file cannot be written.
Sonuc jpeg(const QString& kaynak, const QString& hedef, int uzunKenar);
} // namespace FotoHazirla

// The one model behind onboarding and pet making. Lives on the main thread for the whole run.
// Published properties are read through getters and announce changes with their signals (and `degisti`).
class GirisAkisi : public QObject {
    Q_OBJECT

public:
    enum class Adim { karsilama = 0, fotograf = 1, uretim = 2, gelis = 3 };
    Q_ENUM(Adim)
    static QString adimAdi(Adim adim);

    // A chosen photo: `id` is its file name inside fotograflar/.
    struct Foto {
        QString id;
        QString dosya;
        QImage kucuk;
        bool operator==(const Foto& o) const { return id == o.id; }
    };

    // The state of production: running, or stopped with a user message.
    struct Uretim {
        std::optional<QString> hataMetni;
        static Uretim calisiyor() { return {}; }
        static Uretim hata(QString m) { return {std::move(m)}; }
        bool durdu() const { return hataMetni.has_value(); }
        bool operator==(const Uretim&) const = default;
    };

    // Errors of the production job besides the client's.
    struct UretimBasarisiz {};
    struct KlipEksik {
        QString hareket;
    };

    // Reads durum.json (defaults when missing or undecodable) and the saved photos; starts on `karsilama`.
    explicit GirisAkisi(QObject* parent = nullptr);
    ~GirisAkisi() override;

    // --- published properties ---
    Adim adim() const { return adim_; }
    const QList<Foto>& fotograflar() const { return fotograflar_; }
    QString tur() const { return tur_; }
    std::optional<QString> uyari() const { return uyari_; }
    Uretim uretim() const { return uretim_; }
    double ilerleme() const { return ilerleme_; }
    QString asama() const { return asama_; }
    bool baglantiKoptu() const { return baglantiKoptu_; }
    bool hayvanIndi() const { return hayvanIndi_; }
    bool tamamlandi() const { return tamamlandi_; }
    QString ad() const { return ad_; }
    void setAd(const QString& ad); // the name field of the arrival step (two-way)

    // The saved state (in memory; written through Depo::yaz after every change).
    const KayitliDurum& durum() const { return durum_; }

    // hayvanlar/<hayvan>/kareler when durum.hayvan is set and holds a complete frame set.
    std::optional<QString> hayvanKareleri() const;
    // Onboarding finished and the pet's frame set is usable.
    bool girisBitti() const;
    // The configured pet service client, if any.
    const std::optional<Sunucu>& sunucu() const { return sunucu_; }

    // --- callbacks, set by the application delegate before `basla` ---
    std::function<void()> karBaslat;
    std::function<void(int)> oynat;
    std::function<void()> oneGel;
    std::function<void(const QString& kareler, std::function<void()> indi)> hayvanGetir;
    std::function<void(const std::optional<QString>& ad)> bitti;

    // How the production job waits (between status polls, before a clip's next try, on "Ready"): runs
    // `sonra` on the main thread once `ms` milliseconds have passed. A timer of the main loop that dies
    // with the model; tests put a clock of their own here.
    std::function<void(int ms, std::function<void()> sonra)> zamanla;

    // --- actions (views and the test hook) ---
    void basla();
    void fotografaGec();
    void geri();
    void turSec(const QString& tur);
    void fotoEkle(const QStringList& dosyalar);
    void fotoSil(const QString& id);
    // A photo that could not be taken before it became a file (a dropped web address that brought no
    // picture): the same warning and log line as a file that is no photo.
    void fotoAcilamadi(const QString& ad);
    void fotograftanDevam();
    void uretimiSurdur();
    void fotograflariDegistir();
    void adiKaydet(bool ertele);
    void pencereKapandi();

    // The running count of play ticks so far.
    int oyunNo() const { return oyunNo_; }
    bool oyunSayaciCalisiyor() const { return oyunSayaci_ != nullptr; }

signals:
    void adimDegisti(GirisAkisi::Adim adim);
    void fotograflarDegisti();
    void turDegisti();
    void uyariDegisti();
    void uretimDegisti();
    void ilerlemeDegisti();
    void asamaDegisti();
    void baglantiKoptuDegisti();
    void hayvanIndiDegisti();
    void tamamlandiDegisti();
    void adDegisti();
    // After any of the above.
    void degisti();

private:
    // Every step change goes through here, with a reason for the log.
    void git(Adim adim, const QString& neden);
    void kaydet();
    void gunluk(const QString& satir) const;
    void uyariKoy(std::optional<QString> uyari);
    void setUretim(Uretim u);
    void setBaglantiKoptu(bool b);
    void setHayvanIndi(bool b);

    // Play timer: a tick every 16 s while pet making runs.
    void ipuclariniBaslat();
    void ipuclariniDurdur();

    // Back to the photo step with production reset, for the reason given.
    void fotografaDon(const QString& neden);

    // Production (stage text and progress never going down; failure handling).
    void asamaGec(const QString& metin, double deger);
    void setIlerleme(double deger);

    // Photo intake.
    struct FotoGorevi;
    void fotoIsle(std::shared_ptr<FotoGorevi> gorev);
    // A photo made ready in the background: its thumbnail, or none with what the disk said when the photo
    // could not be saved.
    struct HazirFoto {
        std::optional<QImage> kucuk;
        platform::DiskFault disk = platform::DiskFault::none;
    };
    void fotoHazir(std::shared_ptr<FotoGorevi> gorev, const QString& kaynak, const QString& hedef,
                   const HazirFoto& hazir);
    static std::optional<QImage> kucukResim(const QString& dosya);
    QString fotoKlasoru() const;

    // The production job: a token per job, replaced (and so cancelled) when a new job starts. The job runs
    // on the main thread as a chain of client callbacks and timers; each link holds the model through a
    // QPointer and the token, keeps its pending transfer in `istek` (so that cancelling aborts it), and
    // returns without touching the model once `iptal` is set.
    struct Is {
        bool iptal = false;
        SunucuIstegi istek;
        quint64 nesil = 0; // which job this is; background results name it to find their job
        QString sonDurum;  // the status word last logged while polling
        // Read by a frame cut on its worker thread: a cancelled job's cut never moves its result in.
        std::shared_ptr<std::atomic<bool>> kesimIptal = std::make_shared<std::atomic<bool>>(false);
    };
    void isiIptalEt();
    // The job body: upload (unless durum.uretilen is set), polling, clip download, frame cut, landing.
    void isiBaslat(std::shared_ptr<Is> is);
    void uretimiYokla(std::shared_ptr<Is> is, const QString& id);
    struct Indirme;
    void klipleriIndir(std::shared_ptr<Is> is, const QString& id, const QList<HayvanDurumu::Klip>& klipler);
    void klipIndir(std::shared_ptr<Is> is, std::shared_ptr<Indirme> indirme, int deneme);
    void kareleriKes(std::shared_ptr<Is> is, const QString& id, const QMap<QString, QString>& dosyalar);
    struct KesimSonucu;
    void kesimBitti(quint64 nesil, const QString& id, const KesimSonucu& sonuc);
    void hayvaniIndir(std::shared_ptr<Is> is, const QString& id);
    void uretimHatasi(std::exception_ptr hata);
    // The job that a background result belongs to, while it is the current one and not cancelled.
    std::shared_ptr<Is> suankiIs(quint64 nesil) const;
    // Settles frame-set swaps that a crash cut short (the old set moved aside): runs at creation.
    static void yarimDegisimleriKurtar();

    KayitliDurum durum_;
    std::optional<Sunucu> sunucu_;
    std::shared_ptr<Is> is_;
    QTimer* oyunSayaci_ = nullptr;
    int oyunNo_ = 0;

    Adim adim_ = Adim::karsilama;
    QList<Foto> fotograflar_;
    QString tur_ = QStringLiteral("cat");
    std::optional<QString> uyari_;
    Uretim uretim_;
    double ilerleme_ = 0;
    QString asama_;
    bool baglantiKoptu_ = false;
    bool hayvanIndi_ = false;
    bool tamamlandi_ = false;
    QString ad_;
};
