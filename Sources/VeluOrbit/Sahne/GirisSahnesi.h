#pragma once

#include "Akis/GirisAkisi.h"
#include "Oyuncu.h"
#include "Platform/layers/Layers.h"
#include "Temel/GirisKontrol.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class GirisOyunu;
class FotografIndirici;
class QMimeData;

// The snapshot of the onboarding model that the scene takes over.
struct SahneDurumu {
    GirisAkisi::Adim adim = GirisAkisi::Adim::karsilama;
    QString tur = QStringLiteral("cat");
    double ilerleme = 0;
    bool uretimDurdu = false;
    bool hayvanIndi = false;
    bool tamamlandi = false;

    // Plain numeric equality on `ilerleme`: a NaN progress never equals anything.
    bool operator==(const SahneDurumu& o) const {
        return adim == o.adim && tur == o.tur && ilerleme == o.ilerleme && uretimDurdu == o.uretimDurdu &&
               hayvanIndi == o.hayvanIndi && tamamlandi == o.tamamlandi;
    }
};

// A photo shown as a card: its identifier and its thumbnail.
struct SahneFotosu {
    QString id;
    QImage resim;
};

// The animated scene behind the onboarding window's step views: a 720 × 480 point layer tree (y up,
// origin bottom left) with snow, the folder, walking and seated animals, photo cards, kind chips and,
// while the pet is made, the mini-game. The window's root view hosts its layer and routes the pointer
// and drag events here. Main thread only; deferred work holds the scene weakly and checks `nesil`.
class GirisSahnesi : public QObject {
    Q_OBJECT
public:
    explicit GirisSahnesi(QObject* parent = nullptr);
    ~GirisSahnesi() override;

    // The scene's own layer, frame (0, 0, 720, 480).
    const platform::layers::LayerPtr& katman() const { return kok_; }
    // The most frames a second the scene's motion asks for.
    static constexpr double kKareHizi = 30;

    void guncelle(const SahneDurumu& yeni, const std::vector<SahneFotosu>& fotolar);
    void dilDegisti();
    GirisOyunu* oyun() const { return oyun_.get(); }
    const SahneDurumu& durum() const { return durum_; }
    int nesil() const { return nesil_; }

    // Callbacks, set by the scene host.
    std::function<void(const QList<QUrl>&)> fotoBirakildi;
    // A photo dropped as a web address that could not be fetched as a picture, with its file name.
    std::function<void(const QString&)> fotoAlinamadi;
    std::function<void(const QString&)> fotoSilindi;
    std::function<void()> klasorTiklandi;
    std::function<void(const QString&)> turSecildi;
    std::function<void(int)> skorDegisti;
    // The cursor the scene wants over the point last reported (the host applies it).
    std::function<void(Qt::CursorShape)> imlecIstendi;

    // Pointer and drag input, in scene points (y up). `mouseDown` answers false when nothing took the
    // click: the host then drags the window. The dragging calls answer whether a copy is offered.
    void mouseMoved(QPointF nokta);
    void mouseExited();
    bool mouseDown(QPointF nokta);
    bool draggingEntered(const QMimeData& veri);
    bool draggingUpdated();
    void draggingExited();
    void draggingEnded();
    bool performDragOperation(const QMimeData& veri, QPointF nokta);

    // What the scene offers the keyboard and assistive technology, in reading order: on the photo step the
    // folder, each photo card followed by its remove button, and the kind chips. A picture is only read; a
    // control is reached with Tab and pressed with Space or Enter, doing what a click on it does (the
    // pointer itself keeps going through mouseDown). A control keeps its object while it is listed.
    struct ErisimOgesi {
        ErisimEtiketi etiket;            // a picture: its name, role and layer
        GirisKontrol* kontrol = nullptr; // or a control, which names itself
    };
    std::vector<ErisimOgesi> erisimOgeleri() const;

private:
    // A drop that offers only a web address: the picture is fetched, then handed on like a dropped file.
    bool webFotografiAl(const QMimeData& veri, QPointF nokta);
    friend struct GirisSahnesiTestErisimi;

    // What lies under the pointer.
    struct Hedef {
        enum class Tur { kart, hayvan, klasor } tur;
        QString id;
        OyuncuPtr oyuncu;
    };
    // One seat of the photo step: clip, x, facing and kind label.
    struct Koltuk {
        QString ad;
        double x;
        double yon;
        QString etiket;
    };
    struct Hap {
        platform::layers::LayerPtr zemin;
        // The text: a layer of the text's colour seen through the text's picture (its mask), so that the
        // colour fades like the chip's background; named after the text.
        platform::layers::LayerPtr yazi;
    };

    // Scene state and per-step set-up.
    void sahneyiKur(bool ilk);
    void kariKur();
    void opaklikSolukla(const platform::layers::LayerPtr& katman, double hedef, double sure);
    // Sets the model value of `yol` and, unless motion is reduced or `canli` is false, springs to it from
    // what is on screen (mass 1) under the key path as key.
    void yayla(const platform::layers::LayerPtr& katman, const QString& yol,
               const platform::layers::LayerValue& hedef, double sertlik, double sonum, bool canli = true);
    // The scene's own amber (the shared colours are in Renk).
    static QColor kehribar();
    std::optional<QImage> simge(const QString& ad, double boyut, const QColor& renk);
    const std::optional<QImage>& kalp();
    const std::optional<QImage>& velu();

    // Folder.
    void klasoruCiz();
    void klasoruTasi(double x, double y, double olcek, bool canli);
    void klasoruTitret();
    void klasorYut(double gecikme);
    void klasoruKaldir(bool kalk);
    void birakmaAlaniniBoya(bool kalkik, double sure);

    // Photo cards.
    void fotolariEsle(const std::vector<SahneFotosu>& fotolar);
    platform::layers::LayerPtr fotoKarti(const QImage& resim);
    std::optional<QImage> yesiliSil(const QImage& resim);
    std::pair<QPointF, double> yuva(int sira, int toplam) const;

    // Welcome parade.
    void gecidiBaslat(int nesil);
    void gecideEkle(int nesil);
    void klasoreDal(const OyuncuPtr& oyuncu);

    // Seated animals, kind chips and reactions.
    void oturt(const std::vector<Koltuk>& koltuklar, int nesil, std::function<void()> sonra);
    void hapEkle(const QString& tur, double x);
    void haplariBoya();
    void turuUygula(bool tepki);
    void hopla(const OyuncuPtr& oyuncu, double yukseklik);
    void patlat(const std::optional<QImage>& resim, QPointF at, int sayi, std::pair<double, double> yukari,
                double yayilim);
    void hayvanaTiklandi(const OyuncuPtr& oyuncu);
    void hayvanUstunde(const OyuncuPtr& oyuncu);

    // Scene input.
    std::optional<Hedef> hedef(QPointF nokta) const;
    void klasoreBasildi();
    class ErisimKontrolu;

    // Arrival and farewell.
    void hayvanCikti();
    void veda();
    void cikar(const OyuncuPtr& oyuncu);

    // Mini-game set-up.
    void oyunuKur(int nesil);
    // Height of the folder's mouth (the top of its front), where photos and animals go in and come out.
    double agizY() const { return klasorY_ + klasorOlcek_ * K * 0.618; }

    SahneDurumu durum_;
    bool kuruldu_ = false;
    int nesil_ = 0;
    bool azHareket_ = false;

    static constexpr double K = 150;
    static constexpr double altOran = 0.12;
    static constexpr double genislikOran = 0.4625;

    platform::layers::LayerPtr kok_;
    platform::layers::LayerPtr klasorGolge_, klasorArka_, arkaOyuncular_, fotoKatmani_, klasorOn_, rozet_,
        onOyuncular_, etiketler_, efekt_;
    double klasorX_ = 602, klasorY_ = 96, klasorOlcek_ = 1;
    platform::layers::LayerPtr oyunKatmani_;
    std::shared_ptr<platform::layers::EmitterLayer> karArka_, karOn_;
    std::shared_ptr<platform::layers::ShapeLayer> birakmaAlani_;
    const QRectF birakmaKutusu_{236, 86, 248, 226};
    std::unique_ptr<GirisOyunu> oyun_;
    bool klasorKalkik_ = false;
    std::vector<OyuncuPtr> oyuncular_;
    OyuncuPtr ustundeki_;
    std::unique_ptr<QTimer> gecitSayaci_;
    int gecitSirasi_ = 0;
    QHash<QString, OyuncuDizisi> gecitDizileri_;
    const QStringList kadro_{QStringLiteral("sapkali"), QStringLiteral("golden")};
    static constexpr double gecitHizi = 60;
    std::vector<SahneFotosu> fotolar_;
    QHash<QString, platform::layers::LayerPtr> fotoKatmanlari_;
    std::optional<QPointF> sonBirakma_;
    FotografIndirici* indirici_ = nullptr; // made at the first dropped web address
    QStringList sonFotoIdleri_;
    QHash<QString, Hap> haplar_;
    // The controls erisimOgeleri handed out, by identity ("klasor", "sil:<photo>", "tur:<kind>").
    mutable QHash<QString, std::shared_ptr<ErisimKontrolu>> erisimKontrolleri_;
    bool oyunBitti_ = false;
    std::optional<std::optional<QImage>> kalp_;
    std::optional<std::optional<QImage>> velu_;
};
