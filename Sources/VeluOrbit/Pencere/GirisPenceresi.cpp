/*
 * Drives one frameless window through show, fade and close. goster builds the panel through kur
 * when there is none, places it and fades it in; kapat fades it out through solukla, whose end
 * handler hides the panel and calls kapandi. The flag kapaniyor_ marks the time between kapat and
 * that handler, and clearing it is how a new show cancels a close. Picked photos and test commands
 * both end as calls on the same GirisAkisi, which is held weakly and checked before use. Test
 * commands pass through ayristir, which only parses, and then kanca, which acts.
 */
#include "GirisPenceresi.h"

#include "Akis/GirisAkisi.h"
#include "GirisGorunumu.h"
#include "GirisPencereDurumu.h"
#include "Platform/desktop/DesktopConventions.h"
#include "Platform/layers/TimingFunction.h"
#include "Platform/system/DistributedNotifications.h"
#include "Platform/system/Environment.h"
#include "Platform/system/Log.h"
#include "Platform/windows/Screens.h"
#include "Platform/windows/WindowGeometry.h"
#include "Sahne/GirisOyunu.h"
#include "Sahne/GirisSahnesi.h"
#include "Sahne/GirisSesi.h"
#include "Temel/Dil.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QSaveFile>
#include <QSet>
#include <QVariantAnimation>
#include <QWidget>
#include <cmath>

namespace {
constexpr double kGenislik = 720;
constexpr double kYukseklik = 480;

// A piece of a click command that reads completely as a number: no blanks around it, nothing after it.
// "inf" and "nan" read as numbers too (they count towards the two), but a point made of them is refused.
std::optional<double> sayi(const QString& parca) {
    // QLocale ignores blanks around a number, so they have to be refused by hand first. The C
    // locale keeps the decimal point a dot whatever the system language: "12.5" gives 12.5, while
    // " 12" and "12px" give nothing.
    if (parca.isEmpty() || parca.front().isSpace() || parca.back().isSpace()) return std::nullopt;
    bool tamam = false;
    const double d = QLocale::c().toDouble(parca, &tamam);
    if (!tamam) return std::nullopt;
    return d;
}

// The picker's filter: a readable name, then the name patterns of every picture format the photo intake
// reads (Qt's readers, and phone photos through libheif), in both letter cases.
QString resimFiltresi() {
    QStringList uzantilar{QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("hif"),
                          QStringLiteral("avif")};
    for (const QByteArray& bicim : QImageReader::supportedImageFormats())
        uzantilar << QString::fromLatin1(bicim).toLower();
    // The set drops duplicates, since Qt's readers may report a format that is already in the
    // fixed list. A QSet has no stable order, so the list is sorted below to keep the filter text
    // the same from run to run.
    QSet<QString> desenler;
    for (const QString& u : uzantilar)
        desenler << QStringLiteral("*.") + u << QStringLiteral("*.") + u.toUpper();
    QStringList liste(desenler.begin(), desenler.end());
    liste.sort();
    return L(QStringLiteral("Fotoğraflar"), QStringLiteral("Photos")) + QStringLiteral(" (") +
           liste.join(QLatin1Char(' ')) + QLatin1Char(')');
}
} // namespace

// durum_ and its callbacks are set before the test hook goes in, because kanca uses durum_ without
// a null check. The mere presence of VELU_GIRIS_TEST turns the hook on; only the value "sessiz"
// also keeps the window from taking the focus.
GirisPenceresi::GirisPenceresi(GirisAkisi* akis, QObject* parent) : QObject(parent), akis_(akis) {
    durum_ = new GirisPencereDurumu(this);
    sessiz_ = platform::envValue("VELU_GIRIS_TEST") == QStringLiteral("sessiz");
    QPointer<GirisPenceresi> self(this);
    durum_->fotoSec = [self] {
        if (self) self->fotoSec();
    };
    durum_->kapat = [self] {
        if (self) self->kapat();
    };
    durum_->muzikDegisti = [](bool acik) { GirisSesi::ortak().ayarla(acik); };
    if (platform::envPresent("VELU_GIRIS_TEST")) kancayiKur();
}

GirisPenceresi::~GirisPenceresi() {
    // The panel has no parent widget, so it is deleted here by hand, and the card goes with it as
    // its child. durum_ is a child of this object and is destroyed only after this body, so it
    // outlives the card that was given a pointer to it.
    delete panel_;
}

// Builds the window without showing it. It also sets hosting_, so the card and the panel come into
// being together and a non-null panel_ implies a card.
QWidget* GirisPenceresi::kur() {
    auto* panel = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    panel->setObjectName(QStringLiteral("GirisPaneli"));
    panel->setWindowTitle(QStringLiteral("Tamsel"));
    panel->setAttribute(Qt::WA_TranslucentBackground);
    // In the silent test mode the window comes forward without taking the focus.
    if (sessiz_) panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setFixedSize(int(kGenislik), int(kYukseklik));
    // Outside the rounded card the window is not there: neither drawn nor clickable.
    QPainterPath kose;
    kose.addRoundedRect(QRectF(0, 0, kGenislik, kYukseklik), GirisGorunumu::koseYaricapi,
                        GirisGorunumu::koseYaricapi);
    // QRegion takes whole-number polygons, so the outline is rounded to whole pixels here. The
    // mask is computed once, which is enough because the size is fixed above.
    panel->setMask(QRegion(kose.toFillPolygon().toPolygon()));
    hosting_ = new GirisGorunumu(akis_, durum_, panel);
    hosting_->setGeometry(0, 0, int(kGenislik), int(kYukseklik));
    return panel;
}

quint32 GirisPenceresi::panelWindowNumber() const {
    return platform::windowNumber(panel_);
}

// Covers three cases: a hidden or new window is placed and faded in, a window that is fading out
// is brought back, and one already showing is only raised. The closing flag is remembered and
// cleared first, so that an end handler of the old fade finds it false and leaves the window
// alone.
void GirisPenceresi::goster() {
    const bool kapaniyordu = kapaniyor_;
    kapaniyor_ = false;
    if (!panel_) panel_ = kur();
    if (panel_->isVisible()) {
        // A show during the fade-out keeps the window: it comes back fully and its music resumes.
        if (kapaniyordu) {
            // Stopping the fade comes before restoring the opacity, otherwise its next step would
            // dim the window again.
            if (solma_) solma_->stop();
            panel_->setWindowOpacity(1);
            if (durum_->muzikAcik()) GirisSesi::ortak().ayarla(true);
        }
        if (sessiz_) return;
        panel_->raise();
        panel_->activateWindow();
        return;
    }

    const auto screen = platform::mainScreen();
    const QRectF v = screen ? screen->visibleFrame : QRectF(0, 0, 1280, 800);
    // Centred across and slightly above the middle: 46% of the free height goes above the window.
    // With the 1280 × 800 fallback, x is 640 - 360 = 280 and y is 320 * 0.46 = 147.2, rounded to
    // 147.
    const QPointF origin(std::round(v.center().x() - kGenislik / 2),
                         std::round(v.top() + (v.height() - kYukseklik) * 0.46));
    platform::setGlobalFrame(panel_, QRectF(origin, QSizeF(kGenislik, kYukseklik)));

    // The opacity goes to 0 before the show, so the window does not flash at full strength, and
    // solukla then takes this 0 as its starting value.
    panel_->setWindowOpacity(0);
    panel_->show();
    if (!sessiz_) {
        panel_->raise();
        panel_->activateWindow();
        // Return reaches the card (a step's name field takes the focus itself when it shows).
        if (!panel_->focusWidget()) hosting_->setFocus(Qt::ActiveWindowFocusReason);
    }
    solukla(1, 240, false);

    const QRectF frame = platform::globalFrame(panel_);
    platform::logLine(QString::asprintf("[giriş] pencere açıldı · %.0f×%.0f · (%.0f, %.0f)", kGenislik,
                                        kYukseklik, frame.left(), frame.top()));
    if (durum_->muzikAcik()) GirisSesi::ortak().ayarla(true);
}

std::optional<QRectF> GirisPenceresi::cerceve() const {
    if (!panel_ || !panel_->isVisible() || kapaniyor_) return std::nullopt;
    return platform::globalFrame(panel_);
}

// Starts the close and returns at once; the panel stays visible until the fade ends. A repeated
// call during the fade does nothing, so the flow is told once per close. The flag is set before
// the flow is called, so code it runs already sees cerceve() as empty.
void GirisPenceresi::kapat() {
    if (!panel_ || !panel_->isVisible() || kapaniyor_) return;
    kapaniyor_ = true;
    GirisSesi::ortak().ayarla(false);
    if (akis_) akis_->pencereKapandi();
    solukla(0, 200, true);
}

// Runs a fade from the present opacity to the target, replacing the one in progress so that two
// never write the opacity together. panel_ must exist. Only a closing fade gets the end handler
// that hides the window.
void GirisPenceresi::solukla(double hedef, int milisaniye, bool kapanis) {
    if (solma_) solma_->stop();
    // ease-in for the fade out, ease-out for the fade in
    const auto timing =
        kapanis ? platform::layers::TimingFunction::easeIn() : platform::layers::TimingFunction::easeOut();
    // Starting from the current value avoids a jump when a fade is interrupted. A close that
    // begins at 0.6 has 0.6 + (0 - 0.6) * 0.5 = 0.3 when the eased progress is 0.5.
    const double baslangic = panel_->windowOpacity();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(milisaniye);
    QPointer<QWidget> panel(panel_);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [panel, timing, baslangic, hedef](const QVariant& v) {
                if (panel)
                    panel->setWindowOpacity(baslangic + (hedef - baslangic) * timing.evaluate(v.toDouble()));
            });
    if (kapanis) {
        connect(animation, &QVariantAnimation::finished, this, [this, panel] {
            // A show may have cleared the flag in the meantime, and then the window must stay. The
            // panel is hidden and the flag cleared before the owner is called, so kapandi sees a
            // finished close and may call goster again.
            if (!kapaniyor_ || !panel) return;
            panel->hide();
            kapaniyor_ = false;
            if (kapandi) kapandi();
        });
    }
    solma_ = animation;
    // The animation deletes itself when it stops; solma_ is a QPointer and turns null then, which
    // is why it is tested before each stop.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void GirisPenceresi::fotoSec() {
    if (!panel_) return;
    // One picker at a time: a second request brings the open one forward. The dialog deletes
    // itself on closing, which empties the QPointer and lets the next request make a new one.
    if (secici_) {
        secici_->raise();
        secici_->activateWindow();
        return;
    }
    auto* secici = new QFileDialog(panel_);
    secici->setAttribute(Qt::WA_DeleteOnClose);
    secici->setWindowModality(Qt::WindowModal);
    // Qt wants this option set before the other dialog properties, so it stands ahead of the modes
    // and the filter.
    secici->setOption(QFileDialog::DontUseNativeDialog);
    secici->setAcceptMode(QFileDialog::AcceptOpen);
    secici->setFileMode(QFileDialog::ExistingFiles);
    secici->setNameFilter(resimFiltresi());
    // Where people keep their photos, not wherever the program happened to be started.
    secici->setDirectory(platform::picturesFolder());
    secici->setWindowTitle(
        L(QStringLiteral("1–3 fotoğraf yeter. Bütün gövdesi görünsün, ışık iyi olsun, tek başına olsun."),
          QStringLiteral("1–3 photos. Whole body, good light, just them.")));
    secici->setLabelText(QFileDialog::Accept, L(QStringLiteral("Ekle"), QStringLiteral("Add")));
    QPointer<GirisPenceresi> self(this);
    // Cancelling does not emit filesSelected, so the flow hears nothing then. The dialog sets no
    // limit on the count; the whole selection goes to fotoEkle.
    connect(secici, &QFileDialog::filesSelected, this, [self](const QStringList& dosyalar) {
        if (self && self->akis_) self->akis_->fotoEkle(dosyalar);
    });
    secici_ = secici;
    // open() returns at once, unlike exec(), so the result can only arrive through the connection
    // made above.
    secici->open();
}

// ---- Test hook ----

void GirisPenceresi::kancayiKur() {
    QPointer<GirisPenceresi> self(this);
    platform::DistributedNotifications::shared().observe(QStringLiteral("com.velu.orbit.giris"), this,
                                                         [self](const QString& komut) {
                                                             if (self) self->kanca(komut);
                                                         });
    platform::logLine(QStringLiteral("[giriş] deneme kancası açık"));
}

// Pure parsing with no side effects. Words are matched with their exact letter case and the
// argument is kept untrimmed: "ad:Ali" gives ad with "Ali". A word without an argument must match
// completely, so "geri " with a trailing blank ends as bilinmeyen.
GirisPenceresi::Komut GirisPenceresi::ayristir(const QString& komut) {
    using T = Komut::Tur;
    Komut k;
    struct Onek {
        const char* kelime;
        T tur;
    };
    static const Onek onekler[] = {{"foto:", T::foto}, {"tur:", T::tur}, {"ad:", T::ad}, {"dil:", T::dil}};
    for (const Onek& o : onekler) {
        const QLatin1String kelime(o.kelime);
        if (!komut.startsWith(kelime)) continue;
        k.tur = o.tur;
        k.metin = komut.mid(kelime.size());
        // Commas separate the paths and empty pieces vanish, so "foto:a.jpg,,b.jpg" gives two
        // files. A path that contains a comma itself cannot be passed this way.
        if (o.tur == T::foto) k.dosyalar = k.metin.split(QLatin1Char(','), Qt::SkipEmptyParts);
        return k;
    }
    if (komut == QLatin1String("muzik")) {
        k.tur = T::muzik;
        return k;
    }
    if (komut.startsWith(QLatin1String("tikla:"))) {
        k.tur = T::tikla;
        k.metin = komut.mid(6);
        std::vector<double> sayilar;
        for (const QString& parca : k.metin.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (const auto d = sayi(parca)) sayilar.push_back(*d);
        // Pieces that are not numbers were dropped above, so "10,x,20" still gives the point (10,
        // 20). "10,20,nan" counts three numbers and "10,nan" has one that is not finite; both
        // leave nokta empty, and the command then does nothing.
        if (sayilar.size() == 2 && std::isfinite(sayilar[0]) && std::isfinite(sayilar[1]))
            k.nokta = QPointF(sayilar[0], sayilar[1]);
        return k;
    }
    if (komut.startsWith(QLatin1String("goruntu:"))) {
        k.tur = T::goruntu;
        k.metin = komut.mid(8);
        return k;
    }
    static const std::pair<const char*, T> tamlar[] = {
        {"basla", T::basla},   {"sil", T::sil},         {"devam", T::devam},
        {"geri", T::geri},     {"yeniden", T::yeniden}, {"degistir", T::degistir},
        {"ertele", T::ertele}, {"kapat", T::kapat},     {"goster", T::goster}};
    for (const auto& [kelime, tur] : tamlar) {
        if (komut == QLatin1String(kelime)) {
            k.tur = tur;
            return k;
        }
    }
    k.metin = komut;
    return k;
}

// Carries out one command through the same objects the window uses. Commands for the flow are
// silently skipped once it is gone, while music, language, picture, show and close work without
// it.
void GirisPenceresi::kanca(const QString& komut) {
    using T = Komut::Tur;
    const Komut k = ayristir(komut);
    GirisAkisi* akis = akis_;
    switch (k.tur) {
    case T::foto:
        if (akis) akis->fotoEkle(k.dosyalar);
        break;
    case T::tur:
        if (akis) akis->turSec(k.metin);
        break;
    case T::ad:
        if (akis) {
            akis->setAd(k.metin);
            akis->adiKaydet(false);
        }
        break;
    case T::dil:
        durum_->dilSec(k.metin);
        break;
    case T::muzik:
        durum_->muzigiCevir();
        break;
    case T::tikla:
        // The point is passed on only when there is both a scene and a game in it; otherwise the
        // click is dropped.
        if (k.nokta && durum_->sahne && durum_->sahne->oyun()) durum_->sahne->oyun()->tikla(*k.nokta);
        break;
    case T::goruntu:
        goruntuKaydet(k.metin);
        break;
    case T::basla:
        if (akis) akis->fotografaGec();
        break;
    case T::sil:
        // Removes the most recent photo by its id. The emptiness check is needed because last()
        // must not be called on an empty list.
        if (akis && !akis->fotograflar().isEmpty()) akis->fotoSil(akis->fotograflar().last().id);
        break;
    case T::devam:
        if (akis) akis->fotograftanDevam();
        break;
    case T::geri:
        if (akis) akis->geri();
        break;
    case T::yeniden:
        if (akis) akis->uretimiSurdur();
        break;
    case T::degistir:
        if (akis) akis->fotograflariDegistir();
        break;
    case T::ertele:
        if (akis) akis->adiKaydet(true);
        break;
    case T::kapat:
        kapat();
        break;
    case T::goster:
        goster();
        break;
    case T::bilinmeyen:
        platform::logLine(QStringLiteral("[giriş] bilinmeyen deneme komutu: ") + komut);
        break;
    }
}

// Does nothing before the first show, as there is no card yet. A relative path is resolved against
// the current directory and an absolute one is kept.
void GirisPenceresi::goruntuKaydet(const QString& yol) {
    if (!hosting_) return;
    QImage resim = hosting_->renderImage(2);
    if (resim.isNull()) return;
    {
        // The few platform widgets of the card (the name field) over the layers.
        QPainter p(&resim);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                         QPainter::SmoothPixmapTransform);
        // The picture was rendered with factor 2, so the painter is scaled alike and widget
        // positions in points land on the right pixels. The enclosing block ends the painter
        // before the image is written.
        p.scale(2, 2);
        for (QObject* o : hosting_->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w->isWindow() || !w->isVisible()) continue;
            w->render(&p, w->pos(), QRegion(), QWidget::DrawChildren);
        }
    }
    const QString tamYol = QDir::current().absoluteFilePath(yol);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing picture untouched.
    QSaveFile dosya(tamYol);
    if (dosya.open(QIODevice::WriteOnly)) {
        QImageWriter yazici(&dosya, "png");
        if (yazici.write(resim))
            dosya.commit();
        else
            dosya.cancelWriting();
    }
    platform::logLine(QStringLiteral("[giriş] pencere görüntüsü kaydedildi: ") + tamYol);
}
