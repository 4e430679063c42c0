#include "FotografIndir.h"

#include "Platform/HeifImage.h"
#include "SunucuAktarim.h"
#include "SunucuIndirme.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <memory>

namespace {

// Whether the bytes are a picture, cheaply enough for the main thread: Qt's formats are decoded small, and
// a phone photo's container is only read, since HEIF has no small decoding (a camera picture takes a second
// and hundreds of megabytes). The photo step decodes every picture again, off the main thread.
bool resimMi(const QByteArray& veri) {
    if (platform::isHeif(veri)) return !platform::heifImageSize(veri).isEmpty();
    QBuffer tampon;
    tampon.setData(veri);
    tampon.open(QIODevice::ReadOnly);
    QImageReader okuyucu(&tampon);
    okuyucu.setDecideFormatFromContent(true);
    const QSize boyut = okuyucu.size();
    if (!boyut.isValid() || boyut.isEmpty()) return false;
    okuyucu.setScaledSize(boyut.scaled(64, 64, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return !okuyucu.read().isNull();
}

} // namespace

FotografIndirici::FotografIndirici(QObject* parent) : QObject(parent) {}

QString FotografIndirici::dosyaAdi(const QUrl& adres) {
    QString ad;
    for (const QChar c : adres.fileName())
        if (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_'))
            ad += c;
    while (ad.startsWith(QLatin1Char('.')))
        ad.remove(0, 1);
    return ad.isEmpty() ? QStringLiteral("web-foto") : ad.left(100);
}

void FotografIndirici::indir(const QUrl& adres, const QString& klasor,
                             std::function<void(std::optional<QString>)> bitti) {
    if (!SunucuIndirme::webAdresi(adres)) {
        bitti(std::nullopt);
        return;
    }
    QNetworkRequest istek(adres);
    // Redirects are followed only while they stay on http or https and never from https down to http.
    istek.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    istek.setMaximumRedirectsAllowed(5);
    istek.setTransferTimeout(bostaSureMs);
    QNetworkReply* yanit = SunucuAktarim::oturum()->get(istek);
    // The body waits in the socket rather than in memory while the main thread is busy.
    yanit->setReadBufferSize(SunucuAktarim::okumaTamponu);

    struct Durum {
        QByteArray veri;
        bool reddedildi = false;
    };
    auto durum = std::make_shared<Durum>();
    const qint64 sinir = enCokBayt;
    auto reddet = [yanit, durum] {
        durum->reddedildi = true;
        yanit->abort();
    };
    QTimer::singleShot(toplamSureMs, yanit, reddet);
    connect(yanit, &QNetworkReply::redirected, yanit, [reddet](const QUrl& yeni) {
        if (!SunucuIndirme::webAdresi(yeni)) reddet();
    });
    connect(yanit, &QNetworkReply::metaDataChanged, yanit, [yanit, reddet, sinir] {
        const QVariant uzunluk = yanit->header(QNetworkRequest::ContentLengthHeader);
        if (uzunluk.isValid() && uzunluk.toLongLong() > sinir) reddet();
    });
    connect(yanit, &QNetworkReply::readyRead, yanit, [yanit, durum, reddet, sinir] {
        if (durum->reddedildi) return;
        durum->veri += yanit->readAll();
        if (durum->veri.size() > sinir) reddet();
    });
    connect(yanit, &QNetworkReply::finished, this, [yanit, durum, klasor, adres, bitti = std::move(bitti)] {
        yanit->deleteLater();
        if (!durum->reddedildi && yanit->isOpen()) durum->veri += yanit->readAll();
        const int kod = yanit->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (durum->reddedildi || yanit->error() != QNetworkReply::NoError || kod < 200 || kod > 299 ||
            !resimMi(durum->veri))
            return bitti(std::nullopt);
        const QString yol = QDir(klasor).filePath(dosyaAdi(adres));
        QSaveFile dosya(yol);
        if (!dosya.open(QIODevice::WriteOnly) || dosya.write(durum->veri) != durum->veri.size() ||
            !dosya.commit())
            return bitti(std::nullopt);
        bitti(yol);
    });
}
