/*
 * Runs the mini-game's companions and the balls thrown for them. basla builds each companion's
 * layers and schedules its first step; from then on sonraki picks a walk or a jump, and the end of
 * that move leads back to sonraki. A click goes through tikla, which sends a ball and a chaser,
 * and topKondu settles the catch and puts the companion back on its round. Every new step or chase
 * raises the companion's nesil, so a callback holding an older number does nothing. mesgul
 * (jumping) and kovaliyor (chasing) keep sonraki from starting a second move, and bitir ends the
 * round by sending the companions to the folder.
 */
#include "GirisOyunu.h"
#include "Oyuncu.h"
#include "Platform/desktop/SymbolImages.h"
#include "Platform/system/Log.h"
#include "Temel/Renk.h"

#include <QCoreApplication>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace platform::layers;

namespace {

// Draws through the replaceable source, not the global generator, so swapping the function in
// rastgeleKaynagi changes each draw made here.
double rastgele() {
    return GirisOyunu::rastgeleKaynagi()();
}
// Maps a draw of 0 to 1 onto a to b: for -8 and 8, a draw of 0.25 gives -4.
double rastgele(double a, double b) {
    return a + (b - a) * rastgele();
}

LayerTransform olcekli(double x, double y) {
    return LayerTransform::scale(x, y, 1);
}

} // namespace

GirisOyunu::Dost::Dost(OyuncuDizisi d, int s)
    : kok(Layer::make()), govde(Layer::make()), kare(Layer::make()), golge(Layer::make()), dizi(std::move(d)),
      yuzey(s) {}

// Reads where the companion is on screen. Walks and jumps write their end point into the model
// position as soon as they start, so the model position would claim an arrival that is still to
// come.
QPointF GirisOyunu::konum(const Dost& c) {
    return c.kok->presentation().position;
}

// The picture is made on the first call and the result is kept, a failure included: after a null
// image the answer stays nullopt and sevin shows its heart layer without contents.
const std::optional<QImage>& GirisOyunu::kalpResmi() {
    static const std::optional<QImage> resim = []() -> std::optional<QImage> {
        // 13 points, drawn at twice the resolution.
        const QImage r =
            platform::symbolImage(QStringLiteral("heart.fill"), 26, QColor::fromRgbF(1, 1, 1, 1));
        if (r.isNull()) return std::nullopt;
        return r;
    }();
    return resim;
}

// Splits the work between nested layers: kok carries position, opacity and hops, govde the facing
// and size, kare the frame loop. A walk, a turn and a change of frame speed can so run together
// without overwriting one another. The result is not yet in the layer tree; basla places it and
// adds it.
GirisOyunu::DostPtr GirisOyunu::dostKur(const OyuncuDizisi& dizi, int yuzey) {
    auto c = std::make_shared<Dost>(dizi, yuzey);
    const QSizeF boyut = dizi.boyut;

    // Contact shadow: only the soft shadow of an ellipse shows.
    c->golge->setBounds(QRectF(0, 0, boyut.width() * olcek * 0.55, 5));
    c->golge->setPosition(QPointF(0, 0));
    QPainterPath elips;
    elips.addEllipse(c->golge->bounds());
    c->golge->setShadowPath(elips);
    c->golge->setShadowColor(Renk::murekkep());
    c->golge->setShadowOpacity(0.35);
    c->golge->setShadowRadius(3);
    c->golge->setShadowOffset(QPointF(0, 0));

    // Body anchored at the feet, and the frame layer inside it.
    c->govde->setBounds(QRectF(QPointF(0, 0), boyut));
    // The anchor lies at the feet, on the line given by merkez, so mirroring the body in don turns
    // it in place instead of throwing it to one side.
    c->govde->setAnchorPoint(QPointF(dizi.merkez, 0));
    c->govde->setPosition(QPointF(0, 0));
    // Only govde is scaled. What hangs on kok or is measured from it, such as the shadow's width
    // or the heart's height in sevin, has to multiply by olcek itself.
    c->govde->setTransform(olcekli(olcek, olcek));
    c->kare->setFrame(c->govde->bounds());
    c->kare->setContentsScale(2);
    if (!dizi.kareler.isEmpty()) c->kare->setContents(dizi.kareler.first());

    // The frame loop, started at a random point so the companions do not step in time.
    if (auto dongu = kareDongusu(dizi, rastgele())) c->kare->addAnimation(*dongu, QStringLiteral("kareler"));

    c->govde->addSublayer(c->kare);
    c->kok->addSublayer(c->golge);
    c->kok->addSublayer(c->govde);
    return c;
}

// Needs the companion layer and at least two edges; otherwise it returns before calisiyor_ is set.
// The first companion starts 40 points inside the left end of edge 0 facing right, the others 40
// points inside the right end of edge 1 facing left.
void GirisOyunu::basla(const std::vector<OyuncuDizisi>& diziler) {
    if (!dostKat_ || yuzeyler_.size() < 2) return;
    calisiyor_ = true;
    for (size_t i = 0; i < diziler.size(); ++i) {
        const int s = i == 0 ? 0 : 1;
        DostPtr c = dostKur(diziler[i], s);
        const Yuzey& y = yuzeyler_[size_t(s)];
        c->yon = i == 0 ? 1 : -1;
        c->kok->setPosition(i == 0 ? QPointF(y.x0 + 40, y.y) : QPointF(y.x1 - 40, y.y));
        c->govde->setTransform(olcekli(c->yon * olcek, olcek));
        dostKat_->addSublayer(c->kok);
        dostlar_.push_back(c);

        // Invisible until its fade begins.
        BasicAnimation belir(QStringLiteral("opacity"), 0.0, 1.0, 0.3);
        belir.beginTime = c->kok->currentTime() + 0.35 + 0.2 * double(i);
        // Holds the starting opacity of 0 through the delay, 0.35 s for the first companion and
        // 0.55 s for the second. Without it the model opacity of 1 would show until the fade
        // begins.
        belir.fillMode = FillMode::Backwards;
        c->kok->setOpacity(1);
        c->kok->addAnimation(belir, QStringLiteral("belir"));

        if (azHareket_) {
            kareHizi(*c, 0); // one still frame, and no wandering
            continue;
        }
        // The first steps come at 0.7 s and 1.2 s, after the fades have ended at 0.65 s and 0.85
        // s. Game and companion are held weakly because either may be gone by then.
        ertele(0.7 + 0.5 * double(i), [z = zayif(), wc = std::weak_ptr<Dost>(c)] {
            GirisOyunu* o = z.get();
            const DostPtr c = wc.lock();
            if (o && c) o->sonraki(c);
        });
    }
}

// Changes the pace of the frame loop without a jump in the picture. The local time reached so far
// becomes the offset and the parent's present time the new start: at local time 3.2 s a change to
// speed 2.3 goes on from 3.2 and reads 5.5 one second later.
void GirisOyunu::kareHizi(Dost& c, float v) {
    if (c.kare->speed() == double(v)) return;
    const double simdi = LayerEngine::shared().now();
    // Has to be read before the setters below, since the conversion depends on the old start,
    // offset and speed.
    const double t = c.kare->convertTime(simdi, nullptr);
    c.kare->setBeginTime(c.govde->convertTime(simdi, nullptr));
    c.kare->setTimeOffset(t);
    c.kare->setSpeed(v);
}

// The new facing goes into the model at once, so it holds even when the turn is not animated. A
// call with the present facing returns early and does not restart a turn.
void GirisOyunu::don(Dost& c, double d) {
    if (c.yon == d) return;
    const double eski = c.yon;
    c.yon = d;
    c.govde->setTransform(olcekli(d * olcek, olcek));
    if (azHareket_) return;
    // The body narrows to a sliver, flips and widens again.
    KeyframeAnimation donus(QStringLiteral("transform"));
    donus.values = {olcekli(eski * olcek, olcek), olcekli(eski * 0.04 * olcek, olcek),
                    olcekli(d * 0.04 * olcek, olcek), olcekli(d * olcek, olcek)};
    // The doubled 0.5 makes the flip instantaneous: from 1 to -1 the width runs 1 to 0.04,
    // switches to -0.04 and widens to -1, so the body never passes through zero width. The middle
    // timing function belongs to that empty span.
    donus.keyTimes = {0, 0.5, 0.5, 1};
    donus.timingFunctions = {TimingFunction::easeIn(), TimingFunction::linear(), TimingFunction::easeOut()};
    donus.duration = 0.22;
    c.govde->addAnimation(donus, QStringLiteral("don"));
}

// Walks to x at k times the normal pace. Returns false when x is within 1 point of the present
// place; bitince is then not called and the caller has to carry on by itself.
bool GirisOyunu::yuru(const DostPtr& c, double x, double k, std::function<void()> bitince) {
    // Taken before the old walk is removed, then written into the model. In the other order an
    // interrupted companion would leap to the end of its earlier walk.
    const QPointF p = konum(*c);
    c->kok->removeAnimation(QStringLiteral("yuru"));
    c->kok->setPosition(p);
    if (std::abs(x - p.x()) <= 1) return false;

    // A ground speed that is missing or not positive walks at the fallback pace.
    const std::optional<double>& zemin = c->dizi.zeminHizi;
    const bool zeminVar = zemin && std::isfinite(*zemin) && *zemin > 0;
    const double v = (zeminVar ? *zemin * olcek : 21) * k;
    don(*c, x > p.x() ? 1 : -1);
    // The frames speed up by the same factor as the movement, so the steps keep matching the
    // ground covered.
    kareHizi(*c, float(k));

    // Duration is distance over speed: 63 points at the fallback pace of 21 take 3 s, and about
    // 1.3 s when k is 2.3.
    BasicAnimation yurume(QStringLiteral("position.x"), p.x(), x, std::abs(x - p.x()) / v);
    yurume.timingFunction = TimingFunction::linear();
    c->kok->setPosition(QPointF(x, p.y()));
    TransactionScope tx([bitince = std::move(bitince)] {
        if (bitince) bitince();
    });
    c->kok->addAnimation(yurume, QStringLiteral("yuru"));
    return true;
}

// Jumps to edge j and calls bitince after the landing. An index outside yuzeyler_ only stops the
// current walk where it is, and bitince is not called.
void GirisOyunu::zipla(const DostPtr& c, int j, double x, std::function<void()> bitince) {
    const QPointF p = konum(*c);
    c->kok->removeAnimation(QStringLiteral("yuru"));
    c->kok->setPosition(p);
    if (j < 0 || size_t(j) >= yuzeyler_.size()) return;

    const Yuzey T = yuzeyler_[size_t(j)];
    // The landing may overhang an end by up to 8 points: on an edge from 100 to 300, an x of 574
    // lands at 308.
    const QPointF inis(std::clamp(x, T.x0 - 8, T.x1 + 8), T.y);
    // Set until indi clears it. Meanwhile sonraki refuses the companion, tikla does not choose it
    // and topKondu counts no catch for it.
    c->mesgul = true;
    don(*c, inis.x() >= p.x() ? 1 : -1);

    auto indi = [z = zayif(), wc = std::weak_ptr<Dost>(c), j, bitince = std::move(bitince)] {
        GirisOyunu* o = z.get();
        const DostPtr c = wc.lock();
        if (!o || !c) return;
        c->yuzey = j;
        c->mesgul = false;
        if (!o->azHareket_) o->kareHizi(*c, 1);
        // Comes last because bitince may set mesgul again, as the one from bitir does; clearing
        // the flag afterwards would undo that.
        if (bitince) bitince();
    };
    if (azHareket_) {
        // Reduced motion: the move happens at once, the sprite keeps its still frame.
        c->kok->setPosition(inis);
        // Runs the landing directly, so under reduced motion bitince has already been called when
        // zipla returns.
        indi();
        return;
    }
    kareHizi(*c, 0); // one frame held in the air

    const double d = std::hypot(inis.x() - p.x(), inis.y() - p.y());
    // Longer jumps take longer within limits: 70 points would give 0.44 s and is raised to 0.46,
    // 280 points give 0.74 s, and 350 points would give 0.84 s and is cut to 0.78.
    const double t = std::clamp(d / 700 + 0.34, 0.46, 0.78);
    QPainterPath yol(p);
    // The curve rises only halfway to its control point. A level jump of 100 points has the
    // control point 46 above the edge and peaks at 23.
    yol.quadTo(QPointF((p.x() + inis.x()) / 2, std::max(p.y(), inis.y()) + 30 + 0.16 * d), inis);

    AnimationGroup g;
    g.duration = t + 0.2;
    g.fillMode = FillMode::Backwards;
    // Also keeps the companion at its start until the flight begins at 0.1 s; the model position
    // is already the landing point and would show otherwise.
    g.add(BasicAnimation(QStringLiteral("position"), p, p, 0.1)); // a short crouch in place
    KeyframeAnimation ucus(QStringLiteral("position"));
    ucus.path = yol;
    ucus.beginTime = 0.1;
    ucus.duration = t;
    ucus.keyTimes = {0, 1};
    ucus.timingFunction = TimingFunction(0.3, 0.1, 0.7, 0.95);
    g.add(ucus);
    KeyframeAnimation ezil(QStringLiteral("transform.scale.y"));
    ezil.values = {1.0, 0.86, 1.1, 1.04, 0.88, 1.0};
    // Fractions of the whole t + 0.2. For t = 0.6 the crouch is deepest at 0.088 s, just before
    // take-off at 0.1 s, and the landing squash at 0.744 s, just after touchdown at 0.7 s.
    ezil.keyTimes = {0, 0.11, 0.3, 0.8, 0.93, 1};
    ezil.duration = t + 0.2;
    g.add(ezil);

    c->kok->setPosition(inis);
    TransactionScope tx(std::move(indi));
    c->kok->addAnimation(g, QStringLiteral("zipla"));
}

// Handed out by reference, so assigning to the result replaces the source for later draws. A
// replacement has to return numbers from 0 to 1.
std::function<double()>& GirisOyunu::rastgeleKaynagi() {
    static std::function<double()> kaynak = [] { return QRandomGenerator::global()->generateDouble(); };
    return kaynak;
}

// Chooses the next move: a jump on edges shorter than 40 points and in 30 percent of the other
// cases, else a walk.
void GirisOyunu::sonraki(const DostPtr& c) {
    if (!calisiyor_ || c->mesgul || c->kovaliyor) return;
    // Raised only after the check above. A refused call must leave the number alone, or topKondu
    // would no longer recognise the chase it has to end.
    const int n = ++c->nesil;
    if (c->yuzey < 0 || size_t(c->yuzey) >= yuzeyler_.size()) return;
    const Yuzey S = yuzeyler_[size_t(c->yuzey)];
    const QPointF p = konum(*c);
    const auto z = zayif();
    const std::weak_ptr<Dost> wc = c;

    if (S.x1 - S.x0 < 40 || rastgele() < 0.3) {
        std::vector<int> adaylar;
        for (int i = 0; i < int(yuzeyler_.size()); ++i)
            if (i != c->yuzey) adaylar.push_back(i);
        // Only one companion on the folder's lip at a time.
        const bool dudakDolu = std::any_of(dostlar_.begin(), dostlar_.end(), [&](const DostPtr& d) {
            return d != c && d->yuzey == klasorIndisi;
        });
        // A taken lip is dropped before the draw, so the edges left share the chance evenly.
        if (dudakDolu) std::erase(adaylar, klasorIndisi);
        if (adaylar.empty()) return;

        // With three candidates a draw of 0.7 gives 2.1 and so index 2. The cap covers a source
        // that returns exactly 1.
        const size_t sira = std::min(adaylar.size() - 1, size_t(rastgele() * double(adaylar.size())));
        const int j = adaylar[sira];
        const Yuzey& T = yuzeyler_[size_t(j)];
        const double x = std::clamp(p.x(), T.x0, T.x1) + rastgele(-8, 8);
        zipla(c, j, x, [z, wc, n, j] {
            GirisOyunu* o = z.get();
            const DostPtr c = wc.lock();
            if (!o || !c || c->nesil != n) return;
            // The companion rests longer on the lip. nesil is compared again after the rest
            // because a throw may have claimed the companion while it stood there.
            o->ertele(j == klasorIndisi ? 0.9 : 0.25, [z, wc, n] {
                GirisOyunu* o = z.get();
                const DostPtr c = wc.lock();
                if (o && c && c->nesil == n) o->sonraki(c);
            });
        });
        return;
    }

    // Walk: at least 44 points, else to the farther end of the edge.
    double hedef = rastgele(S.x0, S.x1);
    // On an edge from 100 to 300, a companion at 280 that draws 260 would move only 20 points, so
    // it walks to 100 instead.
    if (std::abs(hedef - p.x()) < 44) hedef = (S.x1 - p.x() < p.x() - S.x0) ? S.x0 : S.x1;
    auto devam = [z, wc, n] {
        GirisOyunu* o = z.get();
        const DostPtr c = wc.lock();
        if (o && c && c->nesil == n) o->sonraki(c);
    };
    // yuru does not call devam when it returns false, so it is called here to keep the round
    // going.
    if (!yuru(c, hedef, 1, devam)) devam();
}

// Finds where a ball aimed at q comes down: on the highest edge that is no more than 6 points
// above q and reaches it sideways with 26 points to spare, else near the bottom of ic_. For a
// click at height 150 and edges at 96 and 153, the edge at 153 wins and the ball stops at 157.
GirisOyunu::Atis GirisOyunu::atisHedefi(QPointF q) const {
    Atis atis{QPointF(q.x(), ic_.y() + 3), std::nullopt};
    for (int i = 0; i < int(yuzeyler_.size()); ++i) {
        const Yuzey& s = yuzeyler_[size_t(i)];
        if (q.y() + 6 < s.y || q.x() < s.x0 - 26 || q.x() > s.x1 + 26) continue;
        if (!atis.yuzey || s.y > yuzeyler_[size_t(*atis.yuzey)].y) atis.yuzey = i;
    }
    if (atis.yuzey) atis.hedef.setY(yuzeyler_[size_t(*atis.yuzey)].y + 4);
    return atis;
}

// Answers whether the click lies inside ic_, not whether a ball was thrown: a paused or ended game
// still takes the click.
bool GirisOyunu::tikla(QPointF q) {
    const bool icinde = q.x() >= ic_.x() && q.x() < ic_.x() + ic_.width() && q.y() >= ic_.y() &&
                        q.y() < ic_.y() + ic_.height();
    if (!icinde || !calisiyor_ || donuk_ || azHareket_ || !efekt_) return icinde;

    const Atis atis = atisHedefi(q);
    const QPointF hedef = atis.hedef;
    const QPointF bas(ic_.x() + 18, ic_.y() + 16); // the screen's bottom-left corner

    LayerPtr top = Layer::make();
    top->setBounds(QRectF(0, 0, 10, 10));
    top->setCornerRadius(5);
    top->setBackgroundColor(beyaz);
    top->setShadowColor(Renk::murekkep());
    top->setShadowOpacity(0.3);
    top->setShadowRadius(2);
    top->setShadowOffset(QPointF(0, -1));
    top->setPosition(hedef);
    efekt_->addSublayer(top);

    const double d = std::hypot(hedef.x() - bas.x(), hedef.y() - bas.y());
    // Flight time grows with distance: 220 points take 0.7 s, 550 points 1 s. The landing timer
    // below uses the same value.
    const double F = d / 1100 + 0.5;
    QPainterPath yol(bas);
    yol.quadTo(QPointF((bas.x() + q.x()) / 2, std::max({bas.y(), hedef.y(), q.y()}) + 60 + 0.12 * d), hedef);
    KeyframeAnimation ucus(QStringLiteral("position"));
    ucus.path = yol;
    ucus.duration = F;
    ucus.timingFunction = TimingFunction(0.25, 0.35, 0.7, 0.9);
    top->addAnimation(ucus, QStringLiteral("ucus"));

    // The nearest companion standing on the edge that was hit, unless it is jumping.
    std::weak_ptr<Dost> kovalayan;
    // Stays 0 with an empty kovalayan when no companion can chase; topKondu then only clears the
    // ball away.
    int n = 0;
    if (atis.yuzey) {
        const Yuzey& S = yuzeyler_[size_t(*atis.yuzey)];
        DostPtr en;
        double enYakin = std::numeric_limits<double>::infinity();
        for (const DostPtr& c : dostlar_) {
            if (c->yuzey != *atis.yuzey || c->mesgul) continue;
            const double uzaklik = std::abs(konum(*c).x() - q.x());
            if (uzaklik < enYakin) {
                enYakin = uzaklik;
                en = c;
            }
        }
        if (en) {
            // Cancels the companion's pending step and any earlier chase. The new number travels
            // with the ball, so topKondu can tell whether the chase is still its own.
            n = ++en->nesil;
            en->kovaliyor = true;
            // The chaser may overrun an end by 10 points. For an edge ending at 300 and a ball at
            // 326 it stops at 310, 16 points away and within the 24 that count as a catch. No
            // bitince is given because the landing decides what follows.
            yuru(en, std::clamp(q.x(), S.x0 - 10, S.x1 + 10), 2.3, {});
            kovalayan = en;
        }
    }

    // The landing is not the game's timer: a ball in flight still lands (and is cleared away) when the
    // game is dropped meanwhile.
    QTimer::singleShot(int(std::lround(F * 1000)), Qt::PreciseTimer, QCoreApplication::instance(),
                       [z = zayif(), top, hx = hedef.x(), kovalayan, n] {
                           if (GirisOyunu* o = z.get())
                               o->topKondu(top, hx, kovalayan, n);
                           else
                               top->removeFromSuperlayer();
                       });
    return true;
}

// Clears the ball away first, whatever became of the chaser, and only then checks nesil before
// touching score or companion.
void GirisOyunu::topKondu(const LayerPtr& top, double hedefX, const std::weak_ptr<Dost>& kovalayan, int n) {
    const DostPtr c = kovalayan.lock();
    const bool yakalandi = c && !c->mesgul && std::abs(konum(*c).x() - hedefX) < 24;

    // A caught ball shrinks into the companion; a missed one puffs up and fades.
    {
        AnimationGroup son;
        son.duration = yakalandi ? 0.12 : 0.3;
        son.add(BasicAnimation(QStringLiteral("opacity"), 1.0, 0.0, 0));
        son.add(BasicAnimation(QStringLiteral("transform.scale"), 1.0, yakalandi ? 0.3 : 2.2, 0));
        // Keeps the ball hidden between the end of the animation and its removal.
        top->setOpacity(0);
        TransactionScope tx([wt = std::weak_ptr<Layer>(top)] {
            if (const LayerPtr t = wt.lock()) t->removeFromSuperlayer();
        });
        top->addAnimation(son, QStringLiteral("son"));
    }

    if (!c || c->nesil != n) return; // taken over by a later throw, or the game ended or closed
    if (yakalandi) {
        ++skor_;
        const auto z = zayif();
        if (skorDegisti) skorDegisti(skor_);
        // The callback above may drop the game. After that no member may be used, which is why z
        // is taken before the call.
        if (!z.get()) return;
        sevin(c);
        platform::logLine(QStringLiteral("[giriş] oyun: kar topu yakalandı · ") + QString::number(skor_));
    }
    const std::weak_ptr<Dost> wc = c;
    ertele(yakalandi ? 0.7 : 0.9, [z = zayif(), wc, n] {
        GirisOyunu* o = z.get();
        const DostPtr c = wc.lock();
        if (!o || !c || c->nesil != n) return;
        // Has to be cleared before sonraki, which refuses a chasing companion. If nesil has
        // changed, the flag is left to the throw that took over.
        c->kovaliyor = false;
        o->kareHizi(*c, 1);
        o->sonraki(c);
    });
}

// Plays the catch: stops the chase where it is on screen, holds the frame, hops and sends up a
// heart. topKondu starts the frames again 0.7 s later, after the 0.5 s hop.
void GirisOyunu::sevin(const DostPtr& c) {
    const QPointF p = konum(*c);
    c->kok->removeAnimation(QStringLiteral("yuru"));
    c->kok->setPosition(p);
    kareHizi(*c, 0);

    // A 13-point hop with a squash before and after.
    AnimationGroup hop;
    hop.duration = 0.5;
    KeyframeAnimation yukari(QStringLiteral("transform.translation.y"));
    yukari.values = {0.0, 0.0, 13.0, 0.0};
    yukari.keyTimes = {0, 0.14, 0.56, 1};
    yukari.timingFunctions = {TimingFunction::linear(), TimingFunction::easeOut(), TimingFunction::easeIn()};
    hop.add(yukari);
    KeyframeAnimation ezil(QStringLiteral("transform.scale.y"));
    ezil.values = {1.0, 0.9, 1.08, 1.02, 0.93, 1.0};
    ezil.keyTimes = {0, 0.14, 0.34, 0.56, 0.9, 1};
    hop.add(ezil);
    c->kok->addAnimation(hop, QStringLiteral("hop"));

    // A heart rising from just above the head.
    if (!efekt_) return;
    LayerPtr kalp = Layer::make();
    if (const auto& resim = kalpResmi()) kalp->setContents(*resim);
    kalp->setBounds(QRectF(0, 0, 13, 12));
    const double y = p.y() + c->dizi.boyut.height() * olcek + 4;
    kalp->setPosition(QPointF(p.x(), y));
    // The heart shows only through its animation, so it neither flashes before nor lingers after
    // it.
    kalp->setOpacity(0);
    efekt_->addSublayer(kalp);

    AnimationGroup yuksel;
    yuksel.duration = 0.95;
    BasicAnimation kalk(QStringLiteral("position.y"), y, y + 30, 0);
    kalk.timingFunction = TimingFunction::easeOut();
    yuksel.add(kalk);
    KeyframeAnimation gorun(QStringLiteral("opacity"));
    gorun.values = {0.0, 1.0, 1.0, 0.0};
    gorun.keyTimes = {0, 0.15, 0.6, 1};
    yuksel.add(gorun);
    KeyframeAnimation buyu(QStringLiteral("transform.scale"));
    buyu.values = {0.3, 1.2, 1.0, 0.9};
    buyu.keyTimes = {0, 0.2, 0.4, 1};
    yuksel.add(buyu);
    TransactionScope tx([wk = std::weak_ptr<Layer>(kalp)] {
        if (const LayerPtr k = wk.lock()) k->removeFromSuperlayer();
    });
    kalp->addAnimation(yuksel, QStringLiteral("yuksel"));
}

// Ends the round once; a repeated call returns at the top. The companions leave 0.45 s apart, and
// with calisiyor_ false neither sonraki nor tikla starts anything new.
void GirisOyunu::bitir() {
    if (!calisiyor_) return;
    calisiyor_ = false;
    for (size_t i = 0; i < dostlar_.size(); ++i) {
        const DostPtr& c = dostlar_[i];
        ++c->nesil; // pending steps and chases lapse
        ertele(0.45 * double(i), [z = zayif(), wc = std::weak_ptr<Dost>(c)] {
            GirisOyunu* o = z.get();
            const DostPtr c = wc.lock();
            if (!o || !c) return;
            o->zipla(c, klasorIndisi, 574, [z, wc] {
                GirisOyunu* o = z.get();
                const DostPtr c = wc.lock();
                if (!o || !c) return;
                // Drop into the folder while fading; under reduced motion it only fades where it landed.
                c->mesgul = true;
                const double y = konum(*c).y();
                AnimationGroup gir;
                gir.duration = 0.3;
                gir.timingFunction = TimingFunction::easeIn();
                if (!o->azHareket_) gir.add(BasicAnimation(QStringLiteral("position.y"), y, y - 34, 0));
                KeyframeAnimation sol(QStringLiteral("opacity"));
                sol.values = {1.0, 1.0, 0.0};
                sol.keyTimes = {0, 0.5, 1};
                gir.add(sol);
                // The model position stays at the landing point, so this zero is what keeps the
                // companion out of sight once the group ends.
                c->kok->setOpacity(0);
                c->kok->addAnimation(gir, QStringLiteral("gir"));
            });
        });
    }
}
