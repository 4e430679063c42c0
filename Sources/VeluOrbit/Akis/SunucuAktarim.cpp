#include "SunucuAktarim.h"

#include "SunucuIndirme.h"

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
        // Every transfer follows its redirects itself (`aktar`), with its limits renewed for each.
        y->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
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

namespace {

bool yonlendirmeKodu(int kod) {
    return kod == 301 || kod == 302 || kod == 303 || kod == 307 || kod == 308;
}

int varsayilanPort(const QUrl& adres) {
    return adres.port(adres.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

// One transfer across its redirects. Each hop is a request of its own, so the network layer applies the
// read buffer limit to it; the bytes of the body are counted as they are read.
class Aktarim : public QObject {
public:
    Aktarim(QNetworkRequest istek, std::optional<QByteArray> govde, const Kurallar& kurallar, Olaylar olaylar,
            QObject* baglam)
        : QObject(baglam ? baglam : oturum()), istek_(std::move(istek)), govde_(std::move(govde)),
          kurallar_(kurallar), olaylar_(std::move(olaylar)), ilk_(istek_.url()),
          durum_(std::make_shared<SunucuIstegi::Durum>()) {
        auto* zamanlayici = new QTimer(this);
        zamanlayici->setSingleShot(true);
        connect(zamanlayici, &QTimer::timeout, this, [this] { bitir(Bitis::sureAsildi); });
        zamanlayici->start(kurallar_.toplamMs);
        gonder();
    }

    ~Aktarim() override {
        // Gone with its context before the end: the transfer stops without an answer.
        if (yanit_) birak();
    }

    std::shared_ptr<SunucuIstegi::Durum> durum() const { return durum_; }

private:
    void gonder() {
        istek_.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        istek_.setTransferTimeout(kurallar_.bostaMs);
        yanit_ = govde_ ? oturum()->post(istek_, *govde_) : oturum()->get(istek_);
        yanit_->setReadBufferSize(okumaTamponu);
        durum_->yanit = yanit_;
        connect(yanit_, &QNetworkReply::metaDataChanged, this, &Aktarim::basliklar);
        connect(yanit_, &QNetworkReply::readyRead, this, &Aktarim::oku);
        connect(yanit_, &QNetworkReply::finished, this, [this, y = yanit_.data()] {
            if (!basliklarGeldi_ && httpKodu(y)) basliklar();
            oku();
            // Unless the headers sent it on, or the body ended it already.
            if (yanit_ == y) bitir(Bitis::yanit);
        });
    }

    void basliklar() {
        if (!yanit_ || basliklarGeldi_) return;
        basliklarGeldi_ = true;
        const std::optional<int> kod = httpKodu(yanit_);
        const QByteArray konum = yanit_->rawHeader("Location");
        if (kod && yonlendirmeKodu(*kod) && !konum.isEmpty()) return yonlendir(*kod, konum);
        const QVariant uzunluk = yanit_->header(QNetworkRequest::ContentLengthHeader);
        if (uzunluk.isValid() && uzunluk.toLongLong() > kurallar_.enCokBayt) bitir(Bitis::cokBuyuk);
    }

    void yonlendir(int kod, const QByteArray& konum) {
        const QUrl nereden = yanit_->url();
        const QUrl nereye = nereden.resolved(QUrl::fromEncoded(konum));
        if (++yonlendirme_ > kurallar_.enCokYonlendirme ||
            !yonlendirmeIzinli(kurallar_.yonlendirme, ilk_, nereden, nereye))
            return bitir(Bitis::yonlendirmeReddi);
        if (kod == 303 || ((kod == 301 || kod == 302) && govde_)) {
            govde_.reset();
            istek_.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
        }
        birak();
        istek_.setUrl(nereye);
        basliklarGeldi_ = false;
        okunan_ = 0;
        gonder();
    }

    void oku() {
        if (!yanit_ || !basliklarGeldi_ || !yanit_->isOpen()) return;
        while (yanit_ && yanit_->bytesAvailable() > 0) {
            const QByteArray parca = yanit_->read(okumaTamponu);
            okunan_ += parca.size();
            if (okunan_ > kurallar_.enCokBayt) return bitir(Bitis::cokBuyuk);
            if (olaylar_.parca && !olaylar_.parca(parca)) return bitir(Bitis::durduruldu);
        }
    }

    // Lets go of the current reply without hearing from it again.
    void birak() {
        QNetworkReply* y = yanit_;
        yanit_ = nullptr;
        y->disconnect(this);
        y->abort();
        y->deleteLater();
    }

    void bitir(Bitis bitis) {
        if (!yanit_) return;
        QNetworkReply* y = yanit_;
        y->disconnect(this);
        if (bitis != Bitis::yanit) y->abort();
        yanit_ = nullptr;
        durum_->bitti = true;
        y->deleteLater();
        deleteLater();
        // The answer may end the context, and this object with it: nothing of it is touched afterwards.
        const auto bitince = std::move(olaylar_.bitince);
        if (bitince) bitince(y, bitis);
    }

    QNetworkRequest istek_;
    std::optional<QByteArray> govde_;
    const Kurallar kurallar_;
    Olaylar olaylar_;
    const QUrl ilk_;
    std::shared_ptr<SunucuIstegi::Durum> durum_;
    QPointer<QNetworkReply> yanit_; // the transfer client deletes its replies before their transfers
    bool basliklarGeldi_ = false;
    qint64 okunan_ = 0;
    int yonlendirme_ = 0;
};

} // namespace

bool yonlendirmeIzinli(Yonlendirme kural, const QUrl& ilk, const QUrl& nereden, const QUrl& nereye) {
    if (!SunucuIndirme::webAdresi(nereye)) return false;
    const QString sema = nereye.scheme().toLower();
    if (kural == Yonlendirme::ayniKaynak)
        return sema == ilk.scheme().toLower() &&
               nereye.host().compare(ilk.host(), Qt::CaseInsensitive) == 0 &&
               varsayilanPort(nereye) == varsayilanPort(ilk);
    return !(nereden.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
             sema == QLatin1String("http"));
}

SunucuIstegi aktar(QNetworkRequest istek, std::optional<QByteArray> govde, const Kurallar& kurallar,
                   Olaylar olaylar, QObject* baglam) {
    auto* aktarim = new Aktarim(std::move(istek), std::move(govde), kurallar, std::move(olaylar), baglam);
    return SunucuIstegi(aktarim->durum());
}

std::optional<int> httpKodu(QNetworkReply* yanit) {
    const QVariant v = yanit->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!v.isValid()) return std::nullopt;
    return v.toInt();
}

} // namespace SunucuAktarim
