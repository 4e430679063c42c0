// The welcome parade: the cat and the dog take turns walking from the left edge to the folder and hop
// into it; the folder gulps and a paw print pops out. With reduce motion two animals stand still instead.

#include "GirisSahnesi.h"
#include "Platform/system/Log.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

using namespace platform::layers;

namespace {

// The walkers' ground line and the height of the folder's mouth they dive into.
constexpr double kZemin = 96;
constexpr double kAgiz = 106;
// Milliseconds between two walkers and before the first.
constexpr int kAralikMs = 4300;
constexpr int kIlkMs = 500;

} // namespace

void GirisSahnesi::gecidiBaslat(int nesil) {
    QStringList adlar;
    for (const QString& ad : kadro_)
        adlar << ad + QStringLiteral("-yuru");

    QPointer<GirisSahnesi> zayif(this);
    GirisVarliklari::hazirla(adlar, [zayif, nesil](QHash<QString, OyuncuDizisi> diziler) {
        GirisSahnesi* s = zayif.data();
        if (!s || s->nesil_ != nesil) return;
        s->gecitDizileri_ = std::move(diziler);
        if (s->gecitDizileri_.isEmpty()) {
            platform::logLine(QStringLiteral("[giriş] sahne: oyuncu dizileri bulunamadı"));
            return;
        }

        if (s->azHareket_) {
            // Two animals standing still on their first frame; no timer, no walking.
            const std::pair<QString, double> duranlar[] = {{QStringLiteral("golden"), 300},
                                                           {QStringLiteral("sapkali"), 470}};
            for (const auto& [ad, x] : duranlar) {
                const auto it = s->gecitDizileri_.constFind(ad + QStringLiteral("-yuru"));
                if (it == s->gecitDizileri_.constEnd()) continue;
                // An actor is called by its clip's name.
                auto oyuncu = std::make_shared<Oyuncu>(it.key(), *it, 1.0, 1.0f, false);
                oyuncu->govde->setSpeed(0);
                oyuncu->kok->setPosition(QPointF(x, kZemin));
                s->arkaOyuncular_->addSublayer(oyuncu->kok);
                s->oyuncular_.push_back(std::move(oyuncu));
            }
            return;
        }

        platform::logLine(QStringLiteral("[giriş] sahne: geçit başladı (%1 oyuncu)")
                              .arg(QString::number(s->gecitDizileri_.size())));
        QTimer::singleShot(kIlkMs, s, [s, nesil] {
            if (s->nesil_ != nesil) return;
            s->gecideEkle(nesil);
            // The timer belongs to the scene, so a tick after the scene is gone cannot happen.
            auto sayac = std::make_unique<QTimer>();
            sayac->setInterval(kAralikMs);
            QObject::connect(sayac.get(), &QTimer::timeout, s, [s, nesil] { s->gecideEkle(nesil); });
            sayac->start();
            s->gecitSayaci_ = std::move(sayac);
        });
    });
}

void GirisSahnesi::gecideEkle(int nesil) {
    if (nesil != nesil_) return;
    // Nobody sets off while the window is hidden; the timer keeps running.
    const LayerHost* host = kok_->host();
    if (!host || !host->window()->isVisible()) return;
    if (kadro_.isEmpty()) return;

    const QString ad = kadro_.at(gecitSirasi_ % kadro_.size());
    ++gecitSirasi_;
    const auto it = gecitDizileri_.constFind(ad + QStringLiteral("-yuru"));
    if (it == gecitDizileri_.constEnd()) return; // the turn is used up
    const OyuncuDizisi& dizi = *it;

    // The frames run as much faster as the walk is faster than the clip's own ground speed; a ground
    // speed that is not positive would give a meaningless factor, so such clips play at their own rate.
    const double hiz = dizi.zeminHizi && *dizi.zeminHizi > 0 ? gecitHizi / *dizi.zeminHizi : 1.0;
    auto oyuncu = std::make_shared<Oyuncu>(it.key(), dizi, 1.0, float(hiz), true);

    const double baslaX = -8 - (1 - dizi.merkez) * dizi.boyut.width();
    const double hedefX = klasorX_ - 58;
    oyuncu->kok->setPosition(QPointF(baslaX, kZemin));
    arkaOyuncular_->addSublayer(oyuncu->kok);
    oyuncular_.push_back(oyuncu);

    BasicAnimation yuru(QStringLiteral("position.x"), baslaX, hedefX, 0);
    yuru.duration = std::max(hedefX - baslaX, 0.0) / gecitHizi;
    yuru.timingFunction = TimingFunction::linear();

    QPointer<GirisSahnesi> zayif(this);
    std::weak_ptr<Oyuncu> zayifOyuncu = oyuncu;
    TransactionScope tx([zayif, zayifOyuncu, nesil] {
        GirisSahnesi* s = zayif.data();
        const OyuncuPtr o = zayifOyuncu.lock();
        if (!s || !o || s->nesil_ != nesil || o->mesgul) return;
        s->klasoreDal(o);
    });
    oyuncu->kok->setPosition(QPointF(hedefX, kZemin));
    oyuncu->kok->addAnimation(yuru, QStringLiteral("yuru"));
}

void GirisSahnesi::klasoreDal(const OyuncuPtr& oyuncu) {
    if (!oyuncu) return;
    oyuncu->mesgul = true;

    // Hold the frame it shows now.
    Layer& govde = *oyuncu->govde;
    if (govde.speed() != 0) {
        govde.setTimeOffset(govde.currentTime());
        govde.setSpeed(0);
    }

    const QPointF p = oyuncu->kok->position();
    const QPointF hedef(klasorX_, kAgiz);
    QPainterPath yol(p);
    yol.quadTo(QPointF((p.x() + klasorX_) / 2 - 6, 188), hedef);

    KeyframeAnimation konum(QStringLiteral("position"));
    konum.path = yol;
    konum.timingFunction = TimingFunction(0.3, 0, 0.75, 1);
    KeyframeAnimation olcek(QStringLiteral("transform.scale"));
    olcek.values = {1.0, 0.95, 0.9, 0.62};
    olcek.keyTimes = {0, 0.12, 0.55, 1};
    KeyframeAnimation opaklik(QStringLiteral("opacity"));
    opaklik.values = {1.0, 1.0, 0.0};
    opaklik.keyTimes = {0, 0.72, 1};
    AnimationGroup dal;
    dal.add(konum).add(olcek).add(opaklik);
    dal.duration = 0.58;

    QPointer<GirisSahnesi> zayif(this);
    std::weak_ptr<Oyuncu> zayifOyuncu = oyuncu;
    {
        TransactionScope tx([zayif, zayifOyuncu] {
            GirisSahnesi* s = zayif.data();
            const OyuncuPtr o = zayifOyuncu.lock();
            if (!s || !o) return;
            o->kok->removeFromSuperlayer();
            std::erase(s->oyuncular_, o);
        });
        oyuncu->kok->setPosition(hedef);
        oyuncu->kok->setOpacity(0);
        oyuncu->kok->addAnimation(dal, QStringLiteral("dal"));
    }

    klasorYut(0.4);

    const int nesil = nesil_;
    QTimer::singleShot(460, this, [this, nesil] {
        if (nesil_ != nesil) return;
        const double onUst = agizY();
        patlat(velu(), QPointF(klasorX_, onUst + 14), 1, {40, 54}, 10);
    });
}
