#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QThread;

// A stand-in for the pet service on 127.0.0.1: takes the upload, walks the pet through the statuses the
// test sets (one step per status request, no clock involved), serves clips from a folder, records every
// request, and fails on demand in each way the client must handle. Used by the client and flow tests and
// by the `petservice` tool.
namespace petservice {

struct Istek {
    QByteArray yontem;
    QByteArray yol;                          // the request target as sent (path and query)
    QHash<QByteArray, QByteArray> basliklar; // names in lower case
    QByteArray govde;
};

// One status reply of the schedule. `ilerleme` is sent as it stands (any JSON type; undefined leaves the
// key out). With `durum` "done" the reply lists the clips.
struct Adim {
    QString durum;
    QJsonValue ilerleme = QJsonValue::Undefined;
};

enum class Rota { olustur, durum, klip };

// A fault for the next request(s) of a route.
struct Ariza {
    enum class Tur {
        hataDurumu,    // `kod` with `govde` (e.g. 404 with {"error": "..."}, 500 with HTML)
        hamYanit,      // 200 with `govde` as it stands (broken JSON, a list, an HTML page)
        petIdYok,      // create: 200 {"ok": true} without "pet_id"
        yavas,         // the normal reply after `gecikmeMs`
        baglantiKopar, // the connection is closed without a reply
        yarimGovde,    // headers with the full length, half the body, then the connection is closed
        sonsuzGovde,   // a success reply without a length whose body never ends (sent as fast as it is read)
        yonlendirme,   // `kod` (a 3xx) with the address in `govde` as its Location, and no body
    };
    Tur tur = Tur::hataDurumu;
    int kod = 500;
    QByteArray govde;
    int gecikmeMs = 0;
    int kez = 1; // how many requests it applies to; -1: all

    static Ariza hata(int kod, QByteArray govde) { return make(Tur::hataDurumu, kod, std::move(govde), 0); }
    static Ariza ham(QByteArray govde) { return make(Tur::hamYanit, 200, std::move(govde), 0); }
    static Ariza petIdsiz() { return make(Tur::petIdYok, 200, {}, 0); }
    static Ariza yavasla(int ms) { return make(Tur::yavas, 200, {}, ms); }
    static Ariza kopar() { return make(Tur::baglantiKopar, 0, {}, 0); }
    static Ariza yarim() { return make(Tur::yarimGovde, 200, {}, 0); }
    static Ariza sonsuz() { return make(Tur::sonsuzGovde, 200, {}, 0); }
    static Ariza yonlendir(int kod, const QUrl& hedef) {
        return make(Tur::yonlendirme, kod, hedef.toEncoded(), 0);
    }
    Ariza kere(int n) const {
        Ariza a = *this;
        a.kez = n;
        return a;
    }

private:
    static Ariza make(Tur t, int k, QByteArray g, int ms) {
        Ariza a;
        a.tur = t;
        a.kod = k;
        a.govde = std::move(g);
        a.gecikmeMs = ms;
        return a;
    }
};

class PetServisi : public QObject {
    Q_OBJECT

public:
    explicit PetServisi(QObject* parent = nullptr);
    ~PetServisi() override;

    // Listens on 127.0.0.1 (port 0: the system picks one).
    bool dinle(quint16 port = 0);
    // Stops listening (connections are refused from then on).
    void kapat();
    quint16 port() const;
    // http://127.0.0.1:<port> followed by the sub-path, if any; what the client takes as base address.
    QUrl taban() const;
    void setAltYol(const QString& altYol) { altYol_ = altYol; }

    void setPetId(const QString& id) { petId_ = id; }
    void setTakvim(const QList<Adim>& takvim) { takvim_ = takvim; }
    // Clips are the ".mp4" files of this folder; a file "walk.mp4" is the clip of the motion "walk".
    void setKlipKlasoru(const QString& klasor) { klipKlasoru_ = klasor; }
    // Motions left out of the "done" reply.
    void setEksikKlipler(const QStringList& hareketler) { eksikKlipler_ = hareketler; }
    // Raw entries appended to the "done" reply's "clips".
    void setEkKlipler(const QJsonArray& girdiler) { ekKlipler_ = girdiler; }
    void arizaKoy(Rota rota, const Ariza& ariza) { arizalar_[rota].append(ariza); }
    void arizalariTemizle() { arizalar_.clear(); }

    const QList<Istek>& istekler() const { return istekler_; }
    int durumSorusu() const { return durumSorusu_; }
    // The bytes of endless bodies handed to the connections so far (readable from any thread): what a
    // client pulled, give or take the socket buffers.
    qint64 sonsuzGonderilen() const { return sonsuzGonderilen_; }
    // The clip address of a file name of the clip folder.
    QUrl klipAdresi(const QString& ad) const;

signals:
    void istekGeldi(const petservice::Istek& istek);

private:
    void baglanti();
    void oku(QTcpSocket* soket);
    void yanitla(QTcpSocket* soket, const Istek& istek);
    void normalYanit(QTcpSocket* soket, Rota rota, const QString& parca, bool yarim);
    void gonder(QTcpSocket* soket, int kod, const QByteArray& tur, const QByteArray& govde,
                bool yarim = false);
    void sonsuzGonder(QTcpSocket* soket);
    std::optional<Ariza> arizaAl(Rota rota);

    QTcpServer* sunucu_ = nullptr;
    QString altYol_;
    QString petId_ = QStringLiteral("pet-1");
    QList<Adim> takvim_{{QStringLiteral("done"), 1.0}};
    QString klipKlasoru_;
    QStringList eksikKlipler_;
    QJsonArray ekKlipler_;
    QHash<Rota, QList<Ariza>> arizalar_;
    QList<Istek> istekler_;
    int durumSorusu_ = 0;
    std::atomic<qint64> sonsuzGonderilen_ = 0;
};

// The service on a thread of its own, so that it answers while the caller's thread is busy or blocked
// (a whole-application test waiting for output, a client that reads slowly). `ayarla` runs on that
// thread and returns when done.
class AyriIplikteServis {
public:
    AyriIplikteServis();
    ~AyriIplikteServis();
    void ayarla(const std::function<void(PetServisi&)>& f);
    // Empty when the service could not listen.
    QUrl taban() const { return taban_; }

private:
    QThread* iplik_;
    QObject* baglam_;
    PetServisi* servis_ = nullptr;
    QUrl taban_;
};

} // namespace petservice
