// The chosen photos as small tilted cards standing in the scene's folder.
#include "GirisSahnesi.h"
#include "Temel/Renk.h"

#include <QColorSpace>
#include <QPainterPath>
#include <QSet>
#include <algorithm>
#include <climits>
#include <cmath>

using namespace platform::layers;

// Card sira of toplam gets its position in fotoKatmani_ and its tilt from a table for one, two or
// three cards. The index is clamped, so a fourth photo shares the third slot. Slot 2 of 3 has dx
// 50, giving x 125 and y 122.7 - 0.07 * 34 = 120.32; y grows upwards.
std::pair<QPointF, double> GirisSahnesi::yuva(int sira, int toplam) const {
    struct Yer {
        double dx, aci;
    };
    static const std::vector<Yer> bir{{16, -0.06}};
    static const std::vector<Yer> iki{{-8, -0.12}, {42, 0.1}};
    static const std::vector<Yer> uc{{-20, -0.15}, {15, 0.03}, {50, 0.15}};
    const std::vector<Yer>& tablo = toplam <= 1 ? bir : toplam == 2 ? iki : uc;
    const Yer& y = tablo[size_t(std::clamp(sira, 0, int(tablo.size()) - 1))];
    // A gentle arch across the folder's opening: the outer cards a little lower.
    return {QPointF(75 + y.dx, 122.7 - 0.07 * std::fabs(y.dx - 16)), y.aci};
}

// Keys out a green background and crops to what is left. Returns nullopt when the picture is under
// 9 pixels a side, too little of it is green or nothing usable remains; fotoKarti then shows the
// picture as it is.
std::optional<QImage> GirisSahnesi::yesiliSil(const QImage& resim) {
    const int w = resim.width(), h = resim.height();
    if (w < 9 || h < 9) return std::nullopt;
    QImage bit = resim.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (bit.isNull()) return std::nullopt;
    bit.setColorSpace(QColorSpace(QColorSpace::SRgb));

    qint64 silinen = 0;
    int enAzX = INT_MAX, enCokX = INT_MIN, enAzY = INT_MAX, enCokY = INT_MIN;
    for (int y = 0; y < h; ++y) {
        uchar* satir = bit.scanLine(y);
        for (int x = 0; x < w; ++x) {
            uchar* px = satir + 4 * x;
            const int r = px[0], g = px[1], b = px[2];
            const int m = std::max(r, b);
            double u = 1;
            if (g > 90) {
                // Greenness is how far green exceeds the stronger of red and blue. With g 125 and
                // m 60, t is 0.5, so the pixel stays at half strength; with g 200 it is 1.75 and
                // the pixel is cleared.
                const double t = (g - m - 35) / 60.0;
                if (t >= 1) {
                    px[0] = px[1] = px[2] = px[3] = 0;
                    ++silinen;
                    continue;
                }
                if (t >= 0) u = 1 - t;
            }
            // Green spill on what stays: pull green most of the way down to the other channels.
            const int g2 = g > m ? m + int(std::floor((g - m) * 0.15)) : g;
            // The format is premultiplied, so the colours must be scaled by the same factor as
            // alpha.
            px[0] = uchar(std::floor(r * u));
            px[1] = uchar(std::floor(g2 * u));
            px[2] = uchar(std::floor(b * u));
            px[3] = uchar(std::floor(255 * u));
            // Faint edge pixels stay in the picture but do not widen the crop box.
            if (u > 0.5) {
                enAzX = std::min(enAzX, x);
                enCokX = std::max(enCokX, x);
                enAzY = std::min(enAzY, y);
                enCokY = std::max(enCokY, y);
            }
        }
    }
    // At least a fifth must be fully cleared, 2000 pixels of a 100 x 100 picture; half-faded ones
    // do not count.
    if (silinen * 5 < qint64(w) * h) return std::nullopt;
    // If no pixel was kept, the minimums are still INT_MAX and the maximums INT_MIN, so this also
    // catches an empty box.
    if (enAzX >= enCokX || enAzY >= enCokY) return std::nullopt;

    const int en = enCokX - enAzX;
    // The margin comes from the width alone and serves both axes: 4 pixels below a width of 48,
    // otherwise a twelfth, so 120 gives 10.
    const int pay = en < 48 ? 4 : en / 12;
    const int x0 = std::max(enAzX - pay, 0), x1 = std::min(enCokX + pay, w);
    const int y0 = std::max(enAzY - pay, 0), y1 = std::min(enCokY + pay, h);
    const QImage kesik = bit.copy(x0, y0, x1 - x0, y1 - y0);
    return kesik.isNull() ? bit : kesik;
}

LayerPtr GirisSahnesi::fotoKarti(const QImage& resim) {
    LayerPtr kart = Layer::make();
    kart->name = QStringLiteral("fotoKarti");
    kart->setBounds(QRectF(0, 0, 48, 48));
    kart->setShadowColor(Renk::murekkep());
    kart->setShadowOpacity(0.28);
    kart->setShadowRadius(4);
    kart->setShadowOffset(QPointF(0, -2));
    // The card itself draws nothing; its shadow follows the rounded picture.
    QPainterPath golge;
    golge.addRoundedRect(QRectF(0, 0, 48, 48), 8, 8);
    kart->setShadowPath(golge);

    // The picture is masked in a layer of its own; masking the card would cut off its shadow and
    // the overhanging badge.
    LayerPtr resimK = Layer::make();
    resimK->setFrame(QRectF(0, 0, 48, 48));
    resimK->setCornerRadius(8);
    resimK->setMasksToBounds(true);
    resimK->setBorderColor(Qt::white);
    resimK->setBorderWidth(2.5);
    resimK->setContentsGravity(ContentsGravity::ResizeAspectFill);
    if (!resim.isNull()) {
        if (const auto kesik = yesiliSil(resim)) {
            resimK->setContents(*kesik);
            // A cut-out is fitted whole over a light backing, while an ordinary photo fills the
            // square and loses its overflow.
            resimK->setContentsGravity(ContentsGravity::ResizeAspect);
            resimK->setBackgroundColor(QColor::fromRgbF(1, 0.955f, 0.91f));
        } else {
            resimK->setContents(resim);
        }
    }

    LayerPtr rozet = Layer::make();
    // erisimOgeleri finds the remove button by this name and falls back to the whole card without
    // it.
    rozet->name = QStringLiteral("sil");
    rozet->setBounds(QRectF(0, 0, 18, 18));
    rozet->setCornerRadius(9);
    rozet->setBackgroundColor(Renk::murekkep());
    rozet->setBorderColor(Qt::white);
    rozet->setBorderWidth(1.5);
    rozet->setPosition(QPointF(3, 45));
    LayerPtr carpi = Layer::make();
    carpi->setBounds(QRectF(0, 0, 8, 8));
    carpi->setPosition(QPointF(9, 9));
    if (const auto isaret = simge(QStringLiteral("xmark"), 8, Qt::white)) {
        carpi->setContents(*isaret);
        carpi->setContentsScale(isaret->width() / 8.0);
    }
    rozet->addSublayer(carpi);

    kart->addSublayer(resimK);
    kart->addSublayer(rozet);
    return kart;
}

// Matches the cards to the list by id: missing ones leave, known ones move to their new slots and
// new ones fly in. Outside the photo step the list counts as empty, so every card leaves.
void GirisSahnesi::fotolariEsle(const std::vector<SahneFotosu>& fotolar) {
    const bool fotoAdimi = durum_.adim == GirisAkisi::Adim::fotograf;
    fotolar_ = fotoAdimi ? fotolar : std::vector<SahneFotosu>{};

    QSet<QString> idler;
    for (const SahneFotosu& f : fotolar_)
        idler.insert(f.id);

    // Cards no longer listed float up and fade, then leave the tree.
    for (auto it = fotoKatmanlari_.begin(); it != fotoKatmanlari_.end();) {
        if (idler.contains(it.key())) {
            ++it;
            continue;
        }
        const LayerPtr kart = it.value();
        // Forgotten before the fade ends, so hit testing skips the card and an id that returns
        // meanwhile gets a new one. The local pointer keeps the layer alive here.
        it = fotoKatmanlari_.erase(it);
        std::weak_ptr<Layer> zayifKart = kart;
        TransactionScope tx([zayifKart] {
            if (const LayerPtr k = zayifKart.lock()) k->removeFromSuperlayer();
        });
        // Read before the opacity is set, so the fade starts from what is on screen.
        const double opaklik = kart->presentationValue(u"opacity").toNumber();
        kart->setOpacity(0);
        BasicAnimation solma(QStringLiteral("opacity"), opaklik, 0.0, 0.22);
        solma.timingFunction = TimingFunction::easeIn();
        kart->addAnimation(solma, QStringLiteral("opacity"));

        const double ekrandaY = kart->presentationValue(u"position.y").toNumber();
        const double hedefY = kart->position().y() + 34;
        kart->setValue(u"position.y", hedefY);
        if (azHareket_) {
            kart->removeAnimation(QStringLiteral("position"));
        } else {
            BasicAnimation yuksel(QStringLiteral("position.y"), ekrandaY, hedefY, 0.22);
            yuksel.timingFunction = TimingFunction::easeOut();
            kart->addAnimation(yuksel, QStringLiteral("position.y"));
        }
    }

    const int n = int(fotolar_.size());
    for (int i = 0; i < n; ++i) {
        const SahneFotosu& foto = fotolar_[size_t(i)];
        const auto [nokta, aci] = yuva(i, n);
        // A repeated id also lands here and moves the one card to the later slot.
        if (const auto var = fotoKatmanlari_.constFind(foto.id); var != fotoKatmanlari_.cend()) {
            yayla(*var, QStringLiteral("position"), nokta, 220, 18);
            yayla(*var, QStringLiteral("transform"), LayerTransform::rotation(aci), 220, 18);
            continue;
        }

        LayerPtr kart = fotoKarti(foto.resim);
        fotoKatmani_->addSublayer(kart);
        fotoKatmanlari_.insert(foto.id, kart);
        const QPointF baslangic =
            sonBirakma_ ? fotoKatmani_->convertPoint(*sonBirakma_, kok_.get()) : QPointF(75, 220);
        // The final place is set first; the animation only covers it while running, so reduced
        // motion can stop here.
        kart->setPosition(nokta);
        kart->setTransform(LayerTransform::rotation(aci));
        if (azHareket_) continue;

        KeyframeAnimation yol(QStringLiteral("position"));
        QPainterPath egri(baslangic);
        // The control point lies midway across and 46 above the higher end: from (75, 220) to (91,
        // 122.7) it is (83, 266).
        egri.quadTo(QPointF((baslangic.x() + nokta.x()) / 2, std::max(baslangic.y(), nokta.y()) + 46), nokta);
        yol.path = egri;
        yol.values = {baslangic, nokta};
        yol.timingFunction = TimingFunction(0.3, 0.1, 0.4, 1);
        KeyframeAnimation olcek(QStringLiteral("transform.scale"));
        olcek.values = {1.5, 1.2, 0.94, 1.0};
        olcek.keyTimes = {0, 0.5, 0.86, 1};
        BasicAnimation gorun(QStringLiteral("opacity"), 0.0, 1.0, 0.12);

        AnimationGroup uc;
        uc.add(yol).add(olcek).add(gorun);
        uc.duration = 0.5;
        // The delay follows the slot, so a third card waits 0.1 s even when it is the only new
        // one.
        uc.beginTime = fotoKatmani_->currentTime() + i * 0.05;
        // While it waits for its turn the card already sits at the start, large and invisible.
        uc.fillMode = FillMode::Backwards;
        kart->addAnimation(uc, QStringLiteral("uc"));
        // The gulp starts 0.36 s into the 0.5 s flight, just before the card settles.
        klasorYut(i * 0.05 + 0.36);
    }
    // A drop point serves one pass; later cards start from the fixed point again.
    sonBirakma_.reset();

    if (!fotoAdimi) return;
    const double ekranda = rozet_->presentationValue(u"opacity").toNumber();
    const double hedef = n < 3 ? 1 : 0;
    rozet_->setOpacity(hedef);
    BasicAnimation a(QStringLiteral("opacity"), ekranda, hedef, 0.25);
    a.timingFunction = TimingFunction::easeInEaseOut();
    // Backwards fill holds the old opacity during the delay; otherwise the new value would show at
    // once.
    if (n == 0) {
        a.beginTime = rozet_->currentTime() + 0.35;
        a.fillMode = FillMode::Backwards;
    }
    rozet_->addAnimation(a, QStringLiteral("opacity"));
}
