/*
 * Plays the pet service over plain HTTP on the loopback address. Bytes from each connection gather
 * in a buffer until a whole request is parsed; the request is then recorded, announced by signal,
 * matched to a route, and answered either by the next queued fault of that route or by the normal
 * reply. The setters' values are read when a reply is made, so a test can change them between
 * requests. A wrapper runs the same service on its own thread and hands it to callers through a
 * blocking call.
 */
#include "LoopbackService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace petservice {

namespace {

QByteArray durumMetni(int kod) {
    switch (kod) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Whether the buffer holds a whole request; fills `istek` and drops it from the buffer when it does.
bool istekAyir(QByteArray& tampon, Istek& istek) {
    const qsizetype son = tampon.indexOf("\r\n\r\n");
    if (son < 0) return false;
    const QList<QByteArray> satirlar = tampon.left(son).split('\n');
    if (satirlar.isEmpty()) return false;
    // Splitting at the line feed leaves a carriage return that trimming removes. A missing method
    // or path comes back empty, so such a request ends up at the 404 reply.
    const QList<QByteArray> ilk = satirlar.first().trimmed().split(' ');
    Istek yeni;
    yeni.yontem = ilk.value(0);
    yeni.yol = ilk.value(1);
    for (qsizetype i = 1; i < satirlar.size(); ++i) {
        const qsizetype iki = satirlar[i].indexOf(':');
        if (iki < 0) continue;
        yeni.basliklar.insert(satirlar[i].left(iki).trimmed().toLower(), satirlar[i].mid(iki + 1).trimmed());
    }
    const qint64 uzunluk = yeni.basliklar.value("content-length", "0").toLongLong();
    // The buffer stays untouched until everything is there: with the blank line found at 80 and a
    // length of 20, 104 bytes are needed.
    if (tampon.size() < son + 4 + uzunluk) return false;
    yeni.govde = tampon.mid(son + 4, uzunluk);
    tampon.remove(0, son + 4 + uzunluk);
    istek = yeni;
    return true;
}

} // namespace

PetServisi::PetServisi(QObject* parent) : QObject(parent), sunucu_(new QTcpServer(this)) {
    connect(sunucu_, &QTcpServer::newConnection, this, &PetServisi::baglanti);
}

PetServisi::~PetServisi() = default;

bool PetServisi::dinle(quint16 port) {
    return sunucu_->listen(QHostAddress::LocalHost, port);
}

void PetServisi::kapat() {
    sunucu_->close();
}

quint16 PetServisi::port() const {
    return sunucu_->serverPort();
}

QUrl PetServisi::taban() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()) + altYol_);
}

// Clip addresses leave out the sub-path, matching the route check, which expects /clips/ at the
// root.
QUrl PetServisi::klipAdresi(const QString& ad) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/clips/").arg(port()) + ad);
}

void PetServisi::baglanti() {
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QTcpSocket* soket = sunucu_->nextPendingConnection()) {
        auto* tampon = new QByteArray;
        connect(soket, &QTcpSocket::readyRead, this, [this, soket, tampon] {
            *tampon += soket->readAll();
            Istek istek;
            // One request per connection: every reply closes it.
            if (istekAyir(*tampon, istek)) {
                // Stops further bytes from being parsed as a second request. It cuts only the link
                // to this object; the two connections below that free the socket and its buffer
                // stay.
                soket->disconnect(this);
                istekler_.append(istek);
                // The request is recorded before the signal and faults are looked up after it, so
                // a directly connected slot sees the request in the list and can still queue a
                // fault for it.
                emit istekGeldi(istek);
                yanitla(soket, istek);
            }
        });
        connect(soket, &QTcpSocket::disconnected, soket, &QObject::deleteLater);
        connect(soket, &QObject::destroyed, [tampon] { delete tampon; });
    }
}

std::optional<Ariza> PetServisi::arizaAl(Rota rota) {
    QList<Ariza>& liste = arizalar_[rota];
    if (liste.isEmpty()) return std::nullopt;
    Ariza a = liste.first();
    // The copy is taken before the count drops. A count of 3 serves three requests and is then
    // removed; -1 never counts down, so it stays in front of later faults until the list is
    // cleared.
    if (liste.first().kez > 0 && --liste.first().kez == 0) liste.removeFirst();
    return a;
}

void PetServisi::gonder(QTcpSocket* soket, int kod, const QByteArray& tur, const QByteArray& govde,
                        bool yarim) {
    QByteArray yanit = "HTTP/1.1 " + QByteArray::number(kod) + ' ' + durumMetni(kod) + "\r\n";
    yanit += "Content-Type: " + tur + "\r\n";
    yanit += "Content-Length: " + QByteArray::number(govde.size()) + "\r\n";
    yanit += "Connection: close\r\n\r\n";
    // The announced length is that of the full body, so a 10-byte body cut to 5 is recognisably
    // incomplete.
    yanit += yarim ? govde.left(govde.size() / 2) : govde;
    soket->write(yanit);
    soket->disconnectFromHost();
}

void PetServisi::sonsuzGonder(QTcpSocket* soket) {
    soket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nConnection: close\r\n\r\n");
    // Topped up as the peer reads, so the service itself never holds more than about a megabyte.
    const QByteArray parca(256 * 1024, '\0');
    auto doldur = [this, soket, parca] {
        while (soket->state() == QAbstractSocket::ConnectedState && soket->bytesToWrite() < 1024 * 1024) {
            soket->write(parca);
            sonsuzGonderilen_ += parca.size();
        }
    };
    connect(soket, &QTcpSocket::bytesWritten, soket, doldur);
    doldur();
}

void PetServisi::yanitla(QTcpSocket* soket, const Istek& istek) {
    const QString yol = QString::fromUtf8(istek.yol);
    const QString onEk = altYol_ + QStringLiteral("/v1/pets");
    Rota rota;
    QString parca;
    if (istek.yontem == "POST" && yol == onEk)
        rota = Rota::olustur;
    else if (istek.yontem == "GET" && yol.startsWith(onEk + QLatin1Char('/'))) {
        rota = Rota::durum;
        parca = yol.mid(onEk.size() + 1);
    } else if (istek.yontem == "GET" && yol.startsWith(QStringLiteral("/clips/"))) {
        rota = Rota::klip;
        parca = yol.mid(7);
    } else {
        // Answered before any fault is taken, so a stray request does not use one up.
        gonder(soket, 404, "application/json", R"({"error":"no such route"})");
        return;
    }

    const std::optional<Ariza> ariza = arizaAl(rota);
    if (ariza && ariza->tur == Ariza::Tur::yavas) {
        // The delayed reply is the normal one.
        QTimer::singleShot(ariza->gecikmeMs, soket,
                           [this, soket, rota, parca] { normalYanit(soket, rota, parca, false); });
        return;
    }
    if (ariza) {
        switch (ariza->tur) {
        case Ariza::Tur::hataDurumu:
            gonder(soket, ariza->kod, "application/json", ariza->govde);
            return;
        case Ariza::Tur::hamYanit:
            gonder(soket, 200, "application/json", ariza->govde);
            return;
        case Ariza::Tur::baglantiKopar:
            soket->abort();
            return;
        case Ariza::Tur::petIdYok:
            if (rota == Rota::olustur) {
                gonder(soket, 200, "application/json", R"({"ok":true})");
                return;
            }
            // On the other routes this fault changes nothing in the reply, yet it has already been
            // counted.
            break;
        case Ariza::Tur::sonsuzGovde:
            sonsuzGonder(soket);
            return;
        case Ariza::Tur::yonlendirme:
            soket->write("HTTP/1.1 " + QByteArray::number(ariza->kod) + ' ' + durumMetni(ariza->kod) +
                         "\r\nLocation: " + ariza->govde +
                         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            soket->disconnectFromHost();
            return;
        case Ariza::Tur::yarimGovde:
        case Ariza::Tur::yavas:
            break;
        }
    }
    normalYanit(soket, rota, parca, ariza && ariza->tur == Ariza::Tur::yarimGovde);
}

void PetServisi::normalYanit(QTcpSocket* soket, Rota rota, const QString& parca, bool yarim) {
    switch (rota) {
    case Rota::olustur: {
        QJsonObject o{{QStringLiteral("pet_id"), petId_}};
        gonder(soket, 200, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact), yarim);
        return;
    }
    case Rota::durum: {
        if (parca != petId_) {
            gonder(soket, 404, "application/json", R"({"error":"unknown pet"})");
            return;
        }
        // The index stops at the last step: three steps answer requests 0, 1 and 2 in turn, and
        // the third repeats from then on. Requests for an unknown pet return above and do not
        // advance it.
        const Adim adim = takvim_.isEmpty()
                              ? Adim{QStringLiteral("queued"), 0.0}
                              : takvim_.value(std::min<qsizetype>(durumSorusu_, takvim_.size() - 1));
        ++durumSorusu_;
        QJsonObject o{{QStringLiteral("status"), adim.durum}};
        if (!adim.ilerleme.isUndefined()) o.insert(QStringLiteral("progress"), adim.ilerleme);
        if (adim.durum == QLatin1String("done")) {
            QJsonArray klipler;
            const QStringList dosyalar =
                klipKlasoru_.isEmpty()
                    ? QStringList()
                    : QDir(klipKlasoru_).entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name);
            for (const QString& d : dosyalar) {
                const QString hareket = QFileInfo(d).completeBaseName();
                if (eksikKlipler_.contains(hareket)) continue;
                klipler.append(QJsonObject{{QStringLiteral("motion"), hareket},
                                           {QStringLiteral("url"), klipAdresi(d).toString()}});
            }
            for (const QJsonValue& v : ekKlipler_)
                klipler.append(v);
            o.insert(QStringLiteral("clips"), klipler);
        }
        gonder(soket, 200, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact), yarim);
        return;
    }
    case Rota::klip: {
        QFile dosya(QDir(klipKlasoru_).filePath(QFileInfo(parca).fileName()));
        if (klipKlasoru_.isEmpty() || parca.contains(QLatin1Char('/')) || !dosya.open(QIODevice::ReadOnly)) {
            gonder(soket, 404, "text/plain", "not found");
            return;
        }
        gonder(soket, 200, "video/mp4", dosya.readAll(), yarim);
        return;
    }
    }
}

AyriIplikteServis::AyriIplikteServis() : iplik_(new QThread), baglam_(new QObject) {
    baglam_->moveToThread(iplik_);
    iplik_->start();
    // Creates the service on the new thread and waits for its attempt to listen, so taban() is
    // settled when construction ends.
    ayarla([](PetServisi&) {});
}

AyriIplikteServis::~AyriIplikteServis() {
    // The service must be deleted on its own thread while that thread's event loop still runs; the
    // context object can go only after the thread has finished.
    QMetaObject::invokeMethod(
        baglam_, [this] { delete servis_; }, Qt::BlockingQueuedConnection);
    iplik_->quit();
    iplik_->wait();
    delete baglam_;
    delete iplik_;
}

// Blocks until f has run, which is why capturing it by reference works. Calling this from the
// service's own thread, for instance inside f, would deadlock.
void AyriIplikteServis::ayarla(const std::function<void(PetServisi&)>& f) {
    QMetaObject::invokeMethod(
        baglam_,
        [this, &f] {
            if (!servis_) {
                servis_ = new PetServisi;
                // Set once, at creation, before f runs; a sub-path chosen later does not appear in
                // it.
                if (servis_->dinle()) taban_ = servis_->taban();
            }
            f(*servis_);
        },
        Qt::BlockingQueuedConnection);
}

} // namespace petservice
