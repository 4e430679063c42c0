/*
 * Builds the onboarding scene's layers once and then follows the snapshots handed to guncelle. A
 * change of step goes through sahneyiKur, which takes down the old step's content and sets up the
 * new one; a change within a step only updates photos, kind, game or arrival. Each rebuild raises
 * nesil_, so work deferred by an earlier step can see that it is out of date. Fades and springs
 * start from the value on screen while the model takes the target at once, which lets a new change
 * interrupt a running one.
 */
#include "GirisSahnesi.h"

#include "GirisOyunu.h"
#include "Platform/desktop/ReduceMotion.h"
#include "Platform/desktop/SymbolImages.h"
#include "Platform/windows/DirectSave.h"
#include "Temel/Renk.h"

#include <QPainter>
#include <QPointer>
#include <QSet>
#include <cmath>

using namespace platform::layers;

namespace {

constexpr double kPi = 3.14159265358979323846;

QSet<QString> kume(std::initializer_list<const char*> adlar) {
    QSet<QString> k;
    for (const char* ad : adlar)
        k.insert(QString::fromLatin1(ad));
    return k;
}

} // namespace

QColor GirisSahnesi::kehribar() {
    return QColor::fromRgbF(0.965f, 0.44f, 0.3f);
}

GirisSahnesi::GirisSahnesi(QObject* parent) : QObject(parent), kok_(Layer::make()) {
    // Read once: a change of the desktop setting takes effect with the next scene.
    azHareket_ = platform::reduceMotion();
    // A drop that asks its source for a file needs to know where the drag came from.
    platform::followDragSources();

    kok_->name = QStringLiteral("sahne");
    kok_->setFrame(QRectF(0, 0, 720, 480));
    // Snow drifting a point or two a frame, walkers whose clips have 24 pictures a second and the game's
    // throws look the same at 30 frames a second as at 60, and each frame repaints the whole card: the
    // scene's motion asks for no more. The card's own controls keep the display's rate.
    kok_->setMaximumFrameRate(kKareHizi);

    karArka_ = EmitterLayer::make();
    oyunKatmani_ = Layer::make();
    birakmaAlani_ = ShapeLayer::make();
    klasorGolge_ = Layer::make();
    klasorArka_ = Layer::make();
    arkaOyuncular_ = Layer::make();
    fotoKatmani_ = Layer::make();
    klasorOn_ = Layer::make();
    rozet_ = Layer::make();
    onOyuncular_ = Layer::make();
    etiketler_ = Layer::make();
    efekt_ = Layer::make();
    karOn_ = EmitterLayer::make();

    // Listed from back to front, as later sublayers cover earlier ones. The photos and the rear
    // actors lie between the folder's back and its front, so they can disappear into it.
    const std::pair<LayerPtr, const char*> sira[] = {
        {karArka_, "karArka"},
        {oyunKatmani_, "oyunKatmani"},
        {birakmaAlani_, "birakmaAlani"},
        {klasorGolge_, "klasorGolge"},
        {klasorArka_, "klasorArka"},
        {arkaOyuncular_, "arkaOyuncular"},
        {fotoKatmani_, "fotoKatmani"},
        {klasorOn_, "klasorOn"},
        {rozet_, "rozet"},
        {onOyuncular_, "onOyuncular"},
        {etiketler_, "etiketler"},
        {efekt_, "efekt"},
        {karOn_, "karOn"},
    };
    for (const auto& [katman, ad] : sira) {
        katman->name = QString::fromLatin1(ad);
        kok_->addSublayer(katman);
    }

    const QRectF tum(0, 0, 720, 480);
    // These layers span the whole scene, so positions inside them are scene points.
    for (const LayerPtr& k : {oyunKatmani_, arkaOyuncular_, onOyuncular_, etiketler_, efekt_})
        k->setFrame(tum);
    // sahneyiKur reads this opacity to tell whether a game is showing that has to fade out.
    oyunKatmani_->setOpacity(0);

    klasoruCiz();
    kariKur();

    birakmaAlani_->setFrame(tum);
    QPainterPath kutu;
    kutu.addRoundedRect(birakmaKutusu_, 24, 24);
    birakmaAlani_->setPath(kutu);
    birakmaAlaniniBoya(false, 0);
    birakmaAlani_->setLineDashPattern({7, 6});
    birakmaAlani_->setOpacity(0);
}

GirisSahnesi::~GirisSahnesi() = default;

// Sets up the two snow layers behind and in front of the scene, which share one dot picture and
// differ in amount, speed and size.
void GirisSahnesi::kariKur() {
    QImage tane(16, 16, QImage::Format_ARGB32_Premultiplied);
    if (!tane.isNull()) {
        tane.fill(Qt::transparent);
        QPainter p(&tane);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(1, 1, 14, 14));
    }

    struct Ayar {
        std::shared_ptr<EmitterLayer> katman;
        double dogum, omur, hiz, hizAraligi, olcek, olcekAraligi;
    };
    // Birth rate times lifetime gives the flakes in the air: about 190 behind and 30 in front. At
    // mean speed they travel 570 and 618 points in a lifetime, more than the 488 from the emitter
    // line to the bottom edge.
    const Ayar ayarlar[] = {
        {karArka_, 10, 19, 30, 9, 0.26, 0.117},
        {karOn_, 2.2, 618.0 / 46.0, 46, 13.8, 0.5, 0.225},
    };
    const double simdi = LayerEngine::shared().now();
    for (const Ayar& a : ayarlar) {
        a.katman->setFrame(QRectF(0, 0, 720, 480));
        a.katman->setEmitterShape(EmitterShape::Line);
        // The line lies 8 points above the card and, being 800 wide, runs from -40 to 760, so
        // flakes appear out of sight and the sides are covered too.
        a.katman->setEmitterPosition(QPointF(360, 488));
        a.katman->setEmitterSize(QSizeF(800, 1));
        EmitterCell hucre;
        hucre.contents = tane;
        // Under reduced motion no flake is born, so the scene has no snow.
        hucre.birthRate = azHareket_ ? 0 : a.dogum;
        hucre.lifetime = a.omur;
        hucre.velocity = a.hiz;
        hucre.velocityRange = a.hizAraligi;
        // With y pointing up, minus a quarter turn is straight down.
        hucre.emissionLongitude = -kPi / 2;
        hucre.emissionRange = 0.3;
        hucre.scale = a.olcek;
        hucre.scaleRange = a.olcekAraligi;
        hucre.alphaRange = 0.45;
        hucre.xAcceleration = 2.5;
        a.katman->setEmitterCells({hucre});
        // Opened 14 s in the past so the scene starts with snow already spread over it.
        a.katman->setBeginTime(simdi - 14);
    }
}

// Reads the visible opacity before setting the target. A fade from 1 to 0 interrupted at 0.4 so
// goes on from 0.4 without a jump. Fades run under reduced motion as well.
void GirisSahnesi::opaklikSolukla(const LayerPtr& katman, double hedef, double sure) {
    const double ekranda = katman->presentationValue(u"opacity").toNumber();
    katman->setOpacity(hedef);
    BasicAnimation a(QStringLiteral("opacity"), ekranda, hedef, sure);
    a.timingFunction = TimingFunction::easeInEaseOut();
    katman->addAnimation(a, QStringLiteral("opacity"));
}

void GirisSahnesi::yayla(const LayerPtr& katman, const QString& yol, const LayerValue& hedef, double sertlik,
                         double sonum, bool canli) {
    const LayerValue ekranda = katman->presentationValue(yol);
    katman->setValue(yol, hedef);
    if (!canli || azHareket_) {
        // A spring still running under this key would go on covering the new model value.
        katman->removeAnimation(yol);
        return;
    }
    katman->addAnimation(SpringAnimation::settling(yol, ekranda, hedef, sertlik, sonum), yol);
}

// Returns nullopt for a size of zero or less and when no picture can be made. Half pixels round
// up: 9.2 points give 19 pixels. An invalid colour is drawn black.
std::optional<QImage> GirisSahnesi::simge(const QString& ad, double boyut, const QColor& renk) {
    // Drawn at twice the point size, like every picture of the scene.
    const int piksel = int(std::ceil(boyut * 2));
    if (piksel < 1) return std::nullopt;
    QImage resim = platform::symbolImage(ad, piksel, renk.isValid() ? renk : QColor(Qt::black));
    if (resim.isNull()) return std::nullopt;
    return resim;
}

// The outer optional says whether the picture was tried, the inner one whether it worked, so a
// failed symbol is not drawn again on each call.
const std::optional<QImage>& GirisSahnesi::kalp() {
    if (!kalp_) kalp_ = simge(QStringLiteral("heart.fill"), 18, Renk::pembe());
    return *kalp_;
}

const std::optional<QImage>& GirisSahnesi::velu() {
    if (!velu_) velu_ = simge(QStringLiteral("pawprint.fill"), 18, kehribar());
    return *velu_;
}

// Takes over a snapshot and works out from the difference to the last one what has to happen.
void GirisSahnesi::guncelle(const SahneDurumu& yeni, const std::vector<SahneFotosu>& fotolar) {
    QStringList idler;
    idler.reserve(qsizetype(fotolar.size()));
    for (const SahneFotosu& f : fotolar)
        idler << f.id;
    // Photos are compared by identifier and order. The first call always goes on, even when the
    // snapshot equals the default one.
    if (kuruldu_ && yeni == durum_ && idler == sonFotoIdleri_) return;

    sonFotoIdleri_ = idler;
    const SahneDurumu eski = durum_;
    // Stored before sahneyiKur runs, because that reads the step from durum_; eski keeps the old
    // values for the comparisons below.
    durum_ = yeni;

    if (!kuruldu_) {
        kuruldu_ = true;
        sahneyiKur(true);
    } else if (yeni.adim != eski.adim) {
        sahneyiKur(false);
    }

    using Adim = GirisAkisi::Adim;
    if (yeni.adim == Adim::fotograf) {
        if (yeni.tur != eski.tur) turuUygula(true);
        fotolariEsle(fotolar);
        return;
    }
    fotolariEsle(fotolar);
    switch (yeni.adim) {
    case Adim::uretim:
        if (oyun_) oyun_->dondur(yeni.uretimDurdu);
        // oyunBitti_ lets bitir run once although later snapshots still report full progress;
        // sahneyiKur resets it for the next game.
        if (yeni.ilerleme >= 1 && !oyunBitti_) {
            oyunBitti_ = true;
            if (oyun_) oyun_->bitir();
        }
        break;
    case Adim::gelis:
        // On the snapshot that enters this step sahneyiKur has already dealt with both flags.
        // Going on here would start the farewell twice when tamamlandi arrives together with the
        // step.
        if (eski.adim != Adim::gelis) break;
        if (!eski.hayvanIndi && yeni.hayvanIndi) hayvanCikti();
        if (!eski.tamamlandi && yeni.tamamlandi) veda();
        break;
    default:
        break;
    }
}

// Clears what any step may have left before setting up the one in durum_. nesil_ goes up first, so
// callbacks of the old step are already outdated while its content is taken down. With ilk the
// folder is placed without a spring.
void GirisSahnesi::sahneyiKur(bool ilk) {
    using Adim = GirisAkisi::Adim;
    ++nesil_;

    gecitSayaci_.reset();

    // The loop runs over its own list, so a change to oyuncular_ during cikar cannot disturb it.
    const std::vector<OyuncuPtr> gidenler = std::move(oyuncular_);
    oyuncular_.clear();
    for (const OyuncuPtr& o : gidenler)
        cikar(o);
    ustundeki_.reset();

    if (oyun_) oyun_->kapat();
    oyun_.reset();
    oyunBitti_ = false;

    // A game closed while paused must not leave the front actors frozen.
    onOyuncular_->setSpeed(1);
    onOyuncular_->setTimeOffset(0);
    onOyuncular_->setBeginTime(0);

    // The game's layers are removed after the 0.22 s fade, not before it, or they would vanish at
    // once. The scene is held weakly because it may be destroyed meanwhile.
    if (durum_.adim != Adim::uretim && oyunKatmani_->opacity() != 0) {
        QPointer<GirisSahnesi> zayif(this);
        TransactionScope tx([zayif] {
            // Back in the making step before the fade ended: the new game owns the layer now.
            if (!zayif || zayif->durum_.adim == Adim::uretim) return;
            zayif->oyunKatmani_->removeAllSublayers();
        });
        opaklikSolukla(oyunKatmani_, 0, 0.22);
    }

    for (const Hap& hap : std::as_const(haplar_))
        if (hap.zemin) hap.zemin->removeFromSuperlayer();
    haplar_.clear();

    klasorArka_->removeAnimation(QStringLiteral("titre"));
    klasorOn_->removeAnimation(QStringLiteral("titre"));
    if (klasorKalkik_) birakmaAlaniniBoya(false, 0);
    klasorKalkik_ = false;

    opaklikSolukla(rozet_, 0, 0.2);
    // Visible in the photo step alone; the other steps fade it out or keep it at 0.
    opaklikSolukla(birakmaAlani_, durum_.adim == Adim::fotograf ? 1 : 0, 0.3);

    const bool canli = !ilk;
    switch (durum_.adim) {
    case Adim::karsilama: {
        klasoruTasi(602, 96, 1, canli);
        QSet<QString> adlar;
        for (const QString& kelime : kadro_)
            adlar.insert(kelime + QStringLiteral("-yuru"));
        GirisVarliklari::yalnizcaTut(adlar);
        gecidiBaslat(nesil_);
        break;
    }
    case Adim::fotograf: {
        klasoruTasi(360, 96, 1.2, canli);
        GirisVarliklari::yalnizcaTut(kume({"sapkali-otur", "golden-otur"}));
        QPointer<GirisSahnesi> zayif(this);
        // The seats lie on both sides of the folder at x 360 and face opposite ways. The chips are
        // painted only if this set-up is still the current one when the callback comes.
        oturt({{QStringLiteral("sapkali-otur"), 148, 1, QStringLiteral("cat")},
               {QStringLiteral("golden-otur"), 574, -1, QStringLiteral("dog")}},
              nesil_, [zayif, nesil = nesil_] {
                  if (zayif && zayif->nesil_ == nesil) zayif->haplariBoya();
              });
        break;
    }
    case Adim::uretim:
        // The x of 574 is also the target GirisOyunu::bitir gives the companions, so the two have
        // to change together.
        klasoruTasi(574, 95, 0.43, canli);
        GirisVarliklari::yalnizcaTut(kume({"sapkali-yuru", "golden-yuru"}));
        oyunuKur(nesil_);
        break;
    case Adim::gelis:
        klasoruTasi(360, 96, 1.1, canli);
        GirisVarliklari::yalnizcaTut(kume({"sapkali-otur", "golden-otur"}));
        // The step can be entered at any stage: finished goes straight to the farewell, an animal
        // still to come shakes the folder, and one already down starts neither.
        if (durum_.tamamlandi)
            veda();
        else if (!durum_.hayvanIndi)
            klasoruTitret();
        break;
    }
}

// Makes the kind chips again at their old places. The old set is moved out first, so the loop does
// not walk haplar_ while hapEkle runs; painting comes last, when the new chips exist.
void GirisSahnesi::dilDegisti() {
    const QHash<QString, Hap> eskiler = std::move(haplar_);
    haplar_.clear();
    for (auto it = eskiler.cbegin(); it != eskiler.cend(); ++it) {
        if (!it->zemin) continue;
        const double x = it->zemin->position().x();
        it->zemin->removeFromSuperlayer();
        hapEkle(it.key(), x);
    }
    haplariBoya();
}
