#include "Gelis.h"

#include "GirisPencereDurumu.h"
#include "Platform/layers/WidgetOpacity.h"
#include "Temel/Dil.h"
#include "Temel/Metinler.h"
#include "Temel/Renk.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

using namespace platform::layers;

namespace {

constexpr double kAlanGenislik = 280, kAlanYukseklik = 48;

// Tells the view when the name field gains or loses the keyboard focus.
class OdakIzleyici : public QObject {
public:
    OdakIzleyici(QObject* ust, std::function<void(bool)> bildir) : QObject(ust), bildir_(std::move(bildir)) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::FocusIn) bildir_(true);
        if (e->type() == QEvent::FocusOut) bildir_(false);
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void(bool)> bildir_;
};

// The name field. Qt hides the placeholder of a centred field while it has the focus; this one keeps it,
// centred, until the user types (or composes text with an input method).
class AdAlani : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent* e) override {
        QLineEdit::paintEvent(e);
        if (!hasFocus() || !text().isEmpty() || duzenleniyor_ || placeholderText().isEmpty()) return;
        QStyleOptionFrame secenek;
        initStyleOption(&secenek);
        // The contents less the margins Qt keeps around a line edit's text (2 px on each side).
        const QRect alan = style()
                               ->subElementRect(QStyle::SE_LineEditContents, &secenek, this)
                               .marginsRemoved(textMargins())
                               .adjusted(2, 0, -2, 0);
        QPainter p(this);
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.setFont(font());
        p.drawText(alan, Qt::AlignCenter,
                   fontMetrics().elidedText(placeholderText(), Qt::ElideRight, alan.width()));
    }
    void inputMethodEvent(QInputMethodEvent* e) override {
        duzenleniyor_ = !e->preeditString().isEmpty();
        QLineEdit::inputMethodEvent(e);
    }

private:
    bool duzenleniyor_ = false;
};

class AdAlaniKontrolu : public GirisKontrol {
public:
    AdAlaniKontrolu(platform::layers::LayerPtr katman, std::function<void()> odakla)
        : katman_(std::move(katman)), odakla_(std::move(odakla)) {}
    bool icerir(QPointF kartNoktasi) const override {
        const QPointF p = katman_->convertPoint(kartNoktasi, nullptr);
        return katman_->presentation().opacity > 0.01 &&
               kapsulYolu(QRectF(QPointF(0, 0), katman_->bounds().size())).contains(p);
    }
    void tetikle() override { odakla_(); }
    Qt::CursorShape imlec() const override { return Qt::IBeamCursor; }
    // The field inside speaks for itself.
    QAccessible::Role erisimRolu() const override { return QAccessible::NoRole; }

private:
    platform::layers::LayerPtr katman_;
    std::function<void()> odakla_;
};

QPainterPath kapsulCizgisi(double icePay) {
    return kapsulYolu(QRectF(icePay, icePay, kAlanGenislik - 2 * icePay, kAlanYukseklik - 2 * icePay));
}

} // namespace

Gelis::Hal Gelis::halOf(const GirisAkisi& akis) {
    if (akis.tamamlandi()) return Hal::veda;
    if (akis.hayvanIndi()) return Hal::ad;
    return Hal::bekliyor;
}

QRectF Gelis::alanCercevesi(double baslikAlti) {
    return QRectF((genislik - kAlanGenislik) / 2, baslikAlti - 14 - kAlanYukseklik, kAlanGenislik,
                  kAlanYukseklik);
}

Gelis::Gelis(const AdimBaglami& baglam) : AdimGorunumu(baglam) {
    kok_->name = QStringLiteral("gelis");
    hal_ = halOf(*baglam_.akis);
    halKur(false);
    auto degisti = [this] {
        const Hal yeni = halOf(*baglam_.akis);
        if (yeni == hal_) return;
        hal_ = yeni;
        halKur(true);
    };
    connect(baglam_.akis, &GirisAkisi::hayvanIndiDegisti, this, degisti);
    connect(baglam_.akis, &GirisAkisi::tamamlandiDegisti, this, degisti);
    connect(baglam_.akis, &GirisAkisi::adDegisti, this, &Gelis::adDegisti);
}

Gelis::~Gelis() {
    if (!alan_) return;
    disconnect(alan_, nullptr, this, nullptr);
    for (QObject* c : alan_->children())
        if (auto* izleyici = dynamic_cast<OdakIzleyici*>(c)) alan_->removeEventFilter(izleyici);
    delete alan_.data();
}

void Gelis::halKur(bool gecisli) {
    ++nesil_;
    const bool az = baglam_.azHareket;
    // The old sub-state leaves: a fade, sinking 8 unless it is the waiting text or motion is reduced.
    if (sahne_) {
        LayerPtr eski = sahne_;
        const bool kayar = !az && eski->name != QLatin1String("bekliyor");
        if (!gecisli) {
            eski->removeFromSuperlayer();
        } else if (az) {
            solarakCikar(eski, 0.2);
        } else {
            SpringAnimation s =
                yerlesenYay(QStringLiteral("opacity"), eski->presentationValue(u"opacity"), 0.0, 0.46, 0.84);
            s.fillMode = FillMode::Forwards;
            s.removedOnCompletion = false;
            s.onStop = bitinceKaldir(eski);
            eski->addAnimation(s, QStringLiteral("cikis"));
            if (kayar) {
                SpringAnimation y =
                    yerlesenYay(QStringLiteral("transform.translation.y"), 0.0, -8.0, 0.46, 0.84);
                y.fillMode = FillMode::Forwards;
                y.removedOnCompletion = false;
                eski->addAnimation(y, QStringLiteral("cikis.y"));
            }
        }
    }
    if (alan_) {
        // The old field may be in the middle of its own signal (Return); it goes on the next turn, deaf
        // to this view from now on.
        disconnect(alan_, nullptr, this, nullptr);
        for (QObject* c : alan_->children())
            if (auto* izleyici = dynamic_cast<OdakIzleyici*>(c)) {
                alan_->removeEventFilter(izleyici);
                izleyici->deleteLater();
            }
        alan_->hide();
        alan_->deleteLater();
        alan_ = nullptr;
    }
    adOdakta_ = false;
    // A button may be running its own action right now (it changed the sub-state): it lives on until the
    // next change.
    eskiDugmeler_.clear();
    if (ana_) eskiDugmeler_.push_back(std::move(ana_));
    if (ertele_) eskiDugmeler_.push_back(std::move(ertele_));
    alanKatmani_.reset();
    cerceve_.reset();
    alanKontrolu_.reset();

    sahne_ = Layer::make();
    sahne_->setFrame(QRectF(0, 0, genislik, yukseklik));
    GirisAkisi* akis = baglam_.akis;
    switch (hal_) {
    case Hal::bekliyor:
        sahne_->name = QStringLiteral("bekliyor");
        baslik_ = std::make_unique<Baslik>(
            L(QStringLiteral("Hazır, geliyor"), QStringLiteral("Ready, on the way")),
            L(QStringLiteral("Pencerenin üstüne bak."), QStringLiteral("Look at the top of this window.")),
            540, az);
        break;
    case Hal::ad:
        sahne_->name = QStringLiteral("ad");
        baslik_ = std::make_unique<Baslik>(
            L(QStringLiteral("İşte burada"), QStringLiteral("Here they are")),
            L(QStringLiteral("Ona bir ad ver."), QStringLiteral("Give them a name.")), 540, az);
        break;
    case Hal::veda:
        sahne_->name = QStringLiteral("veda");
        baslik_ = std::make_unique<Baslik>(
            Metin::vedaBaslik(akis->durum().ad),
            L(QStringLiteral(
                  "Artık masaüstünde yaşıyor. Tıkla, sev, tutup bir pencerenin üstüne bırak. Kar, duvar "
                  "kâğıdı ve öbür ayarlar menü çubuğundaki velu simgesinde."),
              QStringLiteral(
                  "They live on your desktop now. Click, pet, pick them up and drop them on a window. Snow, "
                  "wallpapers and the other settings are under the paw icon in the menu bar.")),
            560, az);
        break;
    }
    const QSizeF bb = baslik_->boyut();
    baslik_->katman()->setFrame(
        QRectF((genislik - bb.width()) / 2, yukseklik - bb.height(), bb.width(), bb.height()));
    sahne_->addSublayer(baslik_->katman());

    if (hal_ == Hal::ad) {
        // The name field: a capsule from white to snow, outline and glow; the text field sits over it.
        const QRectF c = alanCercevesi(yukseklik - bb.height());
        alanKatmani_ = Layer::make();
        alanKatmani_->name = QStringLiteral("adAlani");
        alanKatmani_->setFrame(c);
        auto zemin = GradientLayer::make();
        zemin->setFrame(QRectF(0, 0, kAlanGenislik, kAlanYukseklik));
        zemin->setColors({Qt::white, Renk::kar()});
        zemin->setStartPoint(QPointF(0.5, 1));
        zemin->setEndPoint(QPointF(0.5, 0));
        zemin->setCornerRadius(kAlanYukseklik / 2);
        zemin->setMasksToBounds(true);
        alanKatmani_->setShadowPath(kapsulYolu(QRectF(0, 0, kAlanGenislik, kAlanYukseklik)));
        alanKatmani_->setShadowColor(Qt::white);
        alanKatmani_->setShadowOpacity(0.3);
        alanKatmani_->setShadowRadius(12);
        alanKatmani_->setShadowOffset(QPointF(0, 0));
        alanKatmani_->addSublayer(zemin);
        cerceve_ = ShapeLayer::make();
        cerceve_->setFrame(QRectF(0, 0, kAlanGenislik, kAlanYukseklik));
        cerceve_->setFillColor(QColor());
        alanKatmani_->addSublayer(cerceve_);
        odakGoster(false);
        sahne_->addSublayer(alanKatmani_);
        alanGiris_ = Sirali(alanKatmani_, 2, 0.07, az);
        alanKontrolu_ = std::make_unique<AdAlaniKontrolu>(alanKatmani_, [this] {
            if (!alan_) return;
            alaniGoster();
            alan_->setFocus(Qt::MouseFocusReason);
        });

        QLineEdit* alan = new AdAlani(baglam_.kart);
        alan->setObjectName(QStringLiteral("adAlani"));
        alan->setFrame(false);
        alan->setAlignment(Qt::AlignCenter);
        alan->setPlaceholderText(L(QStringLiteral("Adı"), QStringLiteral("Name")));
        // A screen reader names the field by its accessible name; the placeholder alone is not that.
        alan->setAccessibleName(alan->placeholderText());
        alan->setFont(girisFontu(20, QFont::Bold).font());
        alan->setAttribute(Qt::WA_MacShowFocusRect, false);
        alan->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                                .arg(Renk::murekkep().name()));
        QPalette pal = alan->palette();
        pal.setColor(QPalette::Text, Renk::murekkep());
        QColor yerTutucu = Renk::murekkep();
        yerTutucu.setAlphaF(0.35f);
        pal.setColor(QPalette::PlaceholderText, yerTutucu);
        alan->setPalette(pal);
        alan->setLayoutDirection(sagdanSola_ ? Qt::RightToLeft : Qt::LeftToRight);
        alan->setText(akis->ad());
        // Widget coordinates are y down from the card's top: card point (x, y) is (x, 480 − y). The field
        // fills the capsule but its round ends.
        const double kartY = 480 - (c.y() + c.height());
        alan->setGeometry(int(c.x() + 18), int(kartY), int(c.width() - 36), int(c.height()));
        connect(alan, &QLineEdit::textEdited, this, [akis](const QString& t) { akis->setAd(t); });
        connect(alan, &QLineEdit::returnPressed, this, [this] {
            // The same key press goes on to the card's Return (the default button); by then the farewell
            // may be showing, whose default closes the window. This press has done its work here.
            alanGonderdi_ = true;
            QPointer<Gelis> ben(this);
            QTimer::singleShot(0, this, [ben] {
                if (ben) ben->alanGonderdi_ = false;
            });
            kaydet(false);
        });
        alan->installEventFilter(new OdakIzleyici(alan, [this](bool o) { odakGoster(o); }));
        alan_ = alan;
        alan->hide(); // until its capsule begins to come in

        ertele_ = std::make_unique<YaziDugmesi>(
            L(QStringLiteral("Sonra adlandırırım"), QStringLiteral("I'll name them later")),
            [this] { kaydet(true); });
        ana_ = std::make_unique<AnaDugme>(
            L(QStringLiteral("Tamam"), QStringLiteral("Done")), [this] { kaydet(false); }, az);
        ana_->setEtkin(!akis->ad().trimmed().isEmpty(), false);
    } else if (hal_ == Hal::veda) {
        GirisPencereDurumu* pencere = baglam_.pencere;
        ana_ = std::make_unique<AnaDugme>(
            L(QStringLiteral("Oynamaya başla"), QStringLiteral("Start playing")),
            [pencere] {
                if (pencere && pencere->kapat) pencere->kapat();
            },
            az);
    }
    if (ana_) {
        LayerPtr alt = Layer::make();
        alt->name = QStringLiteral("alt");
        alt->setFrame(QRectF(0, 0, genislik, AltSira::alt + AltSira::yukseklik));
        std::vector<QSizeF> boyutlar;
        if (ertele_) boyutlar.push_back(ertele_->boyut());
        boyutlar.push_back(ana_->boyut());
        const auto c = AltSira::sagCerceveler(boyutlar, genislik, sagdanSola_);
        size_t i = 0;
        if (ertele_) {
            ertele_->yerlestir(c[i++].topLeft());
            alt->addSublayer(ertele_->katman());
        }
        ana_->yerlestir(c[i].topLeft());
        alt->addSublayer(ana_->katman());
        sahne_->addSublayer(alt);
        altGiris_ = Sirali(alt, hal_ == Hal::ad ? 3 : 2, 0.07, az);
    }
    kok_->addSublayer(sahne_);

    if (gecisli) {
        const bool kayar = !az && hal_ != Hal::bekliyor;
        if (az) {
            belirerekGir(sahne_, 0.2);
        } else {
            sahne_->addAnimation(yerlesenYay(QStringLiteral("opacity"), 0.0, 1.0, 0.46, 0.84),
                                 QStringLiteral("giris"));
            if (kayar)
                sahne_->addAnimation(
                    yerlesenYay(QStringLiteral("transform.translation.y"), -8.0, 0.0, 0.46, 0.84),
                    QStringLiteral("giris.y"));
        }
    }
    if (ekranda_) {
        baslik_->basla();
        alanGiris_.basla();
        altGiris_.basla();
    }
    if (hal_ == Hal::ad && ekranda_) alanGirisiniPlanla();
}

// The field shows as its capsule begins to come in and takes the keyboard focus shortly after the naming
// screen has come in.
void Gelis::alanGirisiniPlanla() {
    const quint64 nesil = nesil_;
    QPointer<Gelis> ben(this);
    QTimer::singleShot(int(std::lround(alanGiris_.gecikme() * 1000)), this, [ben, nesil] {
        if (ben && ben->nesil_ == nesil) ben->alaniGoster();
    });
    QTimer::singleShot(450, this, [ben, nesil] {
        if (!ben || ben->nesil_ != nesil || !ben->alan_) return;
        ben->alaniGoster();
        ben->alan_->setFocus(Qt::OtherFocusReason);
        ben->odakGoster(true);
    });
}

// The field is a platform widget over its capsule: it shows when the capsule begins to come in and fades in
// with it.
void Gelis::alaniGoster() {
    if (!alan_ || !alan_->isHidden()) return;
    alan_->show();
    platform::layers::followPresentedOpacity(alan_, alanKatmani_);
}

void Gelis::odakGoster(bool odak) {
    adOdakta_ = odak;
    if (!cerceve_) return;
    // The outline lies inside the capsule: 2.5 wide in the moon colour while focused, else a faint 1.
    const double kalinlik = odak ? 2.5 : 1;
    cerceve_->setPath(kapsulCizgisi(kalinlik / 2));
    cerceve_->setLineWidth(kalinlik);
    QColor beyaz = Qt::white;
    beyaz.setAlphaF(0.5f);
    cerceve_->setStrokeColor(odak ? Renk::ay() : beyaz);
}

void Gelis::adDegisti() {
    const QString ad = baglam_.akis->ad();
    if (alan_ && alan_->text() != ad) alan_->setText(ad);
    if (hal_ == Hal::ad && ana_) ana_->setEtkin(!ad.trimmed().isEmpty());
}

void Gelis::kaydet(bool ertele) {
    // Return in the field may reach both the field and the default button; the name is saved once.
    if (baglam_.akis->tamamlandi()) return;
    if (alan_ && alan_->text() != baglam_.akis->ad()) baglam_.akis->setAd(alan_->text());
    baglam_.akis->adiKaydet(ertele);
}

std::vector<ErisimEtiketi> Gelis::erisimEtiketleri() const {
    return baslik_->erisimEtiketleri();
}

std::vector<GirisKontrol*> Gelis::kontroller() const {
    std::vector<GirisKontrol*> k;
    if (ana_) k.push_back(ana_.get());
    if (ertele_) k.push_back(ertele_.get());
    if (alanKontrolu_) k.push_back(alanKontrolu_.get());
    return k;
}

void Gelis::ekranaGeldi() {
    if (ekranda_) return;
    ekranda_ = true;
    baslik_->basla();
    alanGiris_.basla();
    altGiris_.basla();
    if (hal_ == Hal::ad) alanGirisiniPlanla();
}

bool Gelis::varsayilaniCalistir() {
    if (alanGonderdi_) {
        alanGonderdi_ = false;
        return true;
    }
    if (!ana_) return false;
    if (hal_ == Hal::ad && alan_ && alan_->hasFocus()) {
        // Return in the focused field submits like the field does (the empty name is the flow's to ignore).
        kaydet(false);
        return true;
    }
    return etkinseTetikle(*ana_);
}
