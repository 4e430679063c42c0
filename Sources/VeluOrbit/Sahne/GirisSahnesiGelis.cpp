// The arrival step's two moments: the pet has landed (the folder stops shaking, gulps and paw prints
// burst out) and the onboarding is complete (a cat and a dog sit down and hearts rise); and the exit of
// one actor, which every step set-up uses to clear the stage.

#include "GirisSahnesi.h"

#include <QPointer>
#include <QTimer>

using namespace platform::layers;

namespace {

// Farewells whose seating is still loading, per scene and generation, so that a second call made before
// the animals are seated does not seat them twice. A scene that is gone leaves a null pointer behind.
struct BekleyenVeda {
    QPointer<QObject> sahne;
    int nesil;
};
std::vector<BekleyenVeda>& bekleyenVedalar() {
    static std::vector<BekleyenVeda> liste;
    return liste;
}

bool vedaBekliyor(const QObject* sahne, int nesil) {
    auto& liste = bekleyenVedalar();
    std::erase_if(liste, [](const BekleyenVeda& b) { return b.sahne.isNull(); });
    return std::any_of(liste.begin(), liste.end(),
                       [&](const BekleyenVeda& b) { return b.sahne == sahne && b.nesil == nesil; });
}

void vedaBitti(const QObject* sahne, int nesil) {
    std::erase_if(bekleyenVedalar(), [&](const BekleyenVeda& b) {
        return b.sahne.isNull() || (b.sahne == sahne && b.nesil == nesil);
    });
}

} // namespace

void GirisSahnesi::hayvanCikti() {
    klasorArka_->removeAnimation(QStringLiteral("titre"));
    klasorOn_->removeAnimation(QStringLiteral("titre"));
    klasorYut(0);
    const double onUst = agizY();
    patlat(velu(), QPointF(klasorX_, onUst + 10), 7, {120, 230}, 70);
}

void GirisSahnesi::veda() {
    for (const OyuncuPtr& o : oyuncular_)
        if (o && o->ad.endsWith(QLatin1String("otur"))) return;
    const int nesil = nesil_;
    if (vedaBekliyor(this, nesil)) return;
    bekleyenVedalar().push_back({QPointer<QObject>(this), nesil});

    const std::vector<Koltuk> koltuklar{{QStringLiteral("sapkali-otur"), 196, 1, QString()},
                                        {QStringLiteral("golden-otur"), 526, -1, QString()}};
    oturt(koltuklar, nesil, [this, nesil] {
        // Runs only while this scene lives and is still in this generation.
        vedaBitti(this, nesil);
        QTimer::singleShot(700, this, [this, nesil] {
            if (nesil_ != nesil) return;
            const double onUst = agizY();
            patlat(kalp(), QPointF(klasorX_, onUst + 16), 5, {70, 130}, 60);
        });
    });
}

void GirisSahnesi::cikar(const OyuncuPtr& oyuncu) {
    if (!oyuncu || !oyuncu->kok) return;
    oyuncu->mesgul = true;
    Layer& kok = *oyuncu->kok;
    const double ekranda = kok.presentation().opacity;
    std::weak_ptr<Layer> zayif = oyuncu->kok;
    TransactionScope tx([zayif] {
        if (const LayerPtr l = zayif.lock()) l->removeFromSuperlayer();
    });
    kok.setOpacity(0);
    BasicAnimation solukla(QStringLiteral("opacity"), ekranda, 0.0, 0.22);
    solukla.timingFunction = TimingFunction::easeIn();
    kok.addAnimation(solukla, QStringLiteral("opacity"));
    // The fade runs in its layer's time, which a paused game stops for the front actors; the actor must
    // still leave, so it is also removed on the wall clock once the fade would have ended.
    QTimer::singleShot(260, this, [zayif] {
        if (const LayerPtr l = zayif.lock()) l->removeFromSuperlayer();
    });
}
