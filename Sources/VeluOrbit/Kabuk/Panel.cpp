/*
 * Draws the control panel as a single self-painted widget and turns clicks, Space and Tab into
 * changes of the model and actions sent to its callback. yerlestir stacks the sections from the
 * model's state; ogeler derives the clickable rectangles from that, and paintEvent draws from the
 * same tops. No child widgets exist, so hit testing, tooltips and keyboard focus all search the
 * list that ogeler builds afresh. A press is remembered until the release, which calls tikla. When
 * the model reports a change, modelDegisti slides the selection mark, resizes the widget and
 * repaints it.
 */
#include "Panel.h"

#include "PanelErisimi.h"
#include "Platform/desktop/SymbolImages.h"
#include "Platform/layers/Animation.h"
#include "Temel/Dil.h"
#include "Temel/GirisKiti.h"
#include "Temel/Renk.h"
#include "Temel/YaziTipi.h"

#include <QConicalGradient>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QToolTip>
#include <cmath>

namespace PanelRenk {
namespace {
// Components run from 0 to 1. The cast is there because Qt 6 takes them as float.
QColor rgb(double r, double g, double b) {
    return QColor::fromRgbF(float(r), float(g), float(b));
}
} // namespace
// Ink, orange and pink are the onboarding palette's colours (one palette for the whole application).
const QColor& murekkep() {
    // Like the colours below, this one is built on the first call and then handed out by
    // reference, so it can be used freely on each repaint.
    static const QColor c = Renk::murekkep();
    return c;
}
const QColor& mercan() {
    static const QColor c = rgb(0.925, 0.365, 0.247);
    return c;
}
const QColor& turuncu() {
    static const QColor c = Renk::kehribar();
    return c;
}
const QColor& pembe() {
    static const QColor c = Renk::pembe();
    return c;
}
const QColor& lila() {
    static const QColor c = rgb(0.584, 0.631, 0.988);
    return c;
}
const QColor& sari() {
    static const QColor c = rgb(0.988, 0.855, 0.573);
    return c;
}
const QColor& zeminUst() {
    static const QColor c = rgb(1.0, 0.98, 0.955);
    return c;
}
const QColor& zeminAlt() {
    static const QColor c = rgb(1.0, 0.94, 0.89);
    return c;
}
// Replaces the alpha and does not multiply it: a colour that is already half transparent comes out
// with exactly the given opacity.
QColor saydam(const QColor& c, double opacity) {
    QColor out = c;
    out.setAlphaF(float(opacity));
    return out;
}
} // namespace PanelRenk

using namespace PanelRenk;

namespace {

// Lengths are in logical pixels. paintEvent and ogeler both compute horizontal positions from
// these values, so a change in one of the two needs the same change in the other, or clicks miss
// what is drawn.
constexpr double kIc = 16;       // inset on every side
constexpr double kIcerik = 276;  // content width
constexpr double kAra = 15;      // between the five parts
constexpr double kBolumAra = 8;  // inside a section
constexpr double kBaslik = 13;   // section heading line
constexpr double kSatir = 20;    // switch row
constexpr double kDugme = 34;    // command button
constexpr double kSecici = 36;   // picker track: 30 + 3 + 3
constexpr double kKarsilik = 16; // restore link
constexpr double kNot = 30;      // a two-line note
constexpr double kAlt = 18;      // footer row
// Four tiles fill the row: 4 × 63.5 plus three gaps of 7 make 275 of the 276 available. A fifth
// would run past the content's right edge, as the tiles do not wrap.
constexpr double kKaroG = 63.5;  // wallpaper tile
constexpr double kKaroY = 42;

YaziTipi yazi(double size, QFont::Weight weight, double letterSpacing = 0) {
    YaziTipi t(size, weight);
    if (letterSpacing != 0) t.setHarfAraligi(letterSpacing);
    return t;
}

// The symbol is requested in device pixels so that it stays sharp on a scaled screen: size 11 at a
// ratio of 1.5 asks for 17 pixels, which are drawn 11.33 logical pixels large. The image is
// centred by its own measured size, which need not be square. A null image draws nothing, and the
// caller's layout still keeps the space.
void simge(QPainter& p, const QString& name, const QPointF& centre, double size, const QColor& color) {
    const double ratio = std::max(1.0, p.device()->devicePixelRatioF());
    QImage image = platform::symbolImage(name, int(std::ceil(size * ratio)), color);
    if (image.isNull()) return;
    image.setDevicePixelRatio(ratio);
    const QSizeF s(image.width() / ratio, image.height() / ratio);
    p.drawImage(QRectF(centre.x() - s.width() / 2, centre.y() - s.height() / 2, s.width(), s.height()),
                image);
}

// A single line of text in rect, shrunk to at most 80% before it is elided.
void tekSatirCiz(QPainter& p, const QRectF& rect, const QString& text, const YaziTipi& font,
                 Qt::Alignment align) {
    const PanelGorunumu::TekSatir t = PanelGorunumu::tekSatir(text, font, rect.width());
    t.font.ciz(p, rect, int(align | Qt::AlignVCenter), t.metin);
}

// Levels other than 0 and 1 get the "heavy" title, so an unexpected level still has a text.
QString duzeyBasligi(int level) {
    switch (level) {
    case 0:
        return L(QStringLiteral("Kapalı"), QStringLiteral("Off"));
    case 1:
        return L(QStringLiteral("Hafif"), QStringLiteral("Light"));
    default:
        return L(QStringLiteral("Yoğun"), QStringLiteral("Heavy"));
    }
}

// Indexed by the snow level, in the order of the three segments.
const char* const kDuzeySimgesi[3] = {"cloud", "cloud.snow", "snowflake"};

// The panel paints itself, so Qt's animation timer drives its two moving values; their timing is the layer
// engine's spring, given as response and damping fraction, run until it settles. The settling time is
// worked out once: the easing runs on every animation frame.
struct Yay {
    platform::layers::SpringAnimation yay{QString(), 0.0, 1.0, 0};
    double sure = 0;
    // The settling time can be asked for only after the response and damping are set, since it
    // depends on both. It is in seconds; yayla converts it to milliseconds.
    Yay(double tepki, double sonum) {
        yay.setResponse(tepki, sonum);
        sure = yay.settlingDuration();
    }
    // At its end a spring rests exactly on its target (within its settling time it is 0.1 % away at most).
    qreal ilerleme(qreal p) const { return p >= 1 ? 1 : yay.springProgress(p * sure); }
};
// The selection mark slides with a spring of 0.32 s and damping fraction 0.78.
const Yay& isaretYayi() {
    static const Yay y(0.32, 0.78);
    return y;
}
// A pressed button shrinks and returns with a spring of 0.25 s and damping fraction 0.6.
const Yay& basiliYayi() {
    static const Yay y(0.25, 0.6);
    return y;
}
// QEasingCurve takes a plain function pointer that can carry no state, so each spring needs a
// named function of its own.
qreal isaretEgrisi(qreal p) {
    return isaretYayi().ilerleme(p);
}
qreal basiliEgrisi(qreal p) {
    return basiliYayi().ilerleme(p);
}
// The duration and the curve must come from the same spring. With another spring's duration,
// ilerleme would still map the full settling time onto it and the movement would run too fast or
// too slow.
void yayla(QVariantAnimation& a, const Yay& y, QEasingCurve::EasingFunction egri) {
    a.setDuration(int(std::lround(y.sure * 1000)));
    QEasingCurve e;
    e.setCustomType(egri);
    a.setEasingCurve(e);
}

} // namespace

// The top edge of each row, from the panel's upper edge downwards. An empty optional means that
// the row is not shown and takes no space; ogeler and paintEvent test these instead of asking the
// model again.
struct PanelGorunumu::Yerlesim {
    double ust = 0, karBaslik = 0, secici = 0, onden = 0, simgeler = 0, karDugmeler = 0;
    std::optional<double> karNotu;
    double petBaslik = 0, petSatir1 = 0, petSatir2 = 0;
    std::optional<double> duvarBaslik, karolar, geriLink;
    double alt = 0, yukseklik = 0;
};

PanelGorunumu::PanelGorunumu(PanelModeli* m, QWidget* parent) : QWidget(parent), m_(m) {
    // Qt does not clear the background for an opaque widget. This holds because paintEvent fills
    // the whole rectangle before it does anything else, even without a model.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    panelErisiminiKur();
    setMouseTracking(false);
    hedefKar_ = m ? m->kar() : 0;
    // The mark starts directly on the current level, so opening the panel shows no slide.
    isaret_ = hedefKar_;
    yayla(isaretAnim_, isaretYayi(), isaretEgrisi);
    connect(&isaretAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        isaret_ = v.toDouble();
        update();
    });
    yayla(olcekAnim_, basiliYayi(), basiliEgrisi);
    connect(&olcekAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        olcek_ = v.toDouble();
        update();
    });
    if (m) connect(m, &PanelModeli::degisti, this, &PanelGorunumu::modelDegisti);
    setFixedSize(sizeHint());
}

// Starts from the current scale and not from 1, so a quick release in the middle of the shrinking
// turns round without a jump. A hidden panel takes the final value at once, as there is nothing to
// animate.
void PanelGorunumu::olcekle(double to) {
    olcekAnim_.stop();
    olcekAnim_.setStartValue(olcek_);
    olcekAnim_.setEndValue(to);
    if (isVisible()) {
        olcekAnim_.start();
    } else {
        olcek_ = to;
        update();
    }
}

// Runs on each change the model signals, but the mark moves only if the level differs from the
// last target. Other changes therefore do not restart a slide in progress.
void PanelGorunumu::modelDegisti() {
    if (!m_) return;
    if (m_->kar() != hedefKar_) {
        hedefKar_ = m_->kar();
        // A level outside 0 to 2 has no segment to move to. The target is still recorded and
        // paintEvent leaves the mark out; at the next valid level it slides on from where it last
        // stood.
        if (hedefKar_ >= 0 && hedefKar_ <= 2) {
            isaretAnim_.stop();
            isaretAnim_.setStartValue(isaret_);
            isaretAnim_.setEndValue(double(hedefKar_));
            if (isVisible())
                isaretAnim_.start();
            else
                isaret_ = hedefKar_;
        }
    }
    // The note, the wallpaper row and the restore link come and go with the model, so the height
    // has to be worked out again.
    setFixedSize(sizeHint());
    update();
}

// Walks down the panel with a running position, where each row adds its height and the gap after
// it. Without the note and wallpapers, the header is at 16, the picker at 100, the first pet row
// at 270 and the footer at 362, which gives a height of 396. The note pushes all that follows down
// by 38, and a wallpaper section without its link adds 78.
PanelGorunumu::Yerlesim PanelGorunumu::yerlestir() const {
    Yerlesim y;
    double at = kIc;
    y.ust = at;
    at += 48 + kAra;
    y.karBaslik = at;
    at += kBaslik + kBolumAra;
    y.secici = at;
    at += kSecici + kBolumAra;
    if (m_ && !m_->karCizilebilir()) {
        y.karNotu = at;
        at += kNot + kBolumAra;
    }
    y.onden = at;
    at += kSatir + kBolumAra;
    y.simgeler = at;
    at += kSatir + kBolumAra;
    y.karDugmeler = at;
    at += kDugme + kAra;
    y.petBaslik = at;
    at += kBaslik + kBolumAra;
    y.petSatir1 = at;
    at += kDugme + kBolumAra;
    y.petSatir2 = at;
    at += kDugme + kAra;
    if (m_ && !m_->duvarlar().empty()) {
        y.duvarBaslik = at;
        at += kBaslik + kBolumAra;
        y.karolar = at;
        at += kKaroY;
        if (m_->eskiDuvarVar()) {
            at += kBolumAra;
            y.geriLink = at;
            at += kKarsilik;
        }
        at += kAra;
    }
    // One pixel more between the last section and the footer. It is part of the total height.
    at += 1;
    y.alt = at;
    at += kAlt + kIc;
    y.yukseklik = at;
    return y;
}

QSize PanelGorunumu::sizeHint() const {
    return QSize(genislik, int(std::ceil(yerlestir().yukseklik)));
}

// The order of this list is the Tab order used by focusNextPrevChild, so a new element belongs
// where the keyboard should reach it. Rectangles are in widget coordinates and hold for the
// model's present state only; after a change they have to be fetched again. Without a model the
// list is empty, and mouse and keyboard find nothing.
std::vector<PanelGorunumu::Oge> PanelGorunumu::ogeler() const {
    std::vector<Oge> out;
    if (!m_) return out;
    const Yerlesim y = yerlestir();
    using T = Oge::Tur;
    out.push_back({T::secenekler, QRectF(kIc + kIcerik - 30, y.ust + 9, 30, 30)});
    // The track loses 3 on both outer sides and 3 between neighbours, so a segment is (276 − 12) /
    // 3 = 88 wide. The three start at x = 19, 110 and 201, and the last ends at 289, which is 3
    // before the track's edge.
    const double seg = (kIcerik - 6 - 6) / 3;
    // Light and heavy only where snow can be drawn; "off" always.
    for (int i = 0; i < 3; ++i)
        out.push_back({T::segment, QRectF(kIc + 3 + i * (seg + 3), y.secici + 3, seg, 30), i,
                       i == 0 || m_->karCizilebilir()});
    // With snow off, both switches and both snow buttons stay in the list but are disabled.
    // paintEvent dims the same four with the same test.
    const bool karAcik = m_->kar() != 0;
    // Two buttons with a gap of 8 share the content width: 134 each, starting at x = 16 and 158.
    const double yarim = (kIcerik - 8) / 2;
    const double switchW = 26, switchH = 15;
    out.push_back({T::onden,
                   QRectF(kIc + kIcerik - switchW, y.onden + (kSatir - switchH) / 2, switchW, switchH), 0,
                   karAcik});
    out.push_back({T::simgeler,
                   QRectF(kIc + kIcerik - switchW, y.simgeler + (kSatir - switchH) / 2, switchW, switchH), 0,
                   karAcik});
    out.push_back({T::supur, QRectF(kIc, y.karDugmeler, yarim, kDugme), 0, karAcik});
    out.push_back({T::kartopu, QRectF(kIc + yarim + 8, y.karDugmeler, yarim, kDugme), 0, karAcik});
    out.push_back({T::gel, QRectF(kIc, y.petSatir1, yarim, kDugme)});
    out.push_back({T::uyku, QRectF(kIc + yarim + 8, y.petSatir1, yarim, kDugme)});
    out.push_back({T::topla, QRectF(kIc, y.petSatir2, yarim, kDugme)});
    out.push_back({T::lazer, QRectF(kIc + yarim + 8, y.petSatir2, yarim, kDugme)});
    if (y.karolar) {
        for (int i = 0; i < int(m_->duvarlar().size()); ++i)
            out.push_back({T::duvar, QRectF(kIc + i * (kKaroG + 7), *y.karolar, kKaroG, kKaroY), i});
    }
    if (y.geriLink) {
        // The link is as wide as its text, so empty space beside it does not react. The font must
        // match the one paintEvent uses for this link, or the measured width is wrong; the same
        // goes for the two footer links below.
        out.push_back(
            {T::duvarGeri, QRectF(kIc, *y.geriLink,
                                  yazi(12, QFont::Medium).genislik(baslik(T::duvarGeri)) + 2, kKarsilik)});
    }
    if (m_->girisBasligi()) {
        out.push_back(
            {T::giris,
             QRectF(kIc, y.alt, yazi(12.5, QFont::DemiBold).genislik(*m_->girisBasligi()) + 2, kAlt)});
    }
    const double cikW = yazi(12.5, QFont::Medium).genislik(baslik(T::cik)) + 2;
    out.push_back({T::cik, QRectF(kIc + kIcerik - cikW, y.alt, cikW, kAlt)});
    return out;
}

// An element is identified by its kind and index, since the rectangles can move between calls. An
// element that is not shown at present gives an empty result.
std::optional<PanelGorunumu::Oge> PanelGorunumu::oge(Oge::Tur tur, int sira) const {
    for (const Oge& o : ogeler())
        if (o.tur == tur && o.sira == sira) return o;
    return std::nullopt;
}

// Carries out a press for mouse and keyboard alike. A disabled element is refused here once more,
// so callers need not check. Where the model holds the state, it is changed first and the action
// then carries the new value: with onden at false, a click sets it to true and sends true.
void PanelGorunumu::tikla(const Oge& o) {
    if (!m_ || !o.etkin) return;
    // The callback may destroy the model while it runs. The guarded pointer is a local copy, so
    // the test in gonder does not depend on this widget's own member.
    QPointer<PanelModeli> m = m_;
    const auto gonder = [m](const PanelEylemi& e) {
        if (m && m->eylem) m->eylem(e);
    };
    using T = Oge::Tur;
    using E = PanelEylemi::Tur;
    switch (o.tur) {
    case T::secenekler:
        gonder(PanelEylemi::yalin(E::menu));
        break;
    // Choosing the level that is already set sends the action again; there is no comparison with
    // the current one.
    case T::segment:
        m->setKar(o.sira);
        gonder(PanelEylemi::kar(o.sira));
        break;
    case T::onden:
        m->setOnden(!m->onden());
        gonder(PanelEylemi::onden(m->onden()));
        break;
    case T::simgeler:
        m->setSimgeler(!m->simgeler());
        gonder(PanelEylemi::simgeler(m->simgeler()));
        break;
    case T::supur:
        gonder(PanelEylemi::yalin(E::supur));
        break;
    case T::kartopu:
        gonder(PanelEylemi::yalin(E::kartopu));
        break;
    case T::gel:
        gonder(PanelEylemi::yalin(E::gel));
        break;
    case T::uyku:
        m->setUyuyor(!m->uyuyor());
        gonder(PanelEylemi::uyku(m->uyuyor()));
        break;
    case T::topla:
        gonder(PanelEylemi::komut(QStringLiteral("topla")));
        break;
    // The laser flag is not switched here, unlike the nap flag above. The button's title and
    // highlight follow what the model reports.
    case T::lazer:
        gonder(PanelEylemi::komut(QStringLiteral("lazer")));
        break;
    case T::duvar:
        gonder(PanelEylemi::duvar(o.sira));
        break;
    case T::duvarGeri:
        gonder(PanelEylemi::yalin(E::duvarGeri));
        break;
    case T::giris:
        gonder(PanelEylemi::yalin(E::giris));
        break;
    case T::cik:
        gonder(PanelEylemi::yalin(E::cik));
        break;
    }
}

// The one source of titles for painting, tooltips and the width measurements in ogeler. Some
// depend on state, such as nap or wake up, so the result should not be kept across model changes.
// sira matters only for segments and wallpapers, and a wallpaper index out of range gives an empty
// text.
QString PanelGorunumu::baslik(Oge::Tur tur, int sira) const {
    if (!m_) return {};
    using T = Oge::Tur;
    switch (tur) {
    case T::secenekler:
        return L(QStringLiteral("Bütün seçenekler"), QStringLiteral("All options"));
    case T::segment:
        return duzeyBasligi(sira);
    case T::onden:
        return L(QStringLiteral("Pencerelerin önünden de yağsın"),
                 QStringLiteral("Fall in front of windows too"));
    case T::simgeler:
        return L(QStringLiteral("Klasörlerin üstünde biriksin"),
                 QStringLiteral("Pile up on desktop folders"));
    case T::supur:
        return L(QStringLiteral("Karı süpür"), QStringLiteral("Sweep"));
    case T::kartopu:
        return L(QStringLiteral("Kar topu at"), QStringLiteral("Snowball"));
    case T::gel:
        return L(QStringLiteral("Yanıma gel"), QStringLiteral("Come here"));
    case T::uyku:
        return m_->uyuyor() ? L(QStringLiteral("Uyandır"), QStringLiteral("Wake up"))
                            : L(QStringLiteral("Uyut"), QStringLiteral("Nap"));
    case T::topla:
        return L(QStringLiteral("Ekran görüntülerini topla"), QStringLiteral("Tidy screenshots"));
    case T::lazer:
        return m_->lazerAcik() ? L(QStringLiteral("Lazeri bitir"), QStringLiteral("End laser"))
                               : L(QStringLiteral("Lazer oyunu"), QStringLiteral("Laser game"));
    case T::duvar:
        return sira >= 0 && sira < int(m_->duvarlar().size()) ? m_->duvarlar()[size_t(sira)].baslik
                                                              : QString();
    case T::duvarGeri:
        return L(QStringLiteral("Eski duvar kâğıdıma dön"), QStringLiteral("Restore my wallpaper"));
    case T::giris:
        return m_->girisBasligi().value_or(QString());
    case T::cik:
        return L(QStringLiteral("Çık"), QStringLiteral("Quit"));
    }
    return {};
}

// The stored focus is a kind and an index, looked up again on each call. If the element has
// vanished or been disabled since, the result is empty, and Space does nothing until Tab picks
// another or the element returns.
std::optional<PanelGorunumu::Oge> PanelGorunumu::odakliOge() const {
    if (!odak_) return std::nullopt;
    const auto o = oge(odak_->first, odak_->second);
    return o && o->etkin ? o : std::nullopt;
}

// Tab moves among the enabled elements inside this one widget and wraps at both ends, so it does
// not leave the panel while there is an element to stop at. Without any, Qt's usual focus change
// takes over.
bool PanelGorunumu::focusNextPrevChild(bool ileri) {
    std::vector<Oge> duraklar;
    for (const Oge& o : ogeler())
        if (o.etkin) duraklar.push_back(o);
    if (duraklar.empty()) return QWidget::focusNextPrevChild(ileri);
    const auto simdiki = odakliOge();
    const auto it = std::find_if(duraklar.begin(), duraklar.end(), [&](const Oge& o) {
        return simdiki && o.tur == simdiki->tur && o.sira == simdiki->sira;
    });
    const int n = int(duraklar.size());
    // Stepping back adds n − 1 before the modulo, which avoids a negative index: with five stops,
    // going back from 0 gives (0 + 4) % 5 = 4. With no current element, Tab starts at the first
    // stop and Shift+Tab at the last.
    const int i =
        it == duraklar.end() ? (ileri ? 0 : n - 1) : (int(it - duraklar.begin()) + (ileri ? 1 : n - 1)) % n;
    // The new focus is stored before the call below, which is given just this widget and no
    // element.
    odak_ = {duraklar[size_t(i)].tur, duraklar[size_t(i)].sira};
    panelOdagiBildir(this);
    return true;
}

void PanelGorunumu::keyPressEvent(QKeyEvent* e) {
    // Space presses the element that Tab reached.
    if (const auto o = odakliOge(); o && e->key() == Qt::Key_Space) {
        tikla(*o);
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

YaziTipi PanelGorunumu::dugmeYazisi() {
    return yazi(12.5, QFont::DemiBold);
}

// For a button 134 wide this leaves 105 for the title. The sum has to agree with the positions in
// dugmeCiz.
double PanelGorunumu::dugmeBasligiGenisligi(double dugmeGenisligi) {
    // The label's inset of 6 on both sides, the 11 pt symbol and the 6 between them.
    return dugmeGenisligi - 12 - 11 - 6;
}

// Returns the text together with the font to draw it in, since either may have changed. Both must
// be used as a pair: the original font with the returned text could overflow again.
PanelGorunumu::TekSatir PanelGorunumu::tekSatir(const QString& metin, const YaziTipi& font, double genislik) {
    const YaziTipi t = font.sigdir(metin, genislik, 0.8);
    if (t.genislik(metin) <= genislik) return {metin, t};
    // Even 80 % is too wide: the text is cut and ends in an ellipsis.
    return {QFontMetricsF(t.font()).elidedText(metin, Qt::ElideRight, genislik * t.kat()), t};
}

QString PanelGorunumu::baslikYazisi(const QString& title) {
    if (Dil::kod() == QLatin1String("tr")) {
        QString t = title;
        // Turkish has a dotted capital İ, but toUpper, which knows no language, would turn i into
        // I. Replacing it first makes "Kedi" come out as "KEDİ".
        t.replace(QChar(u'i'), QChar(u'İ'));
        return t.toUpper(); // ı upper-cases to a plain I
    }
    return title.toUpper();
}

// Sleep is tested first, so a napping pet is shown as napping even while it snows.
QString PanelGorunumu::durumYazisi(const PanelModeli& m) {
    if (m.uyuyor()) return L(QStringLiteral("Uyuyor"), QStringLiteral("Napping"));
    if (m.kar() != 0) return L(QStringLiteral("Karda oynuyor"), QStringLiteral("Out in the snow"));
    return L(QStringLiteral("Masaüstünde"), QStringLiteral("On your desktop"));
}

QString PanelGorunumu::karYokNotu() {
    return L(QStringLiteral("Kar yağamıyor: bu masaüstünde ekran birleştirici çalışmıyor."),
             QStringLiteral("Snow can't fall: no compositing manager runs on this desktop."));
}

// Remembers a copy of the element under the pointer, with its rectangle, and starts to shrink it.
// A press on empty space or on a disabled element clears the memory, so the release that follows
// does nothing.
void PanelGorunumu::mousePressEvent(QMouseEvent* e) {
    basili_.reset();
    for (const Oge& o : ogeler())
        if (o.alan.contains(e->position()) && o.etkin) basili_ = o;
    if (basili_) {
        // Kept apart from basili_, which the release clears at once: the growing back still has to
        // know which button it belongs to.
        olcekli_ = basili_;
        olcekle(0.96);
    }
    update();
}

// The click counts if the pointer is still within the rectangle of the press, so dragging off a
// button before letting go cancels it.
void PanelGorunumu::mouseReleaseEvent(QMouseEvent* e) {
    const std::optional<Oge> o = basili_;
    basili_.reset();
    if (o) olcekle(1.0);
    update();
    // Comes last because the action may change the model or the panel; the pressed state has
    // already been cleared by then, and the local copy o stays valid throughout.
    if (o && o->alan.contains(e->position())) tikla(*o);
}

bool PanelGorunumu::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip && m_) {
        auto* help = static_cast<QHelpEvent*>(e);
        for (const Oge& o : ogeler()) {
            if (!o.alan.contains(help->pos())) continue;
            // The options button and the wallpaper tiles show no text of their own, so these two
            // kinds get a tooltip. Over other places an open tooltip is hidden.
            if (o.tur == Oge::Tur::secenekler || o.tur == Oge::Tur::duvar) {
                QToolTip::showText(help->globalPos(), baslik(o.tur, o.sira), this);
                return true;
            }
        }
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return QWidget::event(e);
}

namespace {

void dugmeCiz(QPainter& p, const QRectF& alan, const QString& symbol, const QString& title, bool vurgulu,
              bool basili, double olcek) {
    p.save();
    // Moving the centre to the origin, scaling and moving back shrinks the button about its
    // middle. At 0.96 a width of 134 becomes 128.64, so each side draws in by 2.68. The symbol and
    // title shrink along, as they are drawn under the same transform.
    if (olcek != 1.0) {
        p.translate(alan.center());
        p.scale(olcek, olcek);
        p.translate(-alan.center());
    }
    QPainterPath shape;
    // The half-pixel inset keeps the outline, 1 wide and centred on the path, inside the button's
    // rectangle.
    shape.addRoundedRect(alan.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
    p.fillPath(shape, vurgulu ? murekkep() : saydam(Qt::white, basili ? 0.6 : 0.9));
    p.setPen(QPen(saydam(murekkep(), 0.08), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    const double maxTitle = PanelGorunumu::dugmeBasligiGenisligi(alan.width());
    const PanelGorunumu::TekSatir t = PanelGorunumu::tekSatir(title, PanelGorunumu::dugmeYazisi(), maxTitle);
    const double titleW = std::min(maxTitle, t.font.genislik(t.metin));
    // Symbol, gap and title are centred as one group. The symbol's centre is therefore half of 11
    // from its left end, and the title starts at 11 + 6 = 17.
    const double total = 11 + 6 + titleW;
    const double x0 = alan.center().x() - total / 2;
    simge(p, symbol, QPointF(x0 + 5.5, alan.center().y()), 11, vurgulu ? QColor(Qt::white) : mercan());
    p.setPen(vurgulu ? QColor(Qt::white) : murekkep());
    t.font.ciz(p, QRectF(x0 + 17, alan.top(), maxTitle, alan.height()), Qt::AlignLeft | Qt::AlignVCenter,
               t.metin);
    p.restore();
}

// The wallpaper tiles' shadow: the tile's rounded rectangle in ink, blurred with a radius of 4 (a sigma of
// 2), with room for the blur around it; made once for a pixel ratio.
constexpr double kKaroGolgePayi = 8;
// Keeps one image, for the ratio last asked for; a window moved to a screen with another ratio has
// it made again. The returned reference shows the new image after that, so it should be used at
// once and not stored.
const QImage& karoGolgesi(double oran) {
    static QImage resim;
    if (resim.isNull() || resim.devicePixelRatio() != oran) {
        const QSizeF boyut(kKaroG + 2 * kKaroGolgePayi, kKaroY + 2 * kKaroGolgePayi);
        QImage r(int(std::ceil(boyut.width() * oran)), int(std::ceil(boyut.height() * oran)),
                 QImage::Format_ARGB32_Premultiplied);
        r.fill(Qt::transparent);
        {
            QPainter q(&r);
            q.setRenderHint(QPainter::Antialiasing);
            q.scale(oran, oran);
            QPainterPath sekil;
            sekil.addRoundedRect(QRectF(kKaroGolgePayi, kKaroGolgePayi, kKaroG, kKaroY), 9, 9);
            q.fillPath(sekil, murekkep());
        }
        resim = gaussBulanik(r, 2 * oran);
        // Set only now, because the painter above scales by the ratio itself; setting it earlier
        // would scale the drawing twice.
        resim.setDevicePixelRatio(oran);
    }
    return resim;
}

// At a height of 15 the knob measures 12 and keeps 1.5 from the track on all sides. In a track 26
// wide it travels 11 between off and on. Its faint shadow is the same circle drawn first, half a
// pixel lower.
void anahtarCiz(QPainter& p, const QRectF& alan, bool on) {
    QPainterPath track;
    track.addRoundedRect(alan, alan.height() / 2, alan.height() / 2);
    p.fillPath(track, on ? mercan() : saydam(murekkep(), 0.15));
    const double d = alan.height() - 3;
    const QRectF knob(on ? alan.right() - 1.5 - d : alan.left() + 1.5, alan.top() + 1.5, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(saydam(murekkep(), 0.15));
    p.drawEllipse(knob.translated(0, 0.5));
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
}

} // namespace

void PanelGorunumu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF all = rect();

    QLinearGradient ground(all.topLeft(), all.bottomLeft());
    ground.setColorAt(0, zeminUst());
    ground.setColorAt(1, zeminAlt());
    p.fillRect(all, ground);
    QRadialGradient glowTop(all.topLeft(), 240);
    glowTop.setColorAt(0, saydam(sari(), 0.35));
    glowTop.setColorAt(1, saydam(sari(), 0));
    p.fillRect(all, glowTop);
    QRadialGradient glowBottom(all.bottomRight(), 260);
    glowBottom.setColorAt(0, saydam(lila(), 0.20));
    glowBottom.setColorAt(1, saydam(lila(), 0));
    p.fillRect(all, glowBottom);
    if (!m_) return;

    const PanelModeli& m = *m_;
    const Yerlesim y = yerlestir();
    // The scale below is matched by kind alone, which suffices because it is asked for the command
    // buttons, and each of their kinds occurs once.
    const auto basiliMi = [this](Oge::Tur t, int sira = 0) {
        return basili_ && basili_->tur == t && basili_->sira == sira;
    };
    const auto olcekOf = [this](Oge::Tur t) { return olcekli_ && olcekli_->tur == t ? olcek_ : 1.0; };

    // Header.
    const QRectF portre(kIc, y.ust, 48, 48);
    {
        p.save();
        QPainterPath circle;
        circle.addEllipse(portre);
        p.setClipPath(circle);
        p.fillPath(circle, Qt::white);
        if (!m.portre().isNull()) {
            const QRectF inner = portre.adjusted(5, 5, -5, -5);
            // The portrait is fitted whole into the inner square of 38 and keeps its proportions,
            // so a picture that is not square leaves white at two sides.
            QSizeF s = m.portre().deviceIndependentSize();
            s.scale(inner.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(inner.center().x() - s.width() / 2, inner.center().y() - s.height() / 2,
                               s.width(), s.height()),
                        m.portre());
        } else {
            simge(p, QStringLiteral("pawprint.fill"), portre.center(), 19, mercan());
        }
        // Ends the circular clip first; the ring drawn next would otherwise have its smooth outer
        // edge cut.
        p.restore();
        // Qt's conical gradient runs counter-clockwise from its angle; reversing the stops runs it clockwise.
        QConicalGradient ring(portre.center(), 0);
        // The first and last stop are the same colour, so no seam shows where the ring closes.
        const QColor stops[] = {sari(), turuncu(), pembe(), lila(), sari()};
        for (int i = 0; i < 5; ++i)
            ring.setColorAt(1.0 - i / 4.0, stops[i]);
        p.setPen(QPen(QBrush(ring), 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(portre.adjusted(1.25, 1.25, -1.25, -1.25));
    }
    const double textX = kIc + 48 + 11;
    // What remains between the portrait and the options button: 276 − 48 − 11 − 30 − 4 = 183. A
    // longer name is shrunk and then cut by tekSatirCiz.
    const double textW = kIcerik - 48 - 11 - 30 - 4;
    p.setPen(murekkep());
    tekSatirCiz(p, QRectF(textX, y.ust + 3, textW, 22), m.ad().value_or(QStringLiteral("Tamsel")),
                yazi(17, QFont::ExtraBold), Qt::AlignLeft);
    p.setPen(saydam(murekkep(), 0.55));
    yazi(12, QFont::Normal)
        .ciz(p, QRectF(textX, y.ust + 26, textW, 16), Qt::AlignLeft | Qt::AlignVCenter, durumYazisi(m));
    const QRectF options(kIc + kIcerik - 30, y.ust + 9, 30, 30);
    p.setPen(Qt::NoPen);
    p.setBrush(saydam(murekkep(), 0.07));
    p.drawEllipse(options);
    simge(p, QStringLiteral("ellipsis"), options.center(), 13, saydam(murekkep(), 0.6));

    const auto bolumBasligi = [&](double top, const QString& title) {
        p.setPen(saydam(murekkep(), 0.42));
        yazi(10.5, QFont::Bold, 0.8)
            .ciz(p, QRectF(kIc, top, kIcerik, kBaslik), Qt::AlignLeft | Qt::AlignVCenter,
                 baslikYazisi(title));
    };

    // Snow section.
    bolumBasligi(y.karBaslik, L(QStringLiteral("Kar"), QStringLiteral("Snow")));
    {
        const QRectF track(kIc, y.secici, kIcerik, kSecici);
        QPainterPath cap;
        cap.addRoundedRect(track, kSecici / 2, kSecici / 2);
        p.fillPath(cap, saydam(murekkep(), 0.08));
        const double seg = (kIcerik - 12) / 3;
        if (m.kar() >= 0 && m.kar() <= 2) {
            // The mark uses the same step of 91 as the segments: at isaret_ = 1 it lies exactly on
            // the middle one, and fractions fall between two.
            const QRectF mark(kIc + 3 + isaret_ * (seg + 3), y.secici + 3, seg, 30);
            QPainterPath mp;
            mp.addRoundedRect(mark, 15, 15);
            p.fillPath(mp, murekkep());
        }
        for (int i = 0; i < 3; ++i) {
            const QRectF s(kIc + 3 + i * (seg + 3), y.secici + 3, seg, 30);
            // The content turns white as the mark covers it.
            const double cover =
                (m.kar() >= 0 && m.kar() <= 2) ? std::clamp(1.0 - std::abs(isaret_ - i), 0.0, 1.0) : 0.0;
            const QColor off = saydam(murekkep(), 0.65);
            QColor c;
            // Blends towards opaque white, alpha included. With the mark at 0.25 the first title
            // is covered by 0.75 and the second by 0.25. The clamp keeps the share valid while the
            // spring overshoots.
            c.setRgbF(off.redF() + (1 - off.redF()) * float(cover),
                      off.greenF() + (1 - off.greenF()) * float(cover),
                      off.blueF() + (1 - off.blueF()) * float(cover),
                      off.alphaF() + (1 - off.alphaF()) * float(cover));
            const QString title = baslik(Oge::Tur::segment, i);
            const YaziTipi f = yazi(12.5, QFont::DemiBold);
            const double w = 11 + 5 + f.genislik(title);
            const double x0 = s.center().x() - w / 2;
            p.save();
            // A level that cannot be chosen is dimmed like the disabled rows.
            if (i != 0 && !m.karCizilebilir()) p.setOpacity(0.45);
            simge(p, QString::fromLatin1(kDuzeySimgesi[i]), QPointF(x0 + 5.5, s.center().y()), 11, c);
            p.setPen(c);
            f.ciz(p, QRectF(x0 + 16, s.top(), s.width(), s.height()), Qt::AlignLeft | Qt::AlignVCenter,
                  title);
            p.restore();
        }
    }
    if (y.karNotu) {
        p.setPen(saydam(murekkep(), 0.6));
        p.setFont(yazi(11, QFont::Normal).font());
        p.drawText(QRectF(kIc + 4, *y.karNotu, kIcerik - 8, kNot),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, karYokNotu());
    }
    const bool karAcik = m.kar() != 0;
    // The reduced opacity applies to all that is drawn up to the matching restore: two switch rows
    // and two buttons. The pet section must stay after it, or it would be dimmed too.
    p.save();
    if (!karAcik) p.setOpacity(0.45);
    const auto satir = [&](double top, const QString& symbol, const QString& title, bool on) {
        simge(p, symbol, QPointF(kIc + 8, top + kSatir / 2), 11.5, saydam(murekkep(), 0.5));
        p.setPen(saydam(murekkep(), 0.85));
        yazi(12.5, QFont::Normal)
            .ciz(p, QRectF(kIc + 24, top, kIcerik - 24 - 30, kSatir), Qt::AlignLeft | Qt::AlignVCenter,
                 title);
        // Repeats the switch rectangle from ogeler: 26 by 15, flush right and centred in the row.
        anahtarCiz(p, QRectF(kIc + kIcerik - 26, top + (kSatir - 15) / 2, 26, 15), on);
    };
    satir(y.onden, QStringLiteral("macwindow"), baslik(Oge::Tur::onden), m.onden());
    satir(y.simgeler, QStringLiteral("folder.fill"), baslik(Oge::Tur::simgeler), m.simgeler());
    const double yarim = (kIcerik - 8) / 2;
    const auto dugme = [&](double x, double top, const QString& symbol, Oge::Tur tur, bool vurgulu = false) {
        dugmeCiz(p, QRectF(x, top, yarim, kDugme), symbol, baslik(tur), vurgulu, basiliMi(tur), olcekOf(tur));
    };
    dugme(kIc, y.karDugmeler, QStringLiteral("wind"), Oge::Tur::supur);
    dugme(kIc + yarim + 8, y.karDugmeler, QStringLiteral("circle.fill"), Oge::Tur::kartopu);
    p.restore();

    // Pet section.
    bolumBasligi(y.petBaslik, m.ad().value_or(L(QStringLiteral("Hayvanın"), QStringLiteral("Your pet"))));
    dugme(kIc, y.petSatir1, QStringLiteral("location.fill"), Oge::Tur::gel);
    dugme(kIc + yarim + 8, y.petSatir1,
          m.uyuyor() ? QStringLiteral("sun.max.fill") : QStringLiteral("moon.zzz.fill"), Oge::Tur::uyku);
    dugme(kIc, y.petSatir2, QStringLiteral("tray.and.arrow.down.fill"), Oge::Tur::topla);
    dugme(kIc + yarim + 8, y.petSatir2, QStringLiteral("laser.burst"), Oge::Tur::lazer, m.lazerAcik());

    // Wallpaper section.
    if (y.duvarBaslik && y.karolar) {
        bolumBasligi(*y.duvarBaslik,
                     L(QStringLiteral("Kış duvar kâğıdı"), QStringLiteral("Winter wallpaper")));
        for (size_t i = 0; i < m.duvarlar().size(); ++i) {
            const QRectF tile(kIc + double(i) * (kKaroG + 7), *y.karolar, kKaroG, kKaroY);
            QPainterPath shape;
            shape.addRoundedRect(tile, 9, 9);
            // A soft shadow 2 below: ink 14 %, blurred.
            const QImage& golge = karoGolgesi(std::max(1.0, p.device()->devicePixelRatioF()));
            p.save();
            // The cached shadow is full ink, so its strength is set here and can change without
            // making the image again.
            p.setOpacity(p.opacity() * 0.14);
            p.drawImage(QPointF(tile.x() - kKaroGolgePayi, tile.y() - kKaroGolgePayi + 2), golge);
            p.restore();
            p.save();
            p.setClipPath(shape);
            const QImage& image = m.duvarlar()[i].resim;
            if (!image.isNull()) {
                QSizeF s = image.size();
                // The picture covers the tile and the clip cuts off the excess: one of 1600 × 900
                // becomes 74.67 × 42, which loses about 5.6 at the left and right.
                s.scale(tile.size(), Qt::KeepAspectRatioByExpanding);
                p.drawImage(QRectF(tile.center().x() - s.width() / 2, tile.center().y() - s.height() / 2,
                                   s.width(), s.height()),
                            image);
            } else {
                p.fillRect(tile, Qt::white);
                p.fillRect(tile, saydam(lila(), 0.4));
            }
            p.restore();
            QPainterPath border;
            // Half the line's width is taken off the rectangle and off the corner radius of 9, so
            // the white frame follows the tile's edge from inside.
            border.addRoundedRect(tile.adjusted(0.75, 0.75, -0.75, -0.75), 8.25, 8.25);
            p.setPen(QPen(saydam(Qt::white, 0.9), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawPath(border);
        }
        if (y.geriLink) {
            p.setPen(mercan());
            yazi(12, QFont::Medium)
                .ciz(p, QRectF(kIc, *y.geriLink, kIcerik, kKarsilik), Qt::AlignLeft | Qt::AlignVCenter,
                     baslik(Oge::Tur::duvarGeri));
        }
    }

    // Footer.
    if (m.girisBasligi()) {
        p.setPen(mercan());
        // The 60 left free at the right keeps this text away from the quit link on the same row.
        yazi(12.5, QFont::DemiBold)
            .ciz(p, QRectF(kIc, y.alt, kIcerik - 60, kAlt), Qt::AlignLeft | Qt::AlignVCenter,
                 *m.girisBasligi());
    }
    p.setPen(saydam(murekkep(), 0.55));
    yazi(12.5, QFont::Medium)
        .ciz(p, QRectF(kIc, y.alt, kIcerik, kAlt), Qt::AlignRight | Qt::AlignVCenter, baslik(Oge::Tur::cik));
}
