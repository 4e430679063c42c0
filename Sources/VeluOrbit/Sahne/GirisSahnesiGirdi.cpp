// Pointer and drag input of the scene: one hit test for hovering and clicking, and photos dropped on the
// photo step.
#include "Akis/FotografIndir.h"
#include "Akis/SunucuIndirme.h"
#include "BirakmaKlasoru.h"
#include "GirisOyunu.h"
#include "GirisSahnesi.h"
#include "Platform/windows/DirectSave.h"

#include <QDir>
#include <QImageWriter>
#include <QMimeData>
#include <QSysInfo>

using namespace platform::layers;

namespace {

// The mini-game's little screen on the making step.
const QRectF kKucukEkran(36, 86, 648, 244);

// A file on this machine: a file URL with a path and no host, or this machine's own name.
bool yerelDosya(const QUrl& url) {
    if (!url.isLocalFile() || url.path().isEmpty()) return false;
    const QString makine = url.host();
    return makine.isEmpty() || makine.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
           makine.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

// The first web address of a drop that brings neither files nor a picture (what browsers offer for many
// images).
std::optional<QUrl> webAdresi(const QMimeData& veri) {
    if (veri.hasUrls())
        for (const QUrl& url : veri.urls())
            if (SunucuIndirme::webAdresi(url)) return url;
    return std::nullopt;
}

QImage tamRenkli(const QImage& resim) {
    return resim.convertToFormat(resim.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

bool birakilabilir(const QMimeData& veri) {
    if (veri.hasUrls())
        for (const QUrl& url : veri.urls())
            if (yerelDosya(url) || SunucuIndirme::webAdresi(url)) return true;
    return veri.hasImage() || veri.hasFormat(QStringLiteral("image/tiff")) ||
           veri.hasFormat(QStringLiteral("image/png")) || platform::offersDirectSave(veri);
}

} // namespace

std::optional<GirisSahnesi::Hedef> GirisSahnesi::hedef(QPointF nokta) const {
    using Adim = GirisAkisi::Adim;
    const bool fotoAdimi = durum_.adim == Adim::fotograf;

    if (fotoAdimi) {
        // Only the part of a card above the front panel's edge counts; the rest is inside the folder.
        const double onUst = agizY() - 2;
        for (auto it = fotolar_.crbegin(); it != fotolar_.crend(); ++it) {
            const auto kart = fotoKatmanlari_.constFind(it->id);
            if (kart == fotoKatmanlari_.cend()) continue;
            const QRectF b = (*kart)->bounds();
            QPolygonF koseler;
            for (const QPointF& k : {b.topLeft(), b.topRight(), b.bottomLeft(), b.bottomRight()})
                koseler << kok_->convertPoint(k, kart->get());
            const QRectF alan = koseler.boundingRect().adjusted(-4, -4, 4, 4);
            if (alan.contains(nokta) && nokta.y() > onUst) return Hedef{Hedef::Tur::kart, it->id, nullptr};
        }
    }

    for (auto it = oyuncular_.crbegin(); it != oyuncular_.crend(); ++it) {
        const OyuncuPtr& o = *it;
        if (!o || o->mesgul || !o->kok) continue;
        const QPointF p = o->kok->presentationValue(u"position").toPoint();
        const double w = o->dizi.boyut.width(), h = o->dizi.boyut.height();
        const double m = o->yon > 0 ? o->dizi.merkez : 1 - o->dizi.merkez;
        const QRectF alan = QRectF(p.x() - m * w, p.y(), w, h).adjusted(14, 4, -14, -4);
        if (alan.contains(nokta)) return Hedef{Hedef::Tur::hayvan, {}, o};
    }

    for (auto it = haplar_.cbegin(); it != haplar_.cend(); ++it) {
        if (!it->zemin || !it->zemin->frame().adjusted(-4, -4, 4, 4).contains(nokta)) continue;
        for (const OyuncuPtr& o : oyuncular_)
            if (o && o->etiket == it.key()) return Hedef{Hedef::Tur::hayvan, {}, o};
    }

    if (fotoAdimi) {
        const double en = 2 * genislikOran * K * klasorOlcek_, boy = 0.75 * K * klasorOlcek_;
        const QRectF klasor(klasorX_ - en / 2, klasorY_, en, boy);
        if (klasor.contains(nokta) || birakmaKutusu_.contains(nokta))
            return Hedef{Hedef::Tur::klasor, {}, nullptr};
    }
    return std::nullopt;
}

void GirisSahnesi::mouseMoved(QPointF nokta) {
    const auto imlec = [this](Qt::CursorShape s) {
        if (imlecIstendi) imlecIstendi(s);
    };
    if (durum_.adim == GirisAkisi::Adim::uretim) {
        imlec(kKucukEkran.contains(nokta) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return;
    }
    const auto h = hedef(nokta);
    if (!h) {
        ustundeki_.reset();
        imlec(Qt::ArrowCursor);
        return;
    }
    imlec(Qt::PointingHandCursor);
    if (h->tur != Hedef::Tur::hayvan) {
        ustundeki_.reset();
        return;
    }
    if (h->oyuncu == ustundeki_) return;
    // The hover reaction sees the animal the pointer was over last; only then does this one become it.
    hayvanUstunde(h->oyuncu);
    ustundeki_ = h->oyuncu;
}

void GirisSahnesi::mouseExited() {
    ustundeki_.reset();
    if (imlecIstendi) imlecIstendi(Qt::ArrowCursor);
}

bool GirisSahnesi::mouseDown(QPointF nokta) {
    if (durum_.adim == GirisAkisi::Adim::uretim && oyun_ && oyun_->tikla(nokta)) return true;
    const auto h = hedef(nokta);
    if (!h) return false; // the empty background drags the window
    switch (h->tur) {
    case Hedef::Tur::kart:
        if (fotoSilindi) fotoSilindi(h->id);
        break;
    case Hedef::Tur::hayvan:
        hayvanaTiklandi(h->oyuncu);
        break;
    case Hedef::Tur::klasor:
        klasoreBasildi();
        break;
    }
    return true;
}

void GirisSahnesi::klasoreBasildi() {
    klasorYut(0);
    if (klasorTiklandi) klasorTiklandi();
}

bool GirisSahnesi::draggingEntered(const QMimeData& veri) {
    if (durum_.adim != GirisAkisi::Adim::fotograf) return false;
    // Only what a drop can take is offered a copy: local files, a picture or a web address. Text and the
    // like neither raise the folder nor show the copy badge.
    if (!birakilabilir(veri)) return false;
    klasoruKaldir(true);
    return true;
}

bool GirisSahnesi::draggingUpdated() {
    return durum_.adim == GirisAkisi::Adim::fotograf;
}

void GirisSahnesi::draggingExited() {
    klasoruKaldir(false);
}

void GirisSahnesi::draggingEnded() {
    klasoruKaldir(false);
}

bool GirisSahnesi::performDragOperation(const QMimeData& veri, QPointF nokta) {
    if (durum_.adim != GirisAkisi::Adim::fotograf) return false;
    klasoruKaldir(false);

    // Files: local ones only; anything else a source offers as a URL is ignored.
    QList<QUrl> dosyalar;
    if (veri.hasUrls())
        for (const QUrl& url : veri.urls())
            if (yerelDosya(url)) dosyalar << url;
    if (!dosyalar.isEmpty()) {
        sonBirakma_ = nokta;
        if (fotoBirakildi) fotoBirakildi(dosyalar);
        return true;
    }

    // A file the source writes only now, when asked: into a fresh private folder.
    QString klasor;
    if (platform::offersDirectSave(veri)) {
        klasor = BirakmaKlasoru::yap();
        if (klasor.isEmpty()) return false;
        if (const auto dosya = platform::receiveDirectSave(veri, klasor)) {
            sonBirakma_ = nokta;
            if (fotoBirakildi) fotoBirakildi({QUrl::fromLocalFile(*dosya)});
            return true;
        }
    }

    // A picture handed over as image data becomes a file of its own in a fresh private folder.
    const QImage resim = veri.hasImage() ? qvariant_cast<QImage>(veri.imageData()) : QImage();
    if (resim.isNull()) return webFotografiAl(veri, nokta);
    if (klasor.isEmpty()) klasor = BirakmaKlasoru::yap();
    if (klasor.isEmpty()) return false;
    const QString yol = QDir(klasor).filePath(QStringLiteral("resim.tiff"));
    QImageWriter yazici(yol, "tiff");
    // Written in full colour: Qt's TIFF writer keeps no colour table, so a 1-bit or palette picture
    // written as it stands comes out black.
    if (!yazici.write(tamRenkli(resim))) return false;
    sonBirakma_ = nokta;
    if (fotoBirakildi) fotoBirakildi({QUrl::fromLocalFile(yol)});
    return true;
}

bool GirisSahnesi::webFotografiAl(const QMimeData& veri, QPointF nokta) {
    const auto adres = webAdresi(veri);
    if (!adres) return false;
    const QString klasor = BirakmaKlasoru::yap();
    if (klasor.isEmpty()) return false;
    sonBirakma_ = nokta;
    if (!indirici_) indirici_ = new FotografIndirici(this);
    const QString ad = FotografIndirici::dosyaAdi(*adres);
    // The answer comes later; the downloader belongs to the scene, so it never reaches a scene that is gone.
    indirici_->indir(*adres, klasor, [this, ad](std::optional<QString> dosya) {
        if (!dosya) {
            if (fotoAlinamadi) fotoAlinamadi(ad);
            return;
        }
        if (fotoBirakildi) fotoBirakildi({QUrl::fromLocalFile(*dosya)});
    });
    return true;
}
