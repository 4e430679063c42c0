#pragma once

#include "GirisKontrol.h"
#include "Platform/layers/Layers.h"
#include "YaziTipi.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

// A Gaussian blur of `resim` with the given sigma in pixels; edge pixels extend without end (clamped).
// Returns a premultiplied ARGB image of the same pixel size.
QImage gaussBulanik(const QImage& resim, double sigma);

// The frosted-glass surface of a card at `kartCercevesi` (card points, y up): the blurred picture of the
// card's background `bulanik` (720 × 480 points; none leaves it out) exactly as it lies under the card,
// the night tint at opacity `koyuluk`, a white gradient from 0.2 (top) to 0.05 (bottom), all clipped to
// `sekil` (in the surface's own coordinates 0,0,w,h, y up), and the gradient outline drawn inside the
// shape's edge. The layer's frame is `kartCercevesi`; a caller whose superlayer is not the card moves it.
platform::layers::LayerPtr camZemin(const QRectF& kartCercevesi, const QPainterPath& sekil, double koyuluk,
                                    const std::optional<QImage>& bulanik);

// Shapes in a rectangle, y up.
QPainterPath kapsulYolu(const QRectF& r);
QPainterPath yuvarlakDikdortgenYolu(const QRectF& r, double yaricap);

// ---- text ----

// How a piece of text is drawn: font, colour and a soft shadow (radius as the design gives it; offset in
// points downwards), lines aligned by `hizalama`, extra space between lines, at most `enCokSatir` lines
// (0 = any).
struct YaziStili {
    YaziTipi font{13};
    QColor renk = QColor(Qt::white);
    QColor golge;
    double golgeYaricapi = 0;
    QPointF golgeOfseti; // (x, y) with y downwards
    Qt::Alignment hizalama = Qt::AlignLeft;
    double satirAraligi = 0;
    int enCokSatir = 0;
    // Smallest scale the font may shrink to so that a single line fits (1 = never shrinks).
    double enKucukOlcek = 1;
};

// A style with the onboarding's soft text shadow (Renk::golge) of radius `golgeYaricapi`, `golgeY` points
// down.
YaziStili golgeliStil(const YaziTipi& font, const QColor& renk, double golgeYaricapi, double golgeY,
                      Qt::Alignment hizalama = Qt::AlignLeft);

// The application's typeface at a size in points with a weight (the rounded design falls back to the plain
// sans face here).
inline YaziTipi girisFontu(double boyut, QFont::Weight kalinlik, bool italik = false, bool serif = false) {
    return YaziTipi(boyut, kalinlik, italik, serif);
}

// A laid-out piece of text as a layer: bounds = the text's size (wrapped within `enFazlaGenislik`), the
// shadow reaching beyond them; drawn once into a picture.
class Yazi {
public:
    Yazi(const QString& metin, const YaziStili& stil, double enFazlaGenislik = 1e6);
    const platform::layers::LayerPtr& katman() const { return katman_; }
    QSizeF boyut() const { return boyut_; }
    // The ascent of the first line (for aligning rows on the first baseline).
    double ilkTaban() const { return ilkTaban_; }
    const QString& metin() const { return metin_; }
    int satirSayisi() const { return satirlar_; }
    // How far a shrinking one-line text was scaled down, and the size it is drawn at.
    double olcek() const { return olcek_; }
    double punto() const { return punto_; }
    // A picture of the text alone (no shadow) at a pixel scale, for tests and snapshots.
    static QImage ciz(const QString& metin, const YaziStili& stil, double genislik, double olcek,
                      bool golgeyle, QSizeF* boyut = nullptr, double* ilkTaban = nullptr,
                      int* satirlar = nullptr, double* fontOlcegi = nullptr, double* punto = nullptr);

private:
    QString metin_;
    platform::layers::LayerPtr katman_;
    QSizeF boyut_;
    double ilkTaban_ = 0;
    int satirlar_ = 0;
    double olcek_ = 1;
    double punto_ = 0;
};

// A symbol picture as a layer of `boyut` points (empty when the symbol is unknown).
platform::layers::LayerPtr simgeKatmani(const QString& ad, double boyut, const QColor& renk);
// Puts a symbol and a text side by side into `tutan`: their frames as laid out left to right in a row
// `genislik` wide (y up), mirrored in a right-to-left language.
void simgeVeYazi(const platform::layers::LayerPtr& tutan, const platform::layers::LayerPtr& simge,
                 QRectF simgeCercevesi, const platform::layers::LayerPtr& yazi, QRectF yaziCercevesi,
                 double genislik, bool sagdanSola);

// ---- animation pieces ----

// A spring on `anahtarYolu` from `baslangic` to `bitis` (response in seconds, damping fraction) that runs
// until it settles.
platform::layers::SpringAnimation yerlesenYay(const QString& anahtarYolu,
                                              platform::layers::LayerValue baslangic,
                                              platform::layers::LayerValue bitis, double tepki, double sonum);
// The same spring entering at `bas` (the layer's time) and showing `baslangic` until then.
platform::layers::SpringAnimation girisYayi(const QString& anahtarYolu,
                                            platform::layers::LayerValue baslangic,
                                            platform::layers::LayerValue bitis, double tepki, double sonum,
                                            double bas);
// An opacity rise from 0 to 1 over `sure` s (ease-out) entering at `bas` (the layer's time; 0: now),
// transparent until then.
platform::layers::BasicAnimation belirme(double sure, double bas = 0);

// The end of a leaving animation: takes the layer out of its superlayer, if it still exists.
std::function<void(bool)> bitinceKaldir(const platform::layers::LayerPtr& katman);
// Fades a layer out over `sure` s (ease-out unless `egri` says otherwise, key "cikis"), moving it `kayma`
// points along y meanwhile ("cikis.y"), and takes it out of its superlayer at the end. Nothing for a null
// layer.
void solarakCikar(const platform::layers::LayerPtr& katman, double sure, double kayma = 0,
                  platform::layers::TimingFunction egri = platform::layers::TimingFunction::easeOut());
// Fades a layer in over `sure` s (ease-out unless `egri` says otherwise, key "giris"), coming from `kayma`
// points along y ("giris.y").
void belirerekGir(const platform::layers::LayerPtr& katman, double sure, double kayma = 0,
                  platform::layers::TimingFunction egri = platform::layers::TimingFunction::easeOut());

// A number's text replaced by its new value as a counting transition: the old text leaves and the new one
// arrives rolling the way the count went (upwards when it grew) over 0.3 s; with reduce motion they only
// crossfade. Both layers must be in the tree; the old one is removed when it has left.
void sayiGecisi(const platform::layers::LayerPtr& eski, const platform::layers::LayerPtr& yeni, bool artti,
                bool azHareket);

// ---- staggered entry ----

// Lets a layer enter after `taban` + `sira` × 0.055 s: its opacity rises from 0 and it rises 12 pt into
// place with a spring (response 0.5, damping 0.78), or, with reduce motion, fades in with a 0.2 s ease-out
// without moving. Until `basla` the layer is hidden (opacity 0, 12 pt low).
class Sirali {
public:
    Sirali() = default;
    Sirali(platform::layers::LayerPtr katman, int sira, double taban, bool azHareket);
    // The view came on screen.
    void basla();
    double gecikme() const { return taban_ + sira_ * 0.055; }
    static constexpr double adim = 0.055;
    static constexpr double yukselis = 12;

private:
    platform::layers::LayerPtr katman_;
    int sira_ = 0;
    double taban_ = 0;
    bool azHareket_ = false;
};

// ---- buttons ----

// The click a button plays when pressed: none until the onboarding card sets its sound's click (tests may
// count it).
std::function<void()>& dugmeSesi();

// A control drawn with layers; its frame is placed in the step area (or card) by the owner. The hit test
// converts card points into the control's layer through the tree.
class DugmeTabani : public GirisKontrol {
public:
    DugmeTabani(QString baslik, std::function<void()> eylem);
    ~DugmeTabani() override;
    const platform::layers::LayerPtr& katman() const { return katman_; }
    QSizeF boyut() const { return boyut_; }
    // Places the button (frame in its superlayer).
    void yerlestir(const QPointF& solAlt);
    const QString& baslik() const { return baslik_; }
    void setEylem(std::function<void()> eylem) { eylem_ = std::move(eylem); }
    // Converts a card point into the button's own coordinates (null: the tree has no card above).
    bool icerir(QPointF kartNoktasi) const override;
    void basiliDegisti(bool basili) override;
    void tetikle() override;
    bool basili() const { return basili_; }
    Qt::CursorShape imlec() const override { return Qt::ArrowCursor; }
    QString erisimAdi() const override { return baslik_; }
    platform::layers::LayerPtr erisimKatmani() const override { return katman_; }

protected:
    virtual bool sekilIcinde(const QPointF& yerel) const = 0;
    virtual void basiliGoster(bool basili) = 0;
    QString baslik_;
    std::function<void()> eylem_;
    platform::layers::LayerPtr katman_; // frame holder (positioned by the owner)
    QSizeF boyut_;
    bool basili_ = false;
};

// The primary button: orange gradient capsule with gloss, outline and glow; white bold label. Its press
// springs whatever the reduce-motion setting (`azHareket` is taken and not used).
class AnaDugme : public DugmeTabani {
public:
    AnaDugme(QString baslik, std::function<void()> eylem, bool azHareket = false);
    bool etkin() const override { return etkin_; }
    // Changes of the enabled state fade over 0.25 s; `gecisli` false sets the look at once (a new view).
    void setEtkin(bool etkin, bool gecisli = true);
    static constexpr double yukseklik = 40;
    static constexpr double enAzGenislik = 132;

protected:
    bool sekilIcinde(const QPointF& yerel) const override;
    void basiliGoster(bool basili) override;

private:
    void gorunumuKur(bool etkin, bool gecisli);
    platform::layers::LayerPtr govde_; // scaled while pressed
    platform::layers::LayerPtr renkli_, gri_;
    bool etkin_ = true;
};

// The text button: semibold label, dimmed while pressed; always looks the same enabled or not.
class YaziDugmesi : public DugmeTabani {
public:
    YaziDugmesi(QString baslik, std::function<void()> eylem);
    bool etkin() const override { return etkin_; }
    void setEtkin(bool etkin) { etkin_ = etkin; }
    static constexpr double yukseklik = 40;

protected:
    bool sekilIcinde(const QPointF& yerel) const override;
    void basiliGoster(bool basili) override;

private:
    platform::layers::LayerPtr normal_, basiliYazi_;
    bool etkin_ = true;
};

// ---- text pieces ----

// The text colour with an opacity.
QColor yaziRengi(double opaklik = 1);

// A step's title with its body text below (spacing 6, centred): the title enters at position 0, the
// body at 1, both 0.07 s after the screen shows. A long title wraps within the card's width less the
// bottom row's margins; the body wraps within `genislik`. Bounds: the block's size.
class Baslik {
public:
    static constexpr double baslikGenisligi = 720 - 2 * 24;
    Baslik(const QString& baslik, const QString& govde, double genislik, bool azHareket);
    const platform::layers::LayerPtr& katman() const { return katman_; }
    QSizeF boyut() const { return boyut_; }
    void basla();
    const Yazi& baslikYazisi() const { return baslik_; }
    const Yazi& govdeYazisi() const { return govde_; }
    // The title and the body, each one element for assistive technology.
    std::vector<ErisimEtiketi> erisimEtiketleri() const {
        return {{baslik_.metin(), QAccessible::Heading, baslik_.katman()},
                {govde_.metin(), QAccessible::StaticText, govde_.katman()}};
    }

private:
    platform::layers::LayerPtr katman_;
    Yazi baslik_, govde_;
    QSizeF boyut_;
    Sirali baslikGiris_, govdeGiris_;
};

// A one- or two-line note; a warning has the warning colour and the warning symbol before its first line.
class Not {
public:
    Not(const QString& metin, bool uyari, double enFazlaGenislik, bool sagdanSola);
    const platform::layers::LayerPtr& katman() const { return katman_; }
    QSizeF boyut() const { return boyut_; }
    const Yazi& yazi() const { return yazi_; }
    bool uyari() const { return uyari_; }

private:
    platform::layers::LayerPtr katman_;
    Yazi yazi_;
    bool uyari_;
    QSizeF boyut_;
};

// The bottom row of a step: 40 high, 24 in from the sides, 14 above the bottom; the left view at most
// 420 wide, then at least 8 of space, then the right views (spacing 6). Right to left mirrors the row.
struct AltSira {
    static constexpr double yukseklik = 40, kenar = 24, alt = 14, aralik = 6, enAzBosluk = 8,
                            solEnFazla = 420;
    // The widest the left view may be beside right views of this total width.
    static double solGenislik(double sagGenislik, double alanGenisligi);
    // Frames (in the step area, y up) of the left view and the right views, in the views' order.
    static QRectF solCerceve(QSizeF sol, double alanGenisligi, bool sagdanSola);
    static std::vector<QRectF> sagCerceveler(const std::vector<QSizeF>& sag, double alanGenisligi,
                                             bool sagdanSola);
};

// The big greeting: letter by letter (one piece in Arabic), each popping up, untilting and fading in from
// its bottom edge, i × 0.07 + 0.12 s after `basla` (with reduce motion a plain 0.25 s fade, i × 0.03 s).
class HarfHarf {
public:
    HarfHarf(const QString& metin, double boyut, bool azHareket, bool tekParca);
    // For assistive technology the row is one element labelled with the whole text.
    const QString& metin() const { return metin_; }
    const platform::layers::LayerPtr& katman() const { return katman_; }
    QSizeF boyut() const { return boyut_; }
    int parcaSayisi() const { return int(parcalar_.size()); }
    const platform::layers::LayerPtr& parca(int i) const { return parcalar_[size_t(i)]; }
    static double gecikme(int i, bool azHareket) { return azHareket ? i * 0.03 : i * 0.07 + 0.12; }
    void basla();

private:
    platform::layers::LayerPtr katman_;
    std::vector<platform::layers::LayerPtr> parcalar_;
    QString metin_;
    QSizeF boyut_;
    double harfBoyutu_;
    bool azHareket_;
};

// The hand-drawn underline in a rectangle (y up): one cubic curve slightly rising across it.
QPainterPath altCizgiYolu(const QRectF& r);

// The three-part slogan: its words rise in 0.16 s apart after `gecikme`, the highlighted one underlined by
// a line that draws itself from the leading end 0.62 s after `gecikme`.
class Slogan {
public:
    Slogan(double gecikme, bool azHareket, bool sagdanSola);
    const platform::layers::LayerPtr& katman() const { return katman_; }
    QSizeF boyut() const { return boyut_; }
    const platform::layers::LayerPtr& parca(int i) const { return parcalar_[size_t(i)]; }
    const std::shared_ptr<platform::layers::ShapeLayer>& cizgi() const { return cizgi_; }
    double kelimeGecikmesi(int i) const { return i * 0.16 + gecikme_; }
    double cizgiGecikmesi() const { return gecikme_ + 0.62; }
    void basla();

private:
    platform::layers::LayerPtr katman_;
    std::vector<platform::layers::LayerPtr> parcalar_;
    std::shared_ptr<platform::layers::ShapeLayer> cizgi_;
    QSizeF boyut_;
    double gecikme_;
    bool azHareket_;
};
