/*
 * Shows the production step in one of two states: running, with stage, percentage, bar and score,
 * or failed, with an error card and two buttons. Signals from the flow and the window lead to
 * goster, which takes a fresh snapshot, compares it with the last one and rebuilds only the parts
 * that differ. The builders read durum_, so it has to be replaced before they run. A part's layer
 * pointer is null while the part is not on screen, and the builders and accessibility labels rely
 * on that.
 */
#include "UretimAdimi.h"

#include "GirisPencereDurumu.h"
#include "GirisZemini.h"
#include "Temel/Dil.h"
#include "Temel/Metinler.h"
#include "Temel/Renk.h"

#include <cmath>
#include <utility>

using namespace platform::layers;

namespace {

constexpr double kCubuk = 300;
constexpr double kCubukYuksekligi = 7;
constexpr double kKartGenisligi = 440;
// How the column follows a change between running and failed.
constexpr TimingFunction kUretimEgrisi = TimingFunction::easeInEaseOut();

} // namespace

// Rounds to the nearest whole percent, so 0.456 gives 46. Unlike the bar's width, the value is not
// clamped.
int UretimAdimi::yuzdeDegeri(double ilerleme) {
    return int(std::lround(ilerleme * 100));
}

// Clamps the progress and keeps at least 8 points, so that the rounded bar stays visible at the
// start: 0 and 0.02 both give 8, 0.5 gives 150 and 1 gives 300.
double UretimAdimi::cubukGenisligi(double ilerleme) {
    return std::max(8.0, kCubuk * std::clamp(ilerleme, 0.0, 1.0));
}

UretimAdimi::UretimAdimi(const AdimBaglami& baglam) : AdimGorunumu(baglam) {
    kok_->name = QStringLiteral("uretim");
    const bool az = baglam_.azHareket;
    GirisAkisi* akis = baglam_.akis;

    // The heading, pulled 4 up.
    YaziStili bs = golgeliStil(girisFontu(24, QFont::ExtraBold), Renk::yazi(), 8, 2);
    bs.hizalama = Qt::AlignHCenter;
    baslik_ = std::make_unique<Yazi>(
        L(QStringLiteral("Hayvanın hazırlanıyor"), QStringLiteral("Creating your pet")), bs);
    YaziStili as = golgeliStil(girisFontu(13, QFont::Medium), yaziRengi(0.88), 5, 1);
    as.enCokSatir = 1;
    as.enKucukOlcek = 0.8;
    altBaslik_ = std::make_unique<Yazi>(
        L(QStringLiteral(
              "Yaklaşık 2–3 dakika sürer. Beklerken oynayalım: kar topu atmak için küçük ekrana tıkla."),
          QStringLiteral(
              "About 2–3 minutes. Let's play while we wait: click the little screen to throw a snowball.")),
        as, genislik - 60);
    // The y axis points up: the headings are stacked from the top edge downwards by subtracting
    // their heights.
    double ust = yukseklik + 4;
    const QSizeF b1 = baslik_->boyut(), b2 = altBaslik_->boyut();
    baslik_->katman()->setFrame(
        QRectF((genislik - b1.width()) / 2, ust - b1.height(), b1.width(), b1.height()));
    ust -= b1.height() + 3;
    altBaslik_->katman()->setFrame(
        QRectF((genislik - b2.width()) / 2, ust - b2.height(), b2.width(), b2.height()));
    kok_->addSublayer(baslik_->katman());
    kok_->addSublayer(altBaslik_->katman());
    baslikGiris_ = Sirali(baslik_->katman(), 0, 0.07, az);
    altBaslikGiris_ = Sirali(altBaslik_->katman(), 1, 0.07, az);

    alt_ = Layer::make();
    alt_->name = QStringLiteral("alt");
    // The layer starts at the step's origin, so frames computed by AltSira in step coordinates can
    // be used inside it unchanged. The entry animation runs on this container, which stays in
    // place while altKur replaces its contents.
    alt_->setFrame(QRectF(0, 0, genislik, AltSira::alt + AltSira::yukseklik));
    kok_->addSublayer(alt_);
    altGiris_ = Sirali(alt_, 2, 0.07, az);

    // Both buttons are made once and kept; altKur only attaches and detaches their layers. Their
    // callbacks hold a plain pointer to the flow, which must outlive this step.
    degistir_ = std::make_unique<YaziDugmesi>(
        L(QStringLiteral("Fotoğrafları değiştir"), QStringLiteral("Change photos")),
        [akis] { akis->fotograflariDegistir(); });
    yeniden_ = std::make_unique<AnaDugme>(
        L(QStringLiteral("Yeniden dene"), QStringLiteral("Try again")), [akis] { akis->uretimiSurdur(); },
        az);

    // The first state is read and built without transitions before the signals are connected, so
    // the comparison in goster always has a previous snapshot.
    durum_ = akistanOku();
    yenile();
    ilk_ = false;
    // The signals share one handler that reads everything again. It does not matter which of them
    // fires first or whether several fire for one change, as an equal snapshot leaves the existing
    // parts alone.
    auto guncelle = [this] { goster(akistanOku()); };
    connect(akis, &GirisAkisi::uretimDegisti, this, guncelle);
    connect(akis, &GirisAkisi::asamaDegisti, this, guncelle);
    connect(akis, &GirisAkisi::baglantiKoptuDegisti, this, guncelle);
    connect(akis, &GirisAkisi::ilerlemeDegisti, this, guncelle);
    if (baglam_.pencere) connect(baglam_.pencere, &GirisPencereDurumu::skorDegisti, this, guncelle);
}

std::vector<ErisimEtiketi> UretimAdimi::erisimEtiketleri() const {
    std::vector<ErisimEtiketi> sonuc{{baslik_->metin(), QAccessible::Heading, baslik_->katman()},
                                     {altBaslik_->metin(), QAccessible::StaticText, altBaslik_->katman()}};
    // While running: the stage, the percentage and the score; after a failure: the error.
    if (hataKarti_) sonuc.push_back({hataMetni_, QAccessible::StaticText, hataKarti_});
    if (asama_) sonuc.push_back({asamaMetni_, QAccessible::StaticText, asama_});
    if (yuzde_) sonuc.push_back({yuzdeMetni_, QAccessible::StaticText, yuzde_});
    if (cip_) sonuc.push_back({skorMetni_, QAccessible::StaticText, cip_});
    return sonuc;
}

// Gathers the displayed values in one copy, so the comparison and the builders work on the same
// moment. Without a window state the score is 0.
UretimAdimi::Durum UretimAdimi::akistanOku() const {
    Durum d;
    const GirisAkisi* a = baglam_.akis;
    d.hata = a->uretim().hataMetni;
    d.asama = a->asama();
    d.baglantiKoptu = a->baglantiKoptu();
    d.ilerleme = a->ilerleme();
    d.skor = baglam_.pencere ? baglam_.pencere->skor() : 0;
    return d;
}

// A change of error, including one message replaced by another, rebuilds both the card and the
// bottom row. The finer updates run only without an error, because their layers do not exist after
// a failure. Going from 0.451 to 0.454 moves the bar but keeps the text, since both round to 45.
void UretimAdimi::goster(const Durum& d) {
    const Durum eski = durum_;
    durum_ = d;
    if (eski.hata != d.hata) {
        hataKur(true);
        altKur(true);
    }
    if (!d.hata) {
        if (eski.asama != d.asama || eski.baglantiKoptu != d.baglantiKoptu || !asama_) asamaKur(true);
        if (yuzdeDegeri(eski.ilerleme) != yuzdeDegeri(d.ilerleme) || !yuzde_)
            yuzdeKur(yuzde_ ? std::optional(yuzdeDegeri(eski.ilerleme)) : std::nullopt);
        if (eski.ilerleme != d.ilerleme) cubukKur(true);
        if (eski.skor != d.skor || !cip_) skorKur(cip_ ? std::optional(eski.skor) : std::nullopt);
    }
}

void UretimAdimi::yenile() {
    hataKur(false);
    altKur(false);
}

// Removes the present card, then builds a new one if there is an error. The pointer is dropped at
// once, even while the old card is still fading, so the accessibility labels no longer list it.
void UretimAdimi::hataKur(bool gecisli) {
    if (hataKarti_) {
        if (gecisli)
            solarakCikar(hataKarti_, 0.25, 0, kUretimEgrisi);
        else
            hataKarti_->removeFromSuperlayer();
        hataKarti_.reset();
    }
    hataMetni_.clear();
    if (!durum_.hata) return;
    hataMetni_ = *durum_.hata;
    // A row of the warning symbol and the wrapped message, inset 16/14, over a rounded glass card.
    const double icGenislik = kKartGenisligi - 32 - 22 - 12;
    YaziStili s = golgeliStil(girisFontu(13, QFont::DemiBold), Renk::yazi(), 0, 0);
    s.golge = QColor();
    s.satirAraligi = 2;
    s.hizalama = sagdanSola_ ? Qt::AlignRight : Qt::AlignLeft;
    Yazi metin(hataMetni_, s, icGenislik);
    // The content is at least as high as the symbol, and the shorter of the two is centred beside
    // the other. Text 16 high gives a card of 22 + 28 = 50; text 34 high gives 62.
    const double icYukseklik = std::max(22.0, metin.boyut().height());
    const double h = icYukseklik + 28;
    const QRectF cerceve =
        QRectF((genislik - kKartGenisligi) / 2, AltSira::alt + AltSira::yukseklik, kKartGenisligi, h);
    const QPainterPath sekil = yuvarlakDikdortgenYolu(QRectF(0, 0, kKartGenisligi, h), 16);
    LayerPtr kart = camZemin(cerceve, sekil, 0.42);
    kart->name = QStringLiteral("hata");
    kart->setShadowPath(sekil);
    kart->setShadowColor(Qt::black);
    kart->setShadowOpacity(0.3);
    kart->setShadowRadius(24);
    // With the y axis pointing up, the negative offset drops the shadow below the card.
    kart->setShadowOffset(QPointF(0, -12));
    LayerPtr simge = simgeKatmani(QStringLiteral("exclamationmark.triangle.fill"), 22, Renk::ay());
    simgeVeYazi(kart, simge, QRectF(16, 14 + (icYukseklik - 22) / 2, 22, 22), metin.katman(),
                QRectF(16 + 22 + 12, 14 + (icYukseklik - metin.boyut().height()) / 2, metin.boyut().width(),
                       metin.boyut().height()),
                kKartGenisligi, sagdanSola_);
    kok_->addSublayer(kart);
    hataKarti_ = kart;
    if (gecisli) belirerekGir(kart, 0.25, 0, kUretimEgrisi);
}

// Empties the bottom row and builds it anew for the current state: two buttons after a failure,
// otherwise the progress column and the score chip.
void UretimAdimi::altKur(bool gecisli) {
    for (LayerPtr* l : {&sutun_, &cip_, &hataButonlari_}) {
        if (!*l) continue;
        if (gecisli)
            solarakCikar(*l, 0.25, 0, kUretimEgrisi);
        else
            (*l)->removeFromSuperlayer();
        l->reset();
    }
    // These layers lived inside the removed column. asama_ in particular must be null, or asamaKur
    // would see an unchanged stage and return without filling the new column.
    asama_.reset();
    yuzde_.reset();
    iz_.reset();
    dolgu_.reset();
    degistir_->katman()->removeFromSuperlayer();
    yeniden_->katman()->removeFromSuperlayer();
    if (durum_.hata) {
        hataButonlari_ = Layer::make();
        hataButonlari_->name = QStringLiteral("hataButonlari");
        hataButonlari_->setFrame(QRectF(0, 0, genislik, alt_->bounds().height()));
        // The frames come back in the order of the sizes passed in, so c[0] belongs to the change
        // button and c[1] to the retry button.
        const auto c = AltSira::sagCerceveler({degistir_->boyut(), yeniden_->boyut()}, genislik, sagdanSola_);
        degistir_->yerlestir(c[0].topLeft());
        yeniden_->yerlestir(c[1].topLeft());
        hataButonlari_->addSublayer(degistir_->katman());
        hataButonlari_->addSublayer(yeniden_->katman());
        alt_->addSublayer(hataButonlari_);
        if (gecisli) belirerekGir(hataButonlari_, 0.25, 0, kUretimEgrisi);
        return;
    }
    // The progress column: the status row over the bar (spacing 6), centred in the row.
    sutun_ = Layer::make();
    sutun_->name = QStringLiteral("ilerleme");
    const double satir = 16;
    // 16 + 6 + 7 = 29 points high: the bar lies at the bottom and the status text starts 13 above
    // the column's lower edge.
    const double h = satir + 6 + kCubukYuksekligi;
    sutun_->setFrame(AltSira::solCerceve(QSizeF(AltSira::solEnFazla, h), genislik, sagdanSola_));
    alt_->addSublayer(sutun_);
    iz_ = Layer::make();
    iz_->name = QStringLiteral("iz");
    QRectF izC(0, 0, kCubuk, kCubukYuksekligi);
    if (sagdanSola_) izC.moveLeft(AltSira::solEnFazla - kCubuk);
    iz_->setFrame(izC);
    iz_->setBackgroundColor(QColor::fromRgbF(1, 1, 1, 0.24f));
    iz_->setCornerRadius(kCubukYuksekligi / 2);
    sutun_->addSublayer(iz_);
    auto dolgu = GradientLayer::make();
    dolgu->name = QStringLiteral("dolgu");
    dolgu->setColors({Renk::ay(), Renk::kehribar(), Renk::pembe()});
    dolgu->setStartPoint(QPointF(sagdanSola_ ? 1 : 0, 0.5));
    dolgu->setEndPoint(QPointF(sagdanSola_ ? 0 : 1, 0.5));
    dolgu->setCornerRadius(kCubukYuksekligi / 2);
    dolgu->setMasksToBounds(true);
    // The fill grows from the leading end.
    dolgu->setAnchorPoint(QPointF(sagdanSola_ ? 1 : 0, 0.5));
    dolgu->setBounds(QRectF(0, 0, cubukGenisligi(durum_.ilerleme), kCubukYuksekligi));
    // The position names the same leading end as the anchor, x = 0 or 300 when mirrored. cubukKur
    // can therefore change the bounds alone and only the far end moves.
    dolgu->setPosition(QPointF(sagdanSola_ ? kCubuk : 0, kCubukYuksekligi / 2));
    iz_->addSublayer(dolgu);
    dolgu_ = dolgu;
    // The order matters: the percentage is placed from the frame of the stage text, and yuzdeKur
    // returns early without it.
    asamaKur(false);
    yuzdeKur();
    skorKur();
    if (gecisli) {
        belirerekGir(sutun_, 0.25, 0, kUretimEgrisi);
        belirerekGir(cip_, 0.25, 0, kUretimEgrisi);
    }
}

// Replaces the stage line, or does nothing while the error is shown and there is no column.
void UretimAdimi::asamaKur(bool gecisli) {
    if (!sutun_) return;
    const bool koptu = durum_.baglantiKoptu;
    asamaMetni_ = koptu ? L(QStringLiteral("Bağlantı koptu, yeniden deneniyor"),
                            QStringLiteral("Connection lost, retrying"))
                        : durum_.asama;
    asamaRengi_ = koptu ? Renk::uyari() : Renk::yazi();
    // While the connection is lost the key stays the same whatever the stage is, so a stage change
    // behind the message does not restart the transition. The new stage appears once the
    // connection is back.
    const QString kimlik = koptu ? QStringLiteral("koptu") : durum_.asama;
    if (asama_ && kimlik == asamaKimligi_) return;
    asamaKimligi_ = kimlik;
    Yazi y(asamaMetni_, golgeliStil(girisFontu(12.5, QFont::Bold), asamaRengi_, 4, 1), 300);
    const double satirY = kCubukYuksekligi + 6;
    QRectF c(0, satirY, y.boyut().width(), y.boyut().height());
    // Mirrors the frame within the column: c starts at 0, so c.right() is its width, and a text
    // 120 wide ends exactly at solEnFazla.
    if (sagdanSola_) c.moveLeft(AltSira::solEnFazla - c.right());
    y.katman()->setFrame(c);
    const double kayma = baglam_.azHareket ? 0 : 5;
    if (asama_) {
        if (gecisli)
            solarakCikar(asama_, 0.3, -kayma);
        else
            asama_->removeFromSuperlayer();
    }
    asama_ = y.katman();
    sutun_->addSublayer(asama_);
    if (gecisli) belirerekGir(asama_, 0.3, -kayma);
    if (yuzde_) yuzdeKur(); // the percentage follows the stage text
}

// Places the percentage 8 points after the stage text, or before it when mirrored: a stage 120
// wide puts it at x = 128. With a differing previous value the number rolls, upwards or downwards
// by comparison; without one, as when only the stage moved it, the old text is simply swapped.
void UretimAdimi::yuzdeKur(std::optional<int> onceki) {
    if (!sutun_ || !asama_) return;
    yuzdeMetni_ = Metin::yuzde(yuzdeDegeri(durum_.ilerleme));
    YaziStili s = golgeliStil(girisFontu(12.5, QFont::DemiBold), yaziRengi(0.7), 4, 1);
    Yazi y(yuzdeMetni_, s);
    const QRectF asamaC = asama_->frame();
    QRectF c(asamaC.width() + 8, asamaC.y() + (asamaC.height() - y.boyut().height()) / 2, y.boyut().width(),
             y.boyut().height());
    if (sagdanSola_) c.moveLeft(AltSira::solEnFazla - asamaC.width() - 8 - c.width());
    y.katman()->setFrame(c);
    const LayerPtr eski = std::exchange(yuzde_, y.katman());
    sutun_->addSublayer(yuzde_);
    const int deger = yuzdeDegeri(durum_.ilerleme);
    if (eski && onceki && *onceki != deger)
        sayiGecisi(eski, yuzde_, deger > *onceki, baglam_.azHareket);
    else if (eski)
        eski->removeFromSuperlayer();
}

void UretimAdimi::cubukKur(bool gecisli) {
    if (!dolgu_) return;
    const double w = cubukGenisligi(durum_.ilerleme);
    const QRectF hedef(0, 0, w, kCubukYuksekligi);
    if (gecisli) {
        // The animation starts from the width now on screen, not from the last target, so progress
        // arriving during a 2.3 second run continues without a jump. The final bounds are set
        // below as the layer's lasting value.
        BasicAnimation a(QStringLiteral("bounds"), dolgu_->presentationValue(u"bounds"), hedef,
                         baglam_.azHareket ? 0.2 : 2.3);
        a.timingFunction = baglam_.azHareket ? TimingFunction::linear() : TimingFunction::easeInEaseOut();
        dolgu_->addAnimation(a, QStringLiteral("cubuk"));
    }
    dolgu_->setBounds(hedef);
}

// Builds a whole new chip for each score, because its width follows the text: 14 + 12 + 7 + 14 =
// 47 plus the text, so a text 30 wide gives 77. After a failure there is no chip, hence the early
// return.
void UretimAdimi::skorKur(std::optional<int> onceki) {
    if (durum_.hata) return;
    skorMetni_ = Metin::skor(durum_.skor);
    YaziStili s = golgeliStil(girisFontu(13, QFont::Bold), Renk::yazi(), 0, 0);
    s.golge = QColor();
    Yazi y(skorMetni_, s);
    const double w = 14 + 12 + 7 + y.boyut().width() + 14, h = 34;
    QRectF cerceve(genislik - AltSira::kenar - w, AltSira::alt + (AltSira::yukseklik - h) / 2, w, h);
    // Mirrors the chip across the step, so the margin that was on the right ends up on the left.
    if (sagdanSola_) cerceve.moveLeft(genislik - cerceve.right());
    LayerPtr cip = camZemin(cerceve, kapsulYolu(QRectF(0, 0, w, h)), 0.2);
    cip->name = QStringLiteral("skor");
    LayerPtr simge = simgeKatmani(QStringLiteral("snowflake"), 12, Renk::lila());
    simgeVeYazi(cip, simge, QRectF(14, (h - 12) / 2, 12, 12), y.katman(),
                QRectF(14 + 12 + 7, (h - y.boyut().height()) / 2, y.boyut().width(), y.boyut().height()), w,
                sagdanSola_);
    // The count itself rolls: the old text leaves inside the new chip, where the new one arrives.
    if (onceki && *onceki != durum_.skor) {
        Yazi eskiYazi(Metin::skor(*onceki), s);
        // The old number starts at the new one's leading edge but keeps its own width, so going
        // from 9 to 10 does not stretch it.
        QRectF c = y.katman()->frame();
        c.setWidth(eskiYazi.boyut().width());
        if (sagdanSola_) c.moveRight(y.katman()->frame().right());
        eskiYazi.katman()->setFrame(c);
        cip->addSublayer(eskiYazi.katman());
        sayiGecisi(eskiYazi.katman(), y.katman(), durum_.skor > *onceki, baglam_.azHareket);
    }
    // A new count springs the chip from where it stood to its new size (a wider number widens it).
    LayerValue eskiSinir, eskiYer;
    // The shown geometry is read before the old chip is removed. On a first build there is none,
    // the values stay null and no spring runs.
    if (cip_) {
        eskiSinir = cip_->presentationValue(u"bounds");
        eskiYer = cip_->presentationValue(u"position");
        cip_->removeFromSuperlayer();
    }
    cip_ = cip;
    alt_->addSublayer(cip_);
    // Equal geometry needs no spring. The chip's outer edge is pinned to the margin, so a wider
    // chip changes its position as well as its bounds and both are animated together.
    if (!eskiSinir.isNull() &&
        (eskiSinir.toRect() != cip_->bounds() || eskiYer.toPoint() != cip_->position())) {
        cip_->addAnimation(yerlesenYay(QStringLiteral("bounds"), eskiSinir, cip_->bounds(), 0.3, 0.6),
                           QStringLiteral("skor.bounds"));
        cip_->addAnimation(yerlesenYay(QStringLiteral("position"), eskiYer, cip_->position(), 0.3, 0.6),
                           QStringLiteral("skor.position"));
    }
}

// The buttons can be used only after a failure, so a running step offers no controls; the retry
// button comes first.
std::vector<GirisKontrol*> UretimAdimi::kontroller() const {
    if (!durum_.hata) return {};
    return {yeniden_.get(), degistir_.get()};
}

void UretimAdimi::ekranaGeldi() {
    if (ekranda_) return;
    ekranda_ = true;
    baslikGiris_.basla();
    altBaslikGiris_.basla();
    altGiris_.basla();
}

// The default action is to retry, and it exists only after a failure. While running, false tells
// the caller that nothing was done.
bool UretimAdimi::varsayilaniCalistir() {
    if (!durum_.hata) return false;
    yeniden_->tetikle();
    return true;
}
