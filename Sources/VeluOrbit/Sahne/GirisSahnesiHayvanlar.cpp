// Seated animals with their kind chips, the kind reaction, and the scene's two small reactions: a hop
// and a burst of little pictures (hearts or paw prints) that fly up and fade.

#include "GirisSahnesi.h"
#include "Platform/system/Log.h"
#include "Temel/Dil.h"
#include "Temel/GirisKiti.h"
#include "Temel/Renk.h"

#include <QFont>
#include <QPainterPath>
#include <QPointer>
#include <QRandomGenerator>
#include <cmath>

using namespace platform::layers;

namespace {

// Heights here run upward from the bottom of the stage, so the chips at 73 sit 23 points lower
// than the feet at 96.
constexpr double kZemin = 96;  // the animals' feet
constexpr double kHapY = 73;   // the chips' centre, below the animals
constexpr double kHapBoy = 26; // chip height
constexpr double kHapYazi = 12.5;
// Looks of a dimmed animal (not the chosen kind).
constexpr double kSonukOpaklik = 0.42;
constexpr double kSonukOlcek = 0.86;

// Reaction times are read from the layer engine's clock; hayvanaTiklandi and hayvanUstunde must
// share it, because one compares against the time the other stored.
double simdi() {
    return LayerEngine::shared().now();
}

// A number drawn uniformly from [a, b]; a when the range is empty.
double rastgele(double a, double b) {
    // Written as a negated comparison so that a reversed range, an empty one or a NaN bound all
    // give a.
    if (!(b > a)) return a;
    return a + QRandomGenerator::global()->generateDouble() * (b - a);
}

YaziStili hapYazisi() {
    YaziStili s;
    s.font = YaziTipi(kHapYazi, QFont::DemiBold);
    // The white is not seen on screen: hapEkle uses the drawn text as a mask, where only its alpha
    // counts, and haplariBoya supplies the visible colour.
    s.renk = Qt::white;
    return s;
}

// Where a burst leaves an animal: the middle of its top edge, 6 points down.
QPointF tepe(const Oyuncu& o) {
    const QRectF c = o.cerceve();
    // A frame starting at y 96 with height 60 gives 96 + 60 - 6 = 150.
    return {c.center().x(), c.y() + c.height() - 6}; // y up: the top edge is the larger y
}

// An animation of a colour from what is shown now to `hedef`. A layer that shows no colour yet starts
// from the target's hue at alpha 0 rather than from black.
void renkSolukla(Layer& katman, const QString& anahtar, const QColor& hedef) {
    // Read before setValue below; afterwards a layer with no running fade would already report the
    // target and the change would jump.
    QColor once = katman.presentationValue(anahtar).toColor();
    if (!once.isValid()) {
        once = hedef;
        once.setAlphaF(0);
    }
    katman.setValue(anahtar, hedef);
    BasicAnimation a(anahtar, once, hedef, 0.2);
    a.timingFunction = TimingFunction::defaultCurve();
    katman.addAnimation(a, anahtar);
}

} // namespace

// Asks for the animals' picture sequences and seats the animals when they arrive. `nesil` is the
// generation the request belongs to: if the scene has moved on or is gone by then, nothing is
// seated and `sonra` is not called.
void GirisSahnesi::oturt(const std::vector<Koltuk>& koltuklar, int nesil, std::function<void()> sonra) {
    QStringList adlar;
    // Two seats may hold the same animal; its sequence is requested once and both seats find it in
    // the result by name.
    for (const Koltuk& k : koltuklar)
        if (!adlar.contains(k.ad)) adlar << k.ad;

    QPointer<GirisSahnesi> zayif(this);
    GirisVarliklari::hazirla(
        adlar, [zayif, nesil, koltuklar, sonra = std::move(sonra)](QHash<QString, OyuncuDizisi> diziler) {
            GirisSahnesi* s = zayif.data();
            if (!s || s->nesil_ != nesil) return;
            for (size_t i = 0; i < koltuklar.size(); ++i) {
                const Koltuk& k = koltuklar[i];
                const auto it = diziler.constFind(k.ad);
                if (it == diziler.constEnd()) continue; // the others keep their entrance delays
                auto oyuncu = std::make_shared<Oyuncu>(k.ad, *it, k.yon, 1.0f, true);
                // Only an animal with a label belongs to a kind. One without it gets no chip,
                // counts as chosen here and is skipped by turuUygula.
                if (!k.etiket.isEmpty()) oyuncu->etiket = k.etiket;
                Layer& kok = *oyuncu->kok;
                kok.setPosition(QPointF(k.x, kZemin));
                s->onOyuncular_->addSublayer(oyuncu->kok);
                s->oyuncular_.push_back(oyuncu);

                const bool secili = !oyuncu->etiket || *oyuncu->etiket == s->durum_.tur;
                const double opaklik = secili ? 1.0 : kSonukOpaklik;
                const double olcek = secili ? 1.0 : kSonukOlcek;
                // The delay follows the seat's index, not the number seated: seat 0 starts after
                // 0.12 s and seat 2 after 0.36 s, even when seat 1 has no sequence.
                const double baslangic = kok.currentTime() + double(i + 1) * 0.12;

                // Invisible until its turn, then a short fade (with reduce motion too).
                kok.setOpacity(opaklik);
                BasicAnimation gorun(QStringLiteral("opacity"), 0.0, opaklik, 0.22);
                gorun.timingFunction = TimingFunction::easeOut();
                gorun.beginTime = baslangic;
                // The model already holds the final opacity, so without the backwards fill the
                // animal would show at once, vanish at its turn and then fade in.
                gorun.fillMode = FillMode::Backwards;
                kok.addAnimation(gorun, QStringLiteral("opacity"));

                kok.setTransform(LayerTransform::scale(olcek, olcek));
                if (!s->azHareket_) {
                    SpringAnimation buyu(QStringLiteral("transform"),
                                         LayerTransform::scale(0.8 * olcek, 0.8 * olcek),
                                         LayerTransform::scale(olcek, olcek), 0);
                    buyu.mass = 1;
                    buyu.stiffness = 230;
                    buyu.damping = 15;
                    // The spring is underdamped and swings past its target before resting; a
                    // shorter duration would cut that swing off with a jump.
                    buyu.duration = buyu.settlingDuration();
                    buyu.beginTime = baslangic;
                    buyu.fillMode = FillMode::Backwards;
                    kok.addAnimation(buyu, QStringLiteral("transform"));
                }

                if (oyuncu->etiket) s->hapEkle(*oyuncu->etiket, k.x);
            }
            if (sonra) sonra();
        });
}

// Builds the chip for one kind, centred under its animal at x. It sets no background, border or
// text colours: haplariBoya has to run afterwards to give the chip its look.
void GirisSahnesi::hapEkle(const QString& tur, double x) {
    const QString metin = tur == QLatin1String("dog") ? L(QStringLiteral("Köpek"), QStringLiteral("Dog"))
                                                      : L(QStringLiteral("Kedi"), QStringLiteral("Cat"));
    const YaziStili stil = hapYazisi();
    // Leaves 14 points on each side of the text: a text 31.2 points wide is rounded up to 32 and
    // gives a chip of 60.
    const double genislik = std::ceil(stil.font.genislik(metin)) + 28;

    auto zemin = Layer::make();
    zemin->name = QStringLiteral("hap-") + tur;
    zemin->setBounds(QRectF(0, 0, genislik, kHapBoy));
    zemin->setCornerRadius(kHapBoy / 2);
    zemin->setBorderWidth(1);
    zemin->setPosition(QPointF(x, kHapY));

    // The text's picture, centred in its 17 pt line, is the mask through which the text colour shows.
    const QImage resim = Yazi::ciz(metin, stil, 1e6, 2, false);
    auto yazi = Layer::make();
    yazi->name = metin;
    // The 17-point line sits in the middle of the 26-point chip: (26 - 17) / 2 = 4.5.
    yazi->setFrame(QRectF(0, 4.5, genislik, 17));
    auto maske = Layer::make();
    // The picture has two pixels per point, so its size is halved. In a chip 60 wide, a picture of
    // 64 × 30 pixels measures 32 × 15 points and lands at (14, 1).
    maske->setFrame(QRectF((genislik - resim.width() / 2.0) / 2, (17 - resim.height() / 2.0) / 2,
                           resim.width() / 2.0, resim.height() / 2.0));
    maske->setContents(resim);
    maske->setContentsScale(2);
    yazi->setMask(maske);
    zemin->addSublayer(yazi);

    etiketler_->addSublayer(zemin);
    // One chip per kind: a chip replaced here must not stay behind on the stage.
    const auto eski = haplar_.constFind(tur);
    if (eski != haplar_.constEnd() && eski->zemin && eski->zemin != zemin)
        eski->zemin->removeFromSuperlayer();
    // haplariBoya walks this map, so a chip left out of it would never be coloured. When two seats
    // share a kind, the last one's chip stays.
    haplar_.insert(tur, Hap{zemin, yazi});

    zemin->setOpacity(1);
    BasicAnimation gorun(QStringLiteral("opacity"), 0.0, 1.0, 0.25);
    gorun.timingFunction = TimingFunction::easeInEaseOut();
    gorun.beginTime = zemin->currentTime() + 0.3;
    gorun.fillMode = FillMode::Backwards;
    zemin->addAnimation(gorun, QStringLiteral("opacity"));
}

// Gives the chosen kind's chip a nearly solid white ground with dark text, and the others a faint
// ground with white text and a visible border. Each colour fades from what is on screen, so a
// quick change of mind does not flash.
void GirisSahnesi::haplariBoya() {
    for (auto it = haplar_.cbegin(); it != haplar_.cend(); ++it) {
        const Hap& hap = it.value();
        if (!hap.zemin) continue;
        const bool secili = it.key() == durum_.tur;
        const QColor zemin = secili ? QColor::fromRgbF(1, 1, 1, 0.97f) : QColor::fromRgbF(1, 1, 1, 0.14f);
        // The hidden border is white at alpha 0, so that only its alpha changes during the fade
        // and no other hue passes through.
        const QColor kenar = secili ? QColor::fromRgbF(1, 1, 1, 0) : QColor::fromRgbF(1, 1, 1, 0.4f);
        renkSolukla(*hap.zemin, QStringLiteral("backgroundColor"), zemin);
        renkSolukla(*hap.zemin, QStringLiteral("borderColor"), kenar);
        if (hap.yazi)
            renkSolukla(*hap.yazi, QStringLiteral("backgroundColor"),
                        secili ? Renk::murekkep() : QColor::fromRgbF(1, 1, 1, 0.95f));
    }
}

// Brings the labelled animals and all chips in line with durum_.tur, which must already hold the
// new kind. `tepki` adds the hop and hearts for the chosen animals; pass false to change the look
// alone.
void GirisSahnesi::turuUygula(bool tepki) {
    for (const OyuncuPtr& o : oyuncular_) {
        if (!o || !o->etiket) continue;
        const bool secili = *o->etiket == durum_.tur;
        Layer& kok = *o->kok;

        const double opaklik = secili ? 1.0 : kSonukOpaklik;
        opaklikSolukla(o->kok, opaklik, 0.25);

        const double olcek = secili ? 1.0 : kSonukOlcek;
        // Taken before the model changes, so an animal caught halfway through an earlier spring
        // continues from its present size.
        const LayerTransform ekranda = kok.presentation().transform;
        // Set outside the motion check: with reduce motion the new size is still applied, just
        // without the spring.
        kok.setTransform(LayerTransform::scale(olcek, olcek));
        if (!azHareket_) {
            SpringAnimation yay(QStringLiteral("transform"), ekranda, LayerTransform::scale(olcek, olcek), 0);
            yay.mass = 1;
            yay.stiffness = 240;
            yay.damping = 17;
            yay.duration = yay.settlingDuration();
            kok.addAnimation(yay, QStringLiteral("transform"));
        }

        if (secili && tepki) {
            hopla(o, 20);
            patlat(kalp(), tepe(*o), 2, {46, 84}, 30);
        }
    }
    haplariBoya();
}

void GirisSahnesi::hopla(const OyuncuPtr& oyuncu, double yukseklik) {
    if (azHareket_ || !oyuncu) return;
    KeyframeAnimation yukari(QStringLiteral("transform.translation.y"));
    // The first stretch, 0 to 0.07 s, keeps the animal on the ground while the other track
    // squashes it to 0.92. It then rises until 0.27 s and falls back until 0.5 s. Each of the
    // three stretches has its own timing function.
    yukari.values = {0.0, 0.0, yukseklik, 0.0};
    yukari.keyTimes = {0, 0.14, 0.54, 1};
    yukari.timingFunctions = {TimingFunction::linear(), TimingFunction::easeOut(), TimingFunction::easeIn()};
    KeyframeAnimation ezil(QStringLiteral("transform.scale.y"));
    ezil.values = {1.0, 0.92, 1.07, 1.02, 0.94, 1.0};
    ezil.keyTimes = {0, 0.14, 0.34, 0.56, 0.9, 1};
    AnimationGroup hop;
    hop.add(yukari).add(ezil);
    hop.duration = 0.5;
    // The hop runs on beden, while the size spring runs on kok; on separate layers the two can
    // play together without overriding each other's transform.
    oyuncu->beden->addAnimation(hop, QStringLiteral("hop"));
}

// Sends `sayi` pictures up from `at`, each rising by a random amount within `yukari` and drifting
// at most `yayilim` to either side. A missing or null picture, or a count of zero or less, gives
// no burst.
void GirisSahnesi::patlat(const std::optional<QImage>& resim, QPointF at, int sayi,
                          std::pair<double, double> yukari, double yayilim) {
    if (!resim || resim->isNull() || sayi <= 0) return;
    for (int i = 0; i < sayi; ++i) {
        auto parca = Layer::make();
        parca->setContents(*resim);
        parca->setContentsScale(2);
        const double kenar = rastgele(13, 19);
        parca->setBounds(QRectF(0, 0, kenar, kenar));
        parca->setPosition(at);
        // The model stays at 0 and only the animation makes the picture visible, so it does not
        // reappear between the end of its flight and its removal.
        parca->setOpacity(0);
        efekt_->addSublayer(parca);
        if (azHareket_) {
            parca->removeFromSuperlayer();
            continue;
        }

        const double dx = rastgele(-yayilim, yayilim);
        const double dy = rastgele(yukari.first, yukari.second);
        QPainterPath yol(at);
        // The control point lies high but hardly sideways, so the picture climbs first and drifts
        // later. From (100, 150) with dx 20 and dy 60 it bends towards (103, 198) and ends at
        // (120, 210).
        yol.quadTo(QPointF(at.x() + 0.15 * dx, at.y() + 0.8 * dy), QPointF(at.x() + dx, at.y() + dy));

        KeyframeAnimation konum(QStringLiteral("position"));
        konum.path = yol;
        konum.timingFunction = TimingFunction::easeOut();
        KeyframeAnimation opaklik(QStringLiteral("opacity"));
        opaklik.values = {0.0, 1.0, 1.0, 0.0};
        opaklik.keyTimes = {0, 0.14, 0.6, 1};
        KeyframeAnimation olcek(QStringLiteral("transform.scale"));
        olcek.values = {0.3, 1.2, 1.0, 0.85};
        olcek.keyTimes = {0, 0.2, 0.4, 1};
        BasicAnimation don(QStringLiteral("transform.rotation.z"), rastgele(-0.4, 0.4), rastgele(-0.4, 0.4),
                           0);

        AnimationGroup ucus;
        ucus.add(konum).add(opaklik).add(olcek).add(don);
        ucus.duration = rastgele(0.9, 1.25);
        // Pictures leave 0.06 s apart: the third starts at 0.12 s and, with the longest flight of
        // 1.25 s, is done by 1.37 s.
        ucus.beginTime = parca->currentTime() + 0.06 * i;
        ucus.fillMode = FillMode::Backwards;

        std::weak_ptr<Layer> zayif = parca;
        // Opened before addAnimation so that this flight belongs to it. There is one scope per
        // picture, so each is removed when its own flight ends. The weak pointer keeps the closure
        // from holding a layer the stage has already dropped.
        TransactionScope tx([zayif] {
            if (const LayerPtr l = zayif.lock()) l->removeFromSuperlayer();
        });
        parca->addAnimation(ucus, QStringLiteral("ucus"));
    }
}

void GirisSahnesi::hayvanaTiklandi(const OyuncuPtr& oyuncu) {
    if (!oyuncu) return;
    if (!oyuncu->etiket) {
        // Stamped so that the pointer resting on the animal just clicked does not set off a second
        // reaction through hayvanUstunde.
        oyuncu->sonTepki = simdi();
        hopla(oyuncu, 24);
        patlat(kalp(), tepe(*oyuncu), 3, {46, 84}, 30);
        platform::logLine(QStringLiteral("[giriş] sahne: ") + oyuncu->ad + QStringLiteral(" sevildi"));
    } else if (*oyuncu->etiket == durum_.tur) {
        hopla(oyuncu, 20);
        patlat(kalp(), tepe(*oyuncu), 2, {46, 84}, 30);
    } else if (turSecildi) {
        // The scene changes nothing itself; the next snapshot brings the new kind.
        turSecildi(*oyuncu->etiket);
    }
}

// A smaller reaction, one heart and a lower hop, for the pointer passing over an animal, whether
// or not it is of the chosen kind.
void GirisSahnesi::hayvanUstunde(const OyuncuPtr& oyuncu) {
    if (!oyuncu) return;
    const double t = simdi();
    // After a reaction at 10.0 s a hover at 11.2 s is ignored and one at 11.4 s reacts. An ignored
    // hover does not renew the stamp, so steady movement cannot postpone the next reaction.
    if (t - oyuncu->sonTepki <= 1.3) return;
    oyuncu->sonTepki = t;
    hopla(oyuncu, 14);
    patlat(kalp(), tepe(*oyuncu), 1, {46, 84}, 30);
}
