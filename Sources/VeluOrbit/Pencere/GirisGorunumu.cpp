/*
 * Draws the onboarding card as a tree of layers and turns Qt's mouse, keyboard, drag and tooltip
 * events into presses of controls that are not widgets. State flows one way: a change in the flow
 * or the window state calls yenile, which compares it with what is shown and updates the top bar,
 * the step view and the scene; clicks and scene callbacks go back to those two objects. Frames are
 * in card points measured from the bottom edge, so events pass through kartNoktasi first. The list
 * from erisimOgeleri serves screen readers, the Tab order and the focus ring alike. A replaced
 * step view stays alive until its fade ends, so pointers into it must be dropped at the swap.
 */
#include "GirisGorunumu.h"

#include "AdimGorunumu.h"
#include "GirisErisimi.h"
#include "GirisPencereDurumu.h"
#include "GirisZemini.h"
#include "Platform/desktop/ReduceMotion.h"
#include "Platform/desktop/SymbolImages.h"
#include "Platform/system/DataFolder.h"
#include "Sahne/GirisSesi.h"
#include "Temel/Dil.h"
#include "Temel/GirisKiti.h"
#include "Temel/Renk.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineF>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QToolTip>
#include <QWindow>
#include <cmath>

using namespace platform::layers;

namespace {

QColor beyaz(double alfa) {
    return QColor::fromRgbF(1, 1, 1, float(alfa));
}

// Replaces the colour's own alpha instead of multiplying it.
QColor saydam(QColor renk, double alfa) {
    renk.setAlphaF(float(alfa));
    return renk;
}

// A symbol picture at two pixels per point in a layer of `punto` × `punto` points; an unknown symbol draws
// nothing.
void simgeyiKoy(const LayerPtr& katman, const QString& ad, double punto, const QColor& renk) {
    // Twice the point size, rounded: an 11 pt symbol is drawn 22 pixels high and shown at contents
    // scale 2.
    const QImage resim = platform::symbolImage(ad, int(std::lround(punto * 2)), renk);
    katman->setContents(resim);
    katman->setContentsScale(2);
    katman->setContentsGravity(ContentsGravity::ResizeAspect);
}

// The frosted surface behind a top bar button, in the button's own coordinates.
LayerPtr camKatmani(const QRectF& kartCercevesi, const QPainterPath& sekil, double koyuluk) {
    // The glass is asked for with the card rectangle but hangs inside the button's layer, so its
    // frame then goes back to the origin. Without glass the result is null and callers must check
    // it.
    LayerPtr cam = camZemin(kartCercevesi, sekil, koyuluk);
    if (cam) cam->setFrame(QRectF(QPointF(0, 0), kartCercevesi.size()));
    return cam;
}

// The logo with its soft shadow baked around it (the layers cast no shadow from a picture's alpha):
// Renk::golge, blur radius 5 pt, 1 pt downwards. `olcek` is the picture's pixels per point; `kenar` gets the
// margin added on every side, in points.
QImage golgeliLogo(const QImage& logo, double olcek, double* kenar) {
    // Ten points of room, twice the blur radius, rounded up to whole pixels. Dividing back gives
    // the margin really used: at 1.25 pixels per point 12.5 becomes 13, which is 10.4 pt and not
    // 10.
    const int pay = int(std::ceil(10 * olcek));
    *kenar = pay / olcek;
    QImage golge(logo.width() + 2 * pay, logo.height() + 2 * pay, QImage::Format_ARGB32_Premultiplied);
    golge.fill(Qt::transparent);
    {
        // This painter has a block of its own so that it has finished before the blur reads the
        // image.
        QPainter p(&golge);
        // Image rows run downwards, so adding one point's worth of pixels moves the shadow down.
        p.drawImage(QPointF(pay, pay + olcek), logo);
        // SourceIn keeps the logo's alpha and replaces its colour, which turns the picture into a
        // silhouette in the shadow colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(golge.rect(), Renk::golge());
    }
    // 2.5 is half of the 5 pt blur radius, scaled to pixels.
    QImage tuval = gaussBulanik(golge, 2.5 * olcek);
    if (tuval.isNull()) return logo;
    QPainter p(&tuval);
    // The sharp logo goes on top, without the shadow's shift.
    p.drawImage(QPointF(pay, pay), logo);
    return tuval;
}

// A circular icon button of the top bar: a 24 pt glass disc with a 10 pt symbol.
class DaireDugme final : public GirisKontrol {
public:
    // The centre comes in bar points. The layer keeps those because it hangs in the bar, while
    // merkez_ is lifted by ustY into card points, in which clicks arrive.
    DaireDugme(const LayerPtr& ust, QPointF merkezUstte, double ustY, std::function<QString()> ipucu,
               std::function<void()> eylem)
        : merkez_(merkezUstte.x(), merkezUstte.y() + ustY), ipucu_(std::move(ipucu)),
          eylem_(std::move(eylem)) {
        katman = Layer::make();
        katman->setFrame(QRectF(merkezUstte.x() - 12, merkezUstte.y() - 12, 24, 24));
        QPainterPath daire;
        daire.addEllipse(QRectF(0, 0, 24, 24));
        // The glass goes in before the symbol so that it lies beneath it; without glass the button
        // is just the symbol.
        if (LayerPtr cam = camKatmani(QRectF(merkez_.x() - 12, merkez_.y() - 12, 24, 24), daire, 0.2))
            katman->addSublayer(cam);
        simge = Layer::make();
        // 7 + 10 + 7 fills the 24 pt disc, so the symbol sits in its centre.
        simge->setFrame(QRectF(7, 7, 10, 10));
        katman->addSublayer(simge);
        ust->addSublayer(katman);
    }

    // Does nothing when the symbol is already shown: yenile calls this on every change, and the
    // bar is kept as a picture that should not be redrawn for nothing.
    void simgeKoy(const QString& ad) {
        if (ad == simgeAdi_) return;
        simgeAdi_ = ad;
        simgeyiKoy(simge, ad, 10, beyaz(0.92));
    }
    const QString& simgeAdi() const { return simgeAdi_; }

    // Only the disc reacts. A corner of the 24 pt square is about 17 pt from the centre and so
    // misses.
    bool icerir(QPointF p) const override { return QLineF(p, merkez_).length() <= 12; }
    // A plain button dims while it is held.
    void basiliDegisti(bool basili) override { katman->setOpacity(basili ? 0.6 : 1); }
    void tetikle() override { eylem_(); }
    QString ipucu() const override { return ipucu_(); }
    LayerPtr erisimKatmani() const override { return katman; }

    LayerPtr katman;
    LayerPtr simge;

private:
    QPointF merkez_;
    std::function<QString()> ipucu_;
    std::function<void()> eylem_;
    QString simgeAdi_;
};

// The language capsule of the top bar; a click opens the menu of languages.
class DilDugmesi final : public GirisKontrol {
public:
    // Sets up only what never changes; the capsule has no size or text until yerlestir is called.
    DilDugmesi(const LayerPtr& ust, double ustY, std::function<void(QRectF)> ac)
        : ustY_(ustY), ac_(std::move(ac)) {
        katman = Layer::make();
        katman->setBackgroundColor(beyaz(0.18));
        katman->setCornerRadius(12);
        cizgi = ShapeLayer::make();
        cizgi->setFillColor(QColor());
        cizgi->setStrokeColor(beyaz(0.4));
        cizgi->setLineWidth(1);
        katman->addSublayer(cizgi);
        dunya = Layer::make();
        simgeyiKoy(dunya, QStringLiteral("globe"), 11, beyaz(0.92));
        katman->addSublayer(dunya);
        kod = TextLayer::make();
        kod->setFont(YaziTipi(11, QFont::Bold).font());
        kod->setForegroundColor(beyaz(0.92));
        katman->addSublayer(kod);
        ust->addSublayer(katman);
    }

    // Lays the capsule out for a code with its right edge at `sag` (bar points).
    void yerlestir(const QString& metin, double sag) {
        // Runs on every refresh, so it stops here unless the code or the right edge has changed.
        if (metin == kod->string() && cerceve_.right() == sag) return;
        kod->setString(metin);
        const QSizeF olcu = TextLayer::measure(metin, kod->font(), 200);
        // Left margin, globe, gap, text and right margin. A text 15.2 pt wide gives 48.2, rounded
        // up to 49. The right edge is fixed, so a longer code makes the capsule grow to the left.
        const double w = std::ceil(9 + 11 + 4 + olcu.width() + 9);
        cerceve_ = QRectF(sag - w, 22 - 12, w, 24);
        katman->setFrame(cerceve_);
        QPainterPath kapsul;
        // Set in by half the line width, so the 1 pt outline stays inside the 24 pt capsule
        // instead of being cut at its edge. 11.5 is half the remaining height of 23.
        kapsul.addRoundedRect(QRectF(0.5, 0.5, w - 1, 23), 11.5, 11.5);
        cizgi->setFrame(QRectF(0, 0, w, 24));
        cizgi->setPath(kapsul);
        dunya->setFrame(QRectF(9, 12 - 5.5, 11, 11));
        // The extra point of width leaves room for rounding, so the last letter is not cut.
        kod->setFrame(QRectF(9 + 11 + 4, 12 - olcu.height() / 2, std::ceil(olcu.width()) + 1,
                             std::ceil(olcu.height())));
    }

    // From bar points to card points, as needed for hit tests and for placing the menu.
    QRectF kartCercevesi() const { return cerceve_.translated(0, ustY_); }
    QAccessible::Role erisimRolu() const override { return QAccessible::ButtonMenu; }
    LayerPtr erisimKatmani() const override { return katman; }
    bool icerir(QPointF p) const override { return kartCercevesi().contains(p); }
    void basiliDegisti(bool basili) override { katman->setOpacity(basili ? 0.7 : 1); }
    void tetikle() override { ac_(kartCercevesi()); }
    QString ipucu() const override { return L(QStringLiteral("Dil"), QStringLiteral("Language")); }

    LayerPtr katman;
    std::shared_ptr<ShapeLayer> cizgi;
    LayerPtr dunya;
    std::shared_ptr<TextLayer> kod;

private:
    QRectF cerceve_;
    double ustY_;
    std::function<void(QRectF)> ac_;
};

// The checkmark of the language menu's current row, white on the dark menu.
QIcon dilIsareti() {
    // Made on first use and kept for the process. If the symbol is unknown, the icon is empty and
    // the current row has no mark.
    static const QIcon isaret = [] {
        QImage resim = platform::symbolImage(QStringLiteral("checkmark"), 32, QColor(Qt::white));
        return resim.isNull() ? QIcon() : QIcon(QPixmap::fromImage(resim));
    }();
    return isaret;
}

// One dot per step. noktaDuzeni compares a dot's index with the step's enum value, so the values
// have to run from 0 to 3 and this number must follow when a step is added.
constexpr int kAdimSayisi = 4;
constexpr double kNoktaAraligi = 6;

} // namespace

// The top bar's layers and controls. Of logo and logoYazisi only one is set at a time, by
// logoyuKur. The menu is made at the first click and is a child widget of the card, hence the
// QPointer.
struct GirisGorunumu::UstCubuk {
    LayerPtr katman;
    LayerPtr logo;
    std::shared_ptr<TextLayer> logoYazisi;
    std::unique_ptr<DilDugmesi> dil;
    std::unique_ptr<DaireDugme> muzik;
    std::unique_ptr<DaireDugme> kapat;
    std::vector<LayerPtr> noktalar;
    QPointer<QMenu> menu;
};

// Builds the layers from back to front, since a later sublayer lies over an earlier one. The bar's
// buttons and dots must exist before the closing yenile, which uses them without checking.
GirisGorunumu::GirisGorunumu(GirisAkisi* akis, GirisPencereDurumu* pencere, QWidget* parent)
    : LayerHost(parent), akis_(akis), pencere_(pencere), ust_(std::make_unique<UstCubuk>()) {
    resize(int(genislik), int(yukseklik));
    setMouseTracking(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    girisErisiminiKur();
    // The card's buttons click with the onboarding's sound, unless a test listens to them itself.
    if (!dugmeSesi()) dugmeSesi() = [] { GirisSesi::ortak().tikla(); };
    // The window may be shown without being made active (silent tests); its button help still shows.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // The window manager moves the window with the pointer until the button is released; where it cannot
    // (no window manager, or one without that request) the card moves its window itself.
    pencereyiTasi = [this] {
        QWidget* w = window();
        // A card that is itself the window, with no window around it, is not moved.
        if (!w || w == this) return;
        if (QWindow* h = w->windowHandle(); h && h->startSystemMove()) return;
        // A set start position switches mouseMoveEvent to moving the window by hand. The matching
        // pointer position is already in basmaYeri_, which the press stores first.
        tasimaBasi_ = w->pos();
    };

    // Card: background, tint, scene, column (bar and step area), border. The view cuts the round corners
    // off once the card is drawn; the parts that hold still (background and tint, the top bar, the step
    // view) are kept as pictures between frames.
    setCornerRadius(koseYaricapi);
    // Behind other windows the card is not seen: its animations rest until it shows again.
    setStopsWhenCovered(true);
    kart_ = Layer::make();
    kart_->setFrame(QRectF(0, 0, genislik, yukseklik));
    rootLayer()->addSublayer(kart_);
    arka_ = Layer::make();
    arka_->setFrame(QRectF(0, 0, genislik, yukseklik));
    arka_->setShouldRasterize(true);
    kart_->addSublayer(arka_);

    // The gradient runs from top to bottom, since y = 1 is the upper edge: alpha 0.5 at the top,
    // 0.12 at 45 % of the way down, clear at 70 % and 0.3 at the bottom. Halfway between the
    // middle stops, at 57.5 %, it is 0.06.
    tint_ = GradientLayer::make();
    tint_->setFrame(QRectF(0, 0, genislik, yukseklik));
    tint_->setColors({saydam(Renk::gece(), 0.5), saydam(Renk::gece(), 0.12), saydam(Renk::gece(), 0),
                      saydam(Renk::gece(), 0.3)});
    tint_->setLocations({0, 0.45, 0.70, 1.0});
    tint_->setStartPoint(QPointF(0.5, 1));
    tint_->setEndPoint(QPointF(0.5, 0));
    arka_->addSublayer(tint_);
    // Comes after the tint is attached, though the order does not show in the result: zeminiKur
    // inserts the background at index 0, beneath it.
    zeminiKur(zeminResmi());

    // The scene joins the card before the column does, so the bar and the step views are drawn
    // over it.
    sahneyiKur();

    sutun_ = Layer::make();
    sutun_->setFrame(QRectF(0, 0, genislik, yukseklik));
    kart_->addSublayer(sutun_);
    adimAlani_ = Layer::make();
    adimAlani_->setFrame(QRectF(0, 0, genislik, yukseklik - ustYukseklik));
    sutun_->addSublayer(adimAlani_);

    // Top bar.
    const double ustY = yukseklik - ustYukseklik;
    ust_->katman = Layer::make();
    ust_->katman->setFrame(QRectF(0, ustY, genislik, ustYukseklik));
    ust_->katman->setShouldRasterize(true);
    sutun_->addSublayer(ust_->katman);
    // The button actions hold guarded pointers, so a click after the window state is gone does
    // nothing.
    QPointer<GirisPencereDurumu> pd(pencere_);
    // The centre is the 18 pt side margin plus the disc's radius of 12 away from the right edge.
    ust_->kapat = std::make_unique<DaireDugme>(
        ust_->katman, QPointF(genislik - 18 - 12, 22), ustY,
        [] { return L(QStringLiteral("Kapat"), QStringLiteral("Close")); },
        [pd] {
            GirisSesi::ortak().tikla();
            if (pd && pd->kapat) pd->kapat();
        });
    ust_->kapat->simgeKoy(QStringLiteral("xmark"));
    // Left of the close button: margin 18, that button's 24, a gap of 8 and then the radius of 12.
    ust_->muzik = std::make_unique<DaireDugme>(
        ust_->katman, QPointF(genislik - 18 - 24 - 8 - 12, 22), ustY,
        [] { return L(QStringLiteral("Müzik"), QStringLiteral("Music")); },
        [pd] {
            if (pd) pd->muzigiCevir();
        });
    QPointer<GirisGorunumu> self(this);
    ust_->dil = std::make_unique<DilDugmesi>(ust_->katman, ustY, [self](QRectF kapsul) {
        if (!self || !self->pencere_) return;
        UstCubuk& u = *self->ust_;
        if (!u.menu) {
            u.menu = new QMenu(self);
            u.menu->setObjectName(QStringLiteral("dilMenusu"));
            // The card prefers the dark scheme; so does its menu.
            QPalette koyu = u.menu->palette();
            koyu.setColor(QPalette::Window, QColor(38, 40, 52));
            koyu.setColor(QPalette::Base, QColor(38, 40, 52));
            koyu.setColor(QPalette::Button, QColor(38, 40, 52));
            koyu.setColor(QPalette::WindowText, Qt::white);
            koyu.setColor(QPalette::Text, Qt::white);
            koyu.setColor(QPalette::ButtonText, Qt::white);
            koyu.setColor(QPalette::Highlight, QColor(64, 110, 220));
            koyu.setColor(QPalette::HighlightedText, Qt::white);
            u.menu->setPalette(koyu);
        }
        // The menu object is reused, but its rows are made anew at each opening, so the checkmark
        // follows the current language. Clearing also deletes the old actions, and their
        // connections with them.
        u.menu->clear();
        for (const Dil::Secenek& s : Dil::secenekler()) {
            QAction* a = u.menu->addAction(s.ad);
            a->setData(s.kod);
            // The current row shows a checkmark; the others nothing (a checkable row would draw an empty
            // box).
            if (s.kod == self->pencere_->dil()) a->setIcon(dilIsareti());
            // A copy of its own for the lambda, which runs long after this loop has ended.
            const QString kod = s.kod;
            QObject::connect(a, &QAction::triggered, self, [self, kod] {
                if (self && self->pencere_) self->pencere_->dilSec(kod);
            });
        }
        // In card points y grows upwards, so topLeft, the corner with the smallest y, is the
        // capsule's lower left corner on screen. The menu opens 4 pixels below it.
        const QPoint alt = self->mapToGlobal(widgetNoktasi(kapsul.topLeft()).toPoint() + QPoint(0, 4));
        // popup returns at once; the choice arrives later through the action's triggered signal.
        u.menu->popup(alt);
    });
    // The dots get only their rounding here, half of their 6 pt height. Size, place and colour
    // come from noktalariYerlestir in the first yenile.
    for (int i = 0; i < kAdimSayisi; ++i) {
        LayerPtr nokta = Layer::make();
        nokta->setCornerRadius(3);
        ust_->katman->addSublayer(nokta);
        ust_->noktalar.push_back(nokta);
    }
    logoyuKur(logo());

    // The border and the focus ring hang in the root layer and not in kart_, so they stay above
    // everything the card draws.
    kenar_ = Layer::make();
    kenar_->setFrame(QRectF(0, 0, genislik, yukseklik));
    kenar_->setCornerRadius(koseYaricapi);
    kenar_->setBorderWidth(1);
    kenar_->setBorderColor(beyaz(0.22));
    rootLayer()->addSublayer(kenar_);
    // Keyboard users see where Tab is: a moon-coloured ring around the control it reached.
    odakHalkasi_ = ShapeLayer::make();
    odakHalkasi_->name = QStringLiteral("odakHalkasi");
    odakHalkasi_->setFillColor(QColor());
    odakHalkasi_->setStrokeColor(Renk::ay());
    odakHalkasi_->setLineWidth(2);
    odakHalkasi_->setHidden(true);
    rootLayer()->addSublayer(odakHalkasi_);

    // All three signals lead to the same yenile, which finds out for itself what has changed.
    if (akis_) connect(akis_, &GirisAkisi::degisti, this, &GirisGorunumu::yenile);
    if (pencere_) {
        connect(pencere_, &GirisPencereDurumu::dilDegisti, this, &GirisGorunumu::yenile);
        connect(pencere_, &GirisPencereDurumu::muzikAcikDegisti, this, &GirisGorunumu::yenile);
    }
    // Shows the first step without animation, as no step has been shown before.
    yenile();
}

GirisGorunumu::~GirisGorunumu() {
    // The menu is a child of the card, so Qt would delete it only in the base destructor, after
    // the members are gone.
    if (ust_ && ust_->menu) delete ust_->menu.data();
    // Step views and the scene go before the layers they hang in.
    adim_.reset();
    gidenler_.clear();
    // The scene is a child too and is deleted here for the same reason, while the layers are still
    // there.
    if (sahne_) delete sahne_.data();
}

// A snapshot of the flow for the scene. The scene gets values only and reports back through the
// callbacks set in sahneyiKur.
SahneDurumu GirisGorunumu::sahneDurumu(const GirisAkisi& akis) {
    SahneDurumu d;
    d.adim = akis.adim();
    d.tur = akis.tur();
    d.ilerleme = akis.ilerleme();
    d.uretimDurdu = akis.uretim().durdu();
    d.hayvanIndi = akis.hayvanIndi();
    d.tamamlandi = akis.tamamlandi();
    return d;
}

// An empty folder name, a missing file and an unreadable picture all give nullopt, for which
// logoyuKur writes the name as text.
std::optional<QImage> GirisGorunumu::logoYukle(const QString& kaynakKlasoru) {
    if (kaynakKlasoru.isEmpty()) return std::nullopt;
    QImageReader okuyucu(QDir(kaynakKlasoru).filePath(QStringLiteral("marka/logo-yatay-acik.png")));
    QImage resim = okuyucu.read();
    if (resim.isNull() || resim.width() <= 0 || resim.height() <= 0) return std::nullopt;
    return resim;
}

const std::optional<QImage>& GirisGorunumu::logo() {
    // Read once per process, failures included: a picture that appears later is not picked up.
    static const std::optional<QImage> resim = logoYukle(platform::resourcesFolder());
    return resim;
}

// Can be called again: the old background is taken out first and the new one goes in at the very
// bottom, beneath the tint. Without a picture a blue gradient, darker at the top, takes its place.
void GirisGorunumu::zeminiKur(const std::optional<QImage>& resim) {
    if (zemin_) zemin_->removeFromSuperlayer();
    zeminResimli_ = resim && !resim->isNull();
    if (zeminResimli_) {
        zemin_ = Layer::make();
        zemin_->setContents(*resim);
        zemin_->setContentsGravity(ContentsGravity::ResizeAspectFill);
        zemin_->setMasksToBounds(true);
    } else {
        auto gradyan = GradientLayer::make();
        gradyan->setColors({QColor::fromRgbF(0.07f, 0.13f, 0.36f), QColor::fromRgbF(0.20f, 0.33f, 0.62f)});
        gradyan->setStartPoint(QPointF(0.5, 1));
        gradyan->setEndPoint(QPointF(0.5, 0));
        zemin_ = gradyan;
    }
    zemin_->setFrame(QRectF(0, 0, genislik, yukseklik));
    arka_->insertSublayer(zemin_, 0);
}

void GirisGorunumu::logoyuKur(const std::optional<QImage>& resim) {
    UstCubuk& u = *ust_;
    if (u.logo) u.logo->removeFromSuperlayer();
    if (u.logoYazisi) u.logoYazisi->removeFromSuperlayer();
    u.logo.reset();
    u.logoYazisi.reset();
    // The height check guards the division that works out the width below.
    logoResimli_ = resim && !resim->isNull() && resim->height() > 0;
    if (logoResimli_) {
        // Fitted into a height of 30 pt, aspect kept.
        const double h = 30;
        // A logo of 600 × 150 pixels becomes 120 pt wide.
        const double w = h * resim->width() / resim->height();
        // More than 4 pixels to the point adds nothing on screen or in a 2x snapshot.
        QImage kaynak = resim->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The limit is 120 pixels: a picture 300 high is reduced to 120, one 90 high stays as it
        // is, with 3 pixels to the point.
        if (kaynak.height() > h * 4) kaynak = kaynak.scaledToHeight(int(h * 4), Qt::SmoothTransformation);
        double kenar = 0;
        const QImage golgeli = golgeliLogo(kaynak, kaynak.height() / h, &kenar);
        u.logo = Layer::make();
        // The frame grows by the shadow margin on every side, so the visible logo still starts at
        // x = 18 and is centred on y = 22. With a margin of 10 the frame starts at x = 8 and is 20
        // pt wider than the logo.
        u.logo->setFrame(QRectF(18 - kenar, 22 - h / 2 - kenar, w + 2 * kenar, h + 2 * kenar));
        u.logo->setContents(golgeli);
        u.logo->setContentsGravity(ContentsGravity::Resize);
        u.logo->name = QStringLiteral("Tamsel");
        u.katman->insertSublayer(u.logo, 0);
    } else {
        u.logoYazisi = TextLayer::make();
        const QFont f = YaziTipi(13, QFont::DemiBold).font();
        const QSizeF olcu = TextLayer::measure(QStringLiteral("Tamsel"), f, 300);
        u.logoYazisi->setFont(f);
        u.logoYazisi->setForegroundColor(Renk::yazi());
        u.logoYazisi->setString(QStringLiteral("Tamsel"));
        u.logoYazisi->setFrame(QRectF(18, 22 - std::ceil(olcu.height()) / 2, std::ceil(olcu.width()) + 1,
                                      std::ceil(olcu.height())));
        u.katman->insertSublayer(u.logoYazisi, 0);
    }
}

// Creates the scene and ties its callbacks to the flow and the window state. Each callback holds a
// QPointer and checks it, because the scene may call after the other object has gone.
void GirisGorunumu::sahneyiKur() {
    sahne_ = new GirisSahnesi(this);
    QPointer<GirisAkisi> akis(akis_);
    QPointer<GirisPencereDurumu> pencere(pencere_);
    QPointer<GirisGorunumu> self(this);
    // Only local files are passed on; web addresses are left out. If none is local, the flow gets
    // an empty list.
    sahne_->fotoBirakildi = [akis](const QList<QUrl>& adresler) {
        if (!akis) return;
        QStringList dosyalar;
        for (const QUrl& adres : adresler)
            if (adres.isLocalFile()) dosyalar << adres.toLocalFile();
        akis->fotoEkle(dosyalar);
    };
    sahne_->fotoAlinamadi = [akis](const QString& ad) {
        if (akis) akis->fotoAcilamadi(ad);
    };
    sahne_->fotoSilindi = [akis](const QString& id) {
        if (akis) akis->fotoSil(id);
    };
    sahne_->turSecildi = [akis](const QString& tur) {
        GirisSesi::ortak().tikla();
        if (akis) akis->turSec(tur);
    };
    sahne_->klasorTiklandi = [pencere] {
        GirisSesi::ortak().tikla();
        if (pencere && pencere->fotoSec) pencere->fotoSec();
    };
    sahne_->skorDegisti = [pencere](int skor) {
        if (pencere) pencere->setSkor(skor);
    };
    sahne_->imlecIstendi = [self](Qt::CursorShape imlec) {
        if (!self) return;
        // Remembered and not just applied: a control under the pointer takes precedence, and the
        // scene's cursor must return once the pointer leaves it.
        self->sahneImleci_ = imlec;
        self->imleciUygula();
    };
    if (pencere_) pencere_->sahne = sahne_;
    const LayerPtr& katman = sahne_->katman();
    // Taken out of wherever it hangs now, then placed in the card at full size.
    katman->removeFromSuperlayer();
    katman->setFrame(QRectF(0, 0, genislik, yukseklik));
    kart_->addSublayer(katman);
}

// Brings the whole card in line with the flow and the window state. It may be called at any time
// and as often as needed, because the steps inside skip what is already shown.
void GirisGorunumu::yenile() {
    if (!akis_ || !pencere_) return;
    UstCubuk& u = *ust_;
    u.muzik->simgeKoy(pencere_->muzikAcik() ? QStringLiteral("speaker.wave.2.fill")
                                            : QStringLiteral("speaker.slash.fill"));
    // The capsule ends 82 pt from the right edge: margin 18, close button 24, gap 8, music button
    // 24, gap 8.
    u.dil->yerlestir(pencere_->dil().toUpper(), genislik - 18 - 24 - 8 - 24 - 8);
    // Worked out before adimiYenile, which overwrites gosterilenAdim_; afterwards the dots could
    // no longer tell that the step has changed.
    const bool adimDegisti = gosterilenAdim_ && *gosterilenAdim_ != akis_->adim();
    noktalariYerlestir(adimDegisti);
    adimiYenile();
    sahneyiGuncelle();
    // Comes last, because the focused control may have moved or gone with the old step view.
    odakHalkasiniKoy();
}

// Hands over the full state and photo list each time, so no change needs to be tracked here.
void GirisGorunumu::sahneyiGuncelle() {
    if (!sahne_ || !akis_) return;
    std::vector<SahneFotosu> fotolar;
    fotolar.reserve(size_t(akis_->fotograflar().size()));
    for (const GirisAkisi::Foto& f : akis_->fotograflar())
        fotolar.push_back({f.id, f.kucuk});
    sahne_->guncelle(sahneDurumu(*akis_), fotolar);
}

// The row is always 56 pt wide, 20 + 3 × 6 for the dots and 3 × 6 for the gaps, and is centred on
// the card. At step 1 the dots start 0, 12, 38 and 50 pt into the row. Steps already passed are
// brighter than those to come.
std::vector<GirisGorunumu::Nokta> GirisGorunumu::noktaDuzeni(GirisAkisi::Adim adim) {
    const int simdiki = int(adim);
    double toplam = 0;
    for (int i = 0; i < kAdimSayisi; ++i)
        toplam += (i == simdiki ? 20 : 6) + (i > 0 ? kNoktaAraligi : 0);
    std::vector<Nokta> sonuc;
    double x = genislik / 2 - toplam / 2;
    for (int i = 0; i < kAdimSayisi; ++i) {
        const double w = i == simdiki ? 20 : 6;
        sonuc.push_back({QRectF(x, ustYukseklik / 2 - 3, w, 6),
                         i == simdiki ? Renk::ay() : beyaz(i < simdiki ? 0.7 : 0.3)});
        x += w + kNoktaAraligi;
    }
    return sonuc;
}

void GirisGorunumu::noktalariYerlestir(bool canli) {
    const auto duzen = noktaDuzeni(akis_->adim());
    // The dots keep their spring in every motion setting; only the step views' swap eases instead.
    const Gecis gecis = Gecis::spring(0.4, 0.75);
    for (size_t i = 0; i < duzen.size(); ++i) {
        const LayerPtr& nokta = ust_->noktalar[i];
        // Size and centre are set separately, so that each can be animated as a property of its
        // own.
        const QRectF sinir(0, 0, duzen[i].cerceve.width(), duzen[i].cerceve.height());
        const QPointF yer = duzen[i].cerceve.center();
        const QColor& renk = duzen[i].renk;
        if (canli) {
            canlandir(nokta, QStringLiteral("bounds"), sinir, gecis);
            canlandir(nokta, QStringLiteral("position"), yer, gecis);
            canlandir(nokta, QStringLiteral("backgroundColor"), renk, gecis);
        } else if (nokta->bounds() != sinir || nokta->position() != yer || nokta->backgroundColor() != renk) {
            // Reached when only the language or the music changed. canlandir stores the target
            // values at once, so a spring still running compares as equal here and is left to
            // finish.
            nokta->setBounds(sinir);
            nokta->setPosition(yer);
            nokta->setBackgroundColor(renk);
        }
    }
}

// Gives the values stored in the layers, which during a spring are its targets and not what is on
// screen.
std::vector<GirisGorunumu::Nokta> GirisGorunumu::noktalar() const {
    std::vector<Nokta> sonuc;
    for (const LayerPtr& n : ust_->noktalar)
        sonuc.push_back({n->frame(), n->backgroundColor()});
    return sonuc;
}

// Swaps the step view when the step or the language changes, since the texts are set when a view
// is built. For step 2 in language "en" the key is "2-en"; an equal key means there is nothing to
// do.
void GirisGorunumu::adimiYenile() {
    const GirisAkisi::Adim adim = akis_->adim();
    const QString anahtar = QString::number(int(adim)) + QLatin1Char('-') + pencere_->dil();
    if (anahtar == adimAnahtari_) return;
    const bool ilk = adimAnahtari_.isEmpty();
    const bool adimDegisti = gosterilenAdim_ && *gosterilenAdim_ != adim;
    const bool az = platform::reduceMotion();
    // A change of step springs, or eases briefly under reduced motion. A change of language alone
    // is a plain cross-fade.
    const Gecis gecis = adimDegisti ? (az ? Gecis::ease(0.2) : Gecis::spring(0.5, 0.86)) : Gecis::ease(0.25);

    // The old view fades out and goes when its fade has ended.
    if (adim_) {
        // A press held on a control of the outgoing view is forgotten, or the release would
        // trigger an old step's action. A press on the top bar carries on.
        if (basiliSahibi_ == adim_.get()) {
            basili_ = nullptr;
            basiliSahibi_ = nullptr;
        }
        // May point into the old view; the next mouse move finds the control under the pointer
        // again.
        ustundeki_ = nullptr;
        AdimGorunumu* eski = adim_.get();
        const LayerPtr kok = eski->kok();
        // Keeps the old view alive while its layer fades. Several can wait here when steps change
        // quickly, so the callback looks for its own by address.
        gidenler_.push_back(std::move(adim_));
        QPointer<GirisGorunumu> self(this);
        canlandir(kok, QStringLiteral("opacity"), 0.0, gecis, [self, eski](bool) {
            if (!self) return;
            auto& g = self->gidenler_;
            for (auto it = g.begin(); it != g.end(); ++it) {
                if (it->get() != eski) continue;
                (*it)->kok()->removeFromSuperlayer();
                (*it).release()->deleteLater();
                // The view was released to deleteLater first, so it is not destroyed inside its
                // own animation's callback. Erasing invalidates the iterator, hence the break.
                g.erase(it);
                break;
            }
        });
    }

    // Stored before the new view is built, so a yenile set off during the building finds the key
    // equal and does not build a second one.
    adimAnahtari_ = anahtar;
    gosterilenAdim_ = adim;
    AdimBaglami baglam;
    baglam.akis = akis_;
    baglam.pencere = pencere_;
    baglam.azHareket = az;
    baglam.kart = this;
    adim_ = adimGorunumuYap(adim, baglam);
    // With no view for this step the area stays empty until the key changes again.
    if (!adim_) return;
    const LayerPtr& kok = adim_->kok();
    const QPointF yer(AdimGorunumu::genislik / 2, AdimGorunumu::yukseklik / 2);
    kok->setAnchorPoint(QPointF(0.5, 0.5));
    kok->setBounds(QRectF(0, 0, AdimGorunumu::genislik, AdimGorunumu::yukseklik));
    kok->setPosition(yer);
    kok->setShouldRasterize(true);
    adimAlani_->addSublayer(kok);
    if (!ilk) {
        kok->setOpacity(0);
        canlandir(kok, QStringLiteral("opacity"), 1.0, gecis);
        if (!az) {
            // Starts 10 pt below its place, as y grows upwards, and rises while fading in. Under
            // reduced motion it only fades.
            kok->setPosition(yer - QPointF(0, 10));
            canlandir(kok, QStringLiteral("position"), yer, gecis);
        }
    }
    // Called once the view hangs in the card and its entrance has begun.
    adim_->ekranaGeldi();
}

// Moves one property of a layer to a new value. The target is stored at once and the animation
// only covers the way there, so the layer keeps the right value when the animation ends.
void GirisGorunumu::canlandir(const LayerPtr& katman, const QString& anahtar, const LayerValue& hedef,
                              const Gecis& gecis, std::function<void(bool)> bitti) {
    // Read before the target is set: it is the value on screen now, so a movement interrupted
    // halfway goes on from there instead of jumping.
    const LayerValue baslangic = katman->presentationValue(anahtar);
    katman->setValue(anahtar, hedef);
    if (gecis.yay) {
        SpringAnimation a(anahtar);
        a.fromValue = baslangic;
        a.toValue = hedef;
        a.setResponse(gecis.a, gecis.b);
        // Depends on the response set just before, so the order matters.
        a.duration = a.settlingDuration();
        a.onStop = std::move(bitti);
        katman->addAnimation(a, anahtar);
    } else {
        BasicAnimation a(anahtar, baslangic, hedef, gecis.a);
        a.timingFunction = TimingFunction::easeInEaseOut();
        a.onStop = std::move(bitti);
        katman->addAnimation(a, anahtar);
    }
}

// From left to right as they stand in the bar, which is also the order for Tab and for screen
// readers.
std::vector<GirisKontrol*> GirisGorunumu::ustKontroller() const {
    return {ust_->dil.get(), ust_->muzik.get(), ust_->kapat.get()};
}

// Null until the language button has been clicked for the first time.
QMenu* GirisGorunumu::dilMenusu() const {
    return ust_->menu;
}

// Lists what the card shows in reading order: logo, top bar, the step's texts, the scene's pieces,
// then the step's controls. sekmeDuraklari filters this list, so changing the order here changes
// the Tab order too.
std::vector<GirisGorunumu::ErisimOgesi> GirisGorunumu::erisimOgeleri() const {
    std::vector<ErisimOgesi> sonuc;
    auto cerceve = [this](const LayerPtr& katman) {
        if (!katman) return QRectF();
        // Two opposite corners are converted and the rectangle is normalized, so it has a positive
        // size even if the conversion swaps them. A missing layer gives an empty rectangle.
        const QPointF a = rootLayer()->convertPoint(katman->bounds().topLeft(), katman.get());
        const QPointF b = rootLayer()->convertPoint(katman->bounds().bottomRight(), katman.get());
        return QRectF(a, b).normalized();
    };
    const UstCubuk& u = *ust_;
    const LayerPtr logo = u.logo ? u.logo : LayerPtr(u.logoYazisi);
    sonuc.push_back({QStringLiteral("Tamsel"), QAccessible::Graphic, cerceve(logo), nullptr});
    // A control without a role is left out, which also makes it unreachable with Tab.
    auto kontrolEkle = [&](GirisKontrol* k) {
        if (k && k->erisimRolu() != QAccessible::NoRole)
            sonuc.push_back({k->erisimAdi(), k->erisimRolu(), cerceve(k->erisimKatmani()), k});
    };
    for (GirisKontrol* k : ustKontroller())
        kontrolEkle(k);
    if (adim_) {
        for (const ErisimEtiketi& e : adim_->erisimEtiketleri())
            sonuc.push_back({e.ad, e.rol, cerceve(e.katman), nullptr});
        // The scene's pieces the step works with (the folder, the photos, the kind chips).
        if (sahne_)
            for (const GirisSahnesi::ErisimOgesi& o : sahne_->erisimOgeleri()) {
                if (o.kontrol)
                    kontrolEkle(o.kontrol);
                else
                    sonuc.push_back({o.etiket.ad, o.etiket.rol, cerceve(o.etiket.katman), nullptr});
            }
        // The step's controls are listed front-most first; read and tabbed through as they stand, left
        // to right.
        const auto liste = adim_->kontroller();
        for (auto it = liste.rbegin(); it != liste.rend(); ++it)
            kontrolEkle(*it);
    }
    return sonuc;
}

// Built afresh on each call, so a control that was disabled or went with its step drops out by
// itself.
std::vector<GirisKontrol*> GirisGorunumu::sekmeDuraklari() const {
    std::vector<GirisKontrol*> sonuc;
    for (const ErisimOgesi& o : erisimOgeleri())
        if (o.kontrol && o.kontrol->etkin()) sonuc.push_back(o.kontrol);
    return sonuc;
}

GirisKontrol* GirisGorunumu::odakliKontrol() const {
    const auto duraklar = sekmeDuraklari();
    // odak_ may be left over from an earlier step. It is only compared with the current stops
    // here, and counts as no focus when it is not among them.
    return std::find(duraklar.begin(), duraklar.end(), odak_) != duraklar.end() ? odak_ : nullptr;
}

// Passing null clears the focus and hides the ring, without an announcement.
void GirisGorunumu::odakla(GirisKontrol* k) {
    odak_ = k;
    odakHalkasiniKoy();
    if (k) girisOdagiBildir(this, k);
}

void GirisGorunumu::odakHalkasiniKoy() {
    if (!odakHalkasi_) return;
    // The ring shows only while the card itself has the keyboard; when the name field has it, the
    // ring is hidden.
    GirisKontrol* k = hasFocus() ? odakliKontrol() : nullptr;
    QRectF cerceve;
    if (k)
        for (const ErisimOgesi& o : erisimOgeleri())
            if (o.kontrol == k) cerceve = o.cerceve;
    // True without a focused control, and also for a control that has no layer to surround.
    if (cerceve.isEmpty()) {
        odakHalkasi_->setHidden(true);
        return;
    }
    const QRectF halka = cerceve.adjusted(-3, -3, 3, 3);
    // Fully round for low controls, at most 12 pt otherwise: around a 24 pt button the ring is 30
    // pt high, so 15 is limited to 12.
    const double yaricap = std::min(halka.height() / 2, 12.0);
    QPainterPath yol;
    yol.addRoundedRect(QRectF(QPointF(0, 0), halka.size()), yaricap, yaricap);
    odakHalkasi_->setFrame(halka);
    odakHalkasi_->setPath(yol);
    odakHalkasi_->setHidden(false);
}

void GirisGorunumu::focusInEvent(QFocusEvent* e) {
    LayerHost::focusInEvent(e);
    odakHalkasiniKoy();
}

void GirisGorunumu::focusOutEvent(QFocusEvent* e) {
    LayerHost::focusOutEvent(e);
    odakHalkasiniKoy();
}

// Moves Tab through the drawn controls, which Qt does not know, and hands over to the card's real
// widgets at either end. Focus leaves to other widgets only if there is no stop at all.
bool GirisGorunumu::focusNextPrevChild(bool ileri) {
    const auto duraklar = sekmeDuraklari();
    if (duraklar.empty()) return LayerHost::focusNextPrevChild(ileri);
    // From a widget of the card (the name field), Tab comes back to the card's first or last control.
    if (QWidget* f = focusWidget(); f && f != this && isAncestorOf(f)) {
        // The card takes the keyboard before the control is chosen, because the ring is drawn only
        // while the card has focus.
        setFocus(Qt::TabFocusReason);
        odakla(ileri ? duraklar.front() : duraklar.back());
        return true;
    }
    const auto it = std::find(duraklar.begin(), duraklar.end(), odakliKontrol());
    const int n = int(duraklar.size());
    // With nothing focused the start lies just outside the list: forwards -1 becomes 0, backwards
    // n becomes n - 1.
    int i = it == duraklar.end() ? (ileri ? -1 : n) : int(it - duraklar.begin());
    i += ileri ? 1 : -1;
    if (i < 0 || i >= n) {
        // Past the last control the card's own widgets take their turn (the name field), else it wraps.
        for (QObject* c : children()) {
            auto* w = qobject_cast<QWidget*>(c);
            if (w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                // No drawn control stays selected while a widget has the keyboard.
                odak_ = nullptr;
                w->setFocus(ileri ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        // Wraps around: with 5 stops, 5 becomes 0 and -1 becomes 4.
        i = (i + n) % n;
    }
    odakla(duraklar[size_t(i)]);
    return true;
}

// The control under a card point, or null. The bar comes first, then the step's controls with the
// front-most first, so the first hit is the one seen on top. The scene's pieces are not searched;
// the scene handles its own mouse input.
GirisKontrol* GirisGorunumu::kontrol(QPointF p) const {
    for (GirisKontrol* k : ustKontroller())
        if (k->etkin() && k->icerir(p)) return k;
    if (adim_)
        for (GirisKontrol* k : adim_->kontroller())
            if (k && k->etkin() && k->icerir(p)) return k;
    return nullptr;
}

void GirisGorunumu::imleciUygula() {
    setCursor(ustundeki_ ? ustundeki_->imlec() : sahneImleci_);
}

bool GirisGorunumu::event(QEvent* e) {
    // The controls are not widgets and have no tooltips of their own, so the help text is looked
    // up by position. Moving to a spot without one hides the text still showing.
    if (e->type() == QEvent::ToolTip) {
        auto* yardim = static_cast<QHelpEvent*>(e);
        GirisKontrol* k = kontrol(kartNoktasi(QPointF(yardim->pos())));
        const QString metin = k ? k->ipucu() : QString();
        if (metin.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(yardim->globalPos(), metin, this);
        return true;
    }
    return LayerHost::event(e);
}

void GirisGorunumu::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    const QPointF p = kartNoktasi(e->position());
    // Stored before pencereyiTasi can run, since moving by hand measures from this point.
    basmaYeri_ = e->globalPosition();
    tasimaBasi_.reset();
    if (GirisKontrol* k = kontrol(p)) {
        basili_ = k;
        basiliIcinde_ = true;
        // The owner is noted only for controls of the step view, so adimiYenile can tell whether a
        // held press goes away with that view.
        basiliSahibi_ = nullptr;
        if (adim_) {
            const auto liste = adim_->kontroller();
            if (std::find(liste.begin(), liste.end(), k) != liste.end()) basiliSahibi_ = adim_.get();
        }
        k->basiliDegisti(true);
        return;
    }
    // The top bar's empty part is the drag area; it lies over the scene.
    if (p.y() >= yukseklik - ustYukseklik) {
        if (pencereyiTasi) pencereyiTasi();
        return;
    }
    // The scene gets the press first; where it has no use for it, the press drags the window.
    if (sahne_ && sahne_->mouseDown(p)) return;
    if (pencereyiTasi) pencereyiTasi();
}

void GirisGorunumu::mouseMoveEvent(QMouseEvent* e) {
    if (tasimaBasi_) {
        if (!(e->buttons() & Qt::LeftButton)) {
            // The button is up although no release arrived here, so the move ends instead of the
            // window sticking to the pointer.
            tasimaBasi_.reset();
        } else {
            // Start position plus the pointer's whole way since the press, so rounding does not
            // add up: from (100, 50), a way of (30, -10) leads to (130, 40).
            if (QWidget* w = window(); w && w != this)
                w->move(*tasimaBasi_ + (e->globalPosition() - basmaYeri_).toPoint());
            return;
        }
    }
    const QPointF p = kartNoktasi(e->position());
    if (basili_) {
        // A held control lights up again when the pointer slides off and dims when it returns. It
        // is told only when that changes.
        const bool icinde = basili_->icerir(p);
        if (icinde != basiliIcinde_) {
            basiliIcinde_ = icinde;
            basili_->basiliDegisti(icinde);
        }
        return;
    }
    // A press the scene took: the pointer is dragging, not hovering.
    if (e->buttons() != Qt::NoButton) return;
    // The scene hears of hovering only where no control lies over it.
    ustundeki_ = kontrol(p);
    if (!ustundeki_ && sahne_) sahne_->mouseMoved(p);
    imleciUygula();
}

void GirisGorunumu::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) tasimaBasi_.reset();
    if (e->button() != Qt::LeftButton || !basili_) return;
    GirisKontrol* k = basili_;
    // Releasing outside the control cancels the click.
    const bool icinde = basiliIcinde_ && k->icerir(kartNoktasi(e->position()));
    // The press is cleared before the action runs, because the action may change the step and put
    // this control's view away.
    basili_ = nullptr;
    basiliSahibi_ = nullptr;
    if (basiliIcinde_) k->basiliDegisti(false);
    basiliIcinde_ = false;
    // Must stay last: the action may close the card or swap the view that owns this control.
    if (icinde) k->tetikle();
}

void GirisGorunumu::leaveEvent(QEvent* e) {
    LayerHost::leaveEvent(e);
    ustundeki_ = nullptr;
    if (sahne_) sahne_->mouseExited();
    imleciUygula();
}

void GirisGorunumu::keyPressEvent(QKeyEvent* e) {
    // Space and Return press the control that Tab reached; without one Return runs the step's default. A
    // Return that comes up from a widget of the card (the name field) is not meant for that control.
    const bool donus = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const QWidget* odakli = focusWidget();
    // Applies only when the card itself has the keyboard, or no widget in it does.
    if ((e->key() == Qt::Key_Space || donus) && (!odakli || odakli == this)) {
        if (GirisKontrol* k = odakliKontrol()) {
            k->tetikle();
            e->accept();
            return;
        }
    }
    // The step says whether it did anything; if not, the key goes on to the base class.
    if (donus && adim_ && adim_->varsayilaniCalistir()) {
        e->accept();
        return;
    }
    LayerHost::keyPressEvent(e);
}

void GirisGorunumu::dragEnterEvent(QDragEnterEvent* e) {
    if (sahne_ && e->mimeData() && sahne_->draggingEntered(*e->mimeData())) {
        // Always a copy, so the source keeps its files whatever action it proposed.
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void GirisGorunumu::dragMoveEvent(QDragMoveEvent* e) {
    if (sahne_ && sahne_->draggingUpdated()) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void GirisGorunumu::dragLeaveEvent(QDragLeaveEvent* e) {
    if (sahne_) sahne_->draggingExited();
    e->accept();
}

void GirisGorunumu::dropEvent(QDropEvent* e) {
    if (!sahne_ || !e->mimeData()) {
        e->ignore();
        return;
    }
    // Guarded because taking the drop calls back into the flow, after which the scene might be
    // gone.
    QPointer<GirisSahnesi> sahne(sahne_);
    const bool alindi = sahne->performDragOperation(*e->mimeData(), kartNoktasi(e->position()));
    if (alindi) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
    // Sent for refused drops as well, so the scene can end its drag state either way.
    if (sahne) sahne->draggingEnded();
}
