#include "SunucuAktarim.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThread>

void SunucuIstegi::iptal() const {
    if (d_ && !d_->bitti && d_->yanit) d_->yanit->abort();
}

bool SunucuIstegi::bitti() const {
    return !d_ || d_->bitti;
}

namespace SunucuAktarim {

// On the main thread the transfer client belongs to the application object, so transfers still running
// at quit are aborted before Qt's network thread goes away. Cookies and credentials live in memory only;
// there is no cache.
QNetworkAccessManager* oturum() {
    thread_local QNetworkAccessManager* yonetici = [] {
        QCoreApplication* app = QCoreApplication::instance();
        auto* y = new QNetworkAccessManager(app && app->thread() == QThread::currentThread() ? app : nullptr);
        y->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        return y;
    }();
    return yonetici;
}

QNetworkRequest istekHazirla(const QUrl& adres, int bostaMs) {
    QNetworkRequest istek(adres);
    istek.setRawHeader("Accept", "application/json");
    istek.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Tamsel-macOS"));
    istek.setTransferTimeout(bostaMs);
    istek.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    istek.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return istek;
}

void sinirla(QNetworkReply* yanit, int toplamMs, bool* asildi) {
    yanit->setReadBufferSize(okumaTamponu);
    auto* zamanlayici = new QTimer(yanit);
    zamanlayici->setSingleShot(true);
    QObject::connect(zamanlayici, &QTimer::timeout, yanit, [yanit, asildi] {
        *asildi = true;
        yanit->abort();
    });
    zamanlayici->start(toplamMs);
}

std::optional<int> httpKodu(QNetworkReply* yanit) {
    const QVariant v = yanit->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!v.isValid()) return std::nullopt;
    return v.toInt();
}

} // namespace SunucuAktarim
