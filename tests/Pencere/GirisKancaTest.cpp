/*
 * Drives the onboarding window by its text commands and checks what reaches the flow, the window
 * state, the log and the disk. The first test needs no window: ayristir turns a string into a
 * Komut. The others use a fixture that builds a GirisAkisi, hands its raw pointer to a
 * GirisPenceresi and starts the flow; kanca then runs commands, and the assertions read back akis,
 * durum(), panel() and the captured output. Fades, photo reading and the file dialog finish later,
 * so those checks wait with bekle or waitMs.
 */
#include "Akis/GirisAkisi.h"
#include "Pencere/GirisGorunumu.h"
#include "Pencere/GirisPencereDurumu.h"
#include "Pencere/GirisPenceresi.h"
#include "Platform/desktop/DesktopConventions.h"
#include "Platform/system/UserDefaults.h"
#include "Platform/windows/Screens.h"
#include "Temel/Dil.h"
#include "support/Bekle.h"
#include "support/CiktiYakala.h"
#include "support/FotoUretici.h"
#include "support/HeifFixture.h"
#include "support/QtApp.h"
#include "support/VeriKlasoru.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QListView>
#include <QPushButton>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using Komut = GirisPenceresi::Komut;
using T = Komut::Tur;

TEST(GirisKancaAyristir, CommandTable) {
    struct Durum {
        QString komut;
        T tur;
        // What follows the colon, spaces kept. It is the whole string for an unknown command and
        // empty for the words that take no argument.
        QString metin;
        // Filled for foto alone: the text cut at commas, empty pieces dropped and nothing trimmed,
        // so "/x y.jpg, /z.jpg" keeps the space in front of its second path.
        QStringList dosyalar;
        // Set for tikla when exactly two numbers remain after the pieces that are not numbers are
        // dropped: "abc,1,2" gives (1, 2), while "1,2,3" has one too many. In "120.5, 80" the
        // space makes the second piece no number, so only one is left.
        std::optional<QPointF> nokta;
    };
    // Words match in full and by case: "Muzik", "muzik " and "goster:1" are unknown. So is
    // "fotograf:/a.jpg", because the word looked for is "foto:" with its colon.
    const std::vector<Durum> durumlar = {
        {QStringLiteral("foto:/a.jpg,,/b.png"),
         T::foto,
         QStringLiteral("/a.jpg,,/b.png"),
         {QStringLiteral("/a.jpg"), QStringLiteral("/b.png")},
         std::nullopt},
        {QStringLiteral("foto:"), T::foto, QString(), {}, std::nullopt},
        {QStringLiteral("foto:/x y.jpg, /z.jpg"),
         T::foto,
         QStringLiteral("/x y.jpg, /z.jpg"),
         {QStringLiteral("/x y.jpg"), QStringLiteral(" /z.jpg")},
         std::nullopt},
        // The first matching word wins.
        {QStringLiteral("foto:tur:dog"),
         T::foto,
         QStringLiteral("tur:dog"),
         {QStringLiteral("tur:dog")},
         std::nullopt},
        {QStringLiteral("tur:dog"), T::tur, QStringLiteral("dog"), {}, std::nullopt},
        {QStringLiteral("ad: Minnoş "), T::ad, QStringLiteral(" Minnoş "), {}, std::nullopt},
        {QStringLiteral("ad:"), T::ad, QString(), {}, std::nullopt},
        {QStringLiteral("dil:xx"), T::dil, QStringLiteral("xx"), {}, std::nullopt},
        {QStringLiteral("muzik"), T::muzik, QString(), {}, std::nullopt},
        {QStringLiteral("Muzik"), T::bilinmeyen, QStringLiteral("Muzik"), {}, std::nullopt},
        {QStringLiteral("muzik "), T::bilinmeyen, QStringLiteral("muzik "), {}, std::nullopt},
        {QStringLiteral("tikla:120.5,80"), T::tikla, QStringLiteral("120.5,80"), {}, QPointF(120.5, 80)},
        {QStringLiteral("tikla:120.5, 80"), T::tikla, QStringLiteral("120.5, 80"), {}, std::nullopt},
        {QStringLiteral("tikla:1,,2"), T::tikla, QStringLiteral("1,,2"), {}, QPointF(1, 2)},
        {QStringLiteral("tikla:abc,1,2"), T::tikla, QStringLiteral("abc,1,2"), {}, QPointF(1, 2)},
        {QStringLiteral("tikla:1,2,3"), T::tikla, QStringLiteral("1,2,3"), {}, std::nullopt},
        {QStringLiteral("tikla:5"), T::tikla, QStringLiteral("5"), {}, std::nullopt},
        {QStringLiteral("tikla:-3e1,+4"), T::tikla, QStringLiteral("-3e1,+4"), {}, QPointF(-30, 4)},
        // Not finite: never a point in the game.
        {QStringLiteral("tikla:nan,1"), T::tikla, QStringLiteral("nan,1"), {}, std::nullopt},
        {QStringLiteral("tikla:inf,1"), T::tikla, QStringLiteral("inf,1"), {}, std::nullopt},
        {QStringLiteral("tikla:1e400,1"), T::tikla, QStringLiteral("1e400,1"), {}, std::nullopt},
        // ... but they still read as numbers: three of them are not two.
        {QStringLiteral("tikla:inf,1,2"), T::tikla, QStringLiteral("inf,1,2"), {}, std::nullopt},
        {QStringLiteral("tikla:1,nan,2"), T::tikla, QStringLiteral("1,nan,2"), {}, std::nullopt},
        {QStringLiteral("goruntu:/tmp/a.png"), T::goruntu, QStringLiteral("/tmp/a.png"), {}, std::nullopt},
        {QStringLiteral("basla"), T::basla, QString(), {}, std::nullopt},
        {QStringLiteral("sil"), T::sil, QString(), {}, std::nullopt},
        {QStringLiteral("devam"), T::devam, QString(), {}, std::nullopt},
        {QStringLiteral("geri"), T::geri, QString(), {}, std::nullopt},
        {QStringLiteral("yeniden"), T::yeniden, QString(), {}, std::nullopt},
        {QStringLiteral("degistir"), T::degistir, QString(), {}, std::nullopt},
        {QStringLiteral("ertele"), T::ertele, QString(), {}, std::nullopt},
        {QStringLiteral("kapat"), T::kapat, QString(), {}, std::nullopt},
        {QStringLiteral("goster"), T::goster, QString(), {}, std::nullopt},
        {QStringLiteral("goster:1"), T::bilinmeyen, QStringLiteral("goster:1"), {}, std::nullopt},
        {QStringLiteral("fotograf:/a.jpg"),
         T::bilinmeyen,
         QStringLiteral("fotograf:/a.jpg"),
         {},
         std::nullopt},
        {QString(), T::bilinmeyen, QString(), {}, std::nullopt},
    };
    for (const Durum& d : durumlar) {
        const Komut k = GirisPenceresi::ayristir(d.komut);
        // Added to each check as its message, since a failure would otherwise not tell which row
        // it came from. EXPECT lets the remaining rows run.
        const std::string ad = d.komut.toStdString();
        EXPECT_EQ(k.tur, d.tur) << ad;
        EXPECT_EQ(k.metin, d.metin) << ad;
        EXPECT_EQ(k.dosyalar, d.dosyalar) << ad;
        EXPECT_EQ(k.nokta, d.nokta) << ad;
    }
}

// Gives each test its own flow and window, at the first step and not yet shown.
class GirisKancaTest : public ::testing::Test {
protected:
    // The order matters: settings, data folder, environment and language are prepared before the
    // flow and the window are built, so nothing these read while being constructed is left over
    // from an earlier test.
    void SetUp() override {
        testsupport::ensureQtApp();
        testsupport::ayarDosyasiHazirla();
        veri = testsupport::veriKlasoruHazirla();
        ::setenv("VELU_GIRIS_TEST", "sessiz", 1);
        Dil::sifirla();
        // With no stored switch the music starts on, which the muzik check before the first show
        // relies on.
        platform::userDefaults().remove(QStringLiteral("girisMuzigi"));
        akis = std::make_unique<GirisAkisi>();
        pencere = std::make_unique<GirisPenceresi>(akis.get());
        // Tests read this counter to tell one finished close from two, and a cancelled close from
        // a finished one.
        pencere->kapandi = [this] { ++kapandi; };
        akis->basla();
    }
    // The window was given a raw pointer to the flow, so it is destroyed first. Both go before the
    // environment and the language are reset, not after, as they would if left to the fixture's
    // destructor.
    void TearDown() override {
        pencere.reset();
        akis.reset();
        ::unsetenv("VELU_GIRIS_TEST");
        Dil::sifirla();
    }

    QString veri;
    std::unique_ptr<GirisAkisi> akis;
    std::unique_ptr<GirisPenceresi> pencere;
    int kapandi = 0;
};

// Before goster there is no panel, so a snapshot, a close or a click has nothing to work on and
// must leave no file, log line or callback behind.
TEST_F(GirisKancaTest, CommandsBeforeTheWindowIsShown) {
    testsupport::CiktiYakala cikti;
    const QString yol = QDir(veri).filePath(QStringLiteral("once.png"));
    pencere->kanca(QStringLiteral("goruntu:") + yol);
    pencere->kanca(QStringLiteral("kapat"));
    pencere->kanca(QStringLiteral("tikla:120.5,80"));
    // There is no photo to remove and the flow is still at karsilama; neither command may move it
    // on.
    pencere->kanca(QStringLiteral("sil"));
    pencere->kanca(QStringLiteral("devam"));
    // A close or a snapshot started by mistake could finish later, so some time passes before the
    // test asserts that nothing happened.
    testsupport::waitMs(50);
    EXPECT_FALSE(QFileInfo::exists(yol));
    EXPECT_EQ(kapandi, 0);
    EXPECT_EQ(akis->adim(), GirisAkisi::Adim::karsilama);
    EXPECT_EQ(pencere->panel(), nullptr);
    EXPECT_FALSE(pencere->cerceve());
    // Looks for one word of each line instead of the full text, so a snapshot or a close is caught
    // whatever path or step it was logged with.
    for (const QString& satir : cikti.satirlar()) {
        EXPECT_FALSE(satir.contains(QStringLiteral("görüntüsü"))) << satir.toStdString();
        EXPECT_FALSE(satir.contains(QStringLiteral("kapatıldı"))) << satir.toStdString();
    }

    pencere->kanca(QStringLiteral("Muzik"));
    pencere->kanca(QString());
    EXPECT_EQ(cikti.say(QStringLiteral("[giriş] bilinmeyen deneme komutu: Muzik")), 1);
    // The empty command is logged with nothing after the colon. This text is also the start of the
    // line checked above, so a count of 1 holds only because say compares whole lines.
    EXPECT_EQ(cikti.say(QStringLiteral("[giriş] bilinmeyen deneme komutu: ")), 1);
    EXPECT_TRUE(pencere->durum()->muzikAcik());
    pencere->kanca(QStringLiteral("muzik"));
    EXPECT_FALSE(pencere->durum()->muzikAcik());

    // A language outside the five: the window state shows it, the texts stay English.
    pencere->kanca(QStringLiteral("dil:xx"));
    EXPECT_EQ(pencere->durum()->dil(), QStringLiteral("xx"));
    EXPECT_EQ(Dil::kod(), QStringLiteral("en"));
    EXPECT_EQ(cikti.say(QStringLiteral("[giriş] dil: xx")), 1);
}

// No goster comes first: these commands reach the flow whether or not the window is on screen.
TEST_F(GirisKancaTest, FlowCommands) {
    pencere->kanca(QStringLiteral("basla"));
    EXPECT_EQ(akis->adim(), GirisAkisi::Adim::fotograf);
    // An unknown kind is ignored and the current one, cat, stays.
    pencere->kanca(QStringLiteral("tur:fish"));
    EXPECT_EQ(akis->tur(), QStringLiteral("cat"));
    pencere->kanca(QStringLiteral("tur:dog"));
    EXPECT_EQ(akis->tur(), QStringLiteral("dog"));

    // Two photos with an empty piece between them, added in the command's order.
    const QString yatay = QDir(veri).filePath(QStringLiteral("yatay.jpg"));
    const QString dikey = QDir(veri).filePath(QStringLiteral("dikey.jpg"));
    ASSERT_TRUE(testsupport::dosyaYaz(yatay, testsupport::jpegBaytlari(testsupport::dortluResim(400, 300))));
    ASSERT_TRUE(testsupport::dosyaYaz(dikey, testsupport::jpegBaytlari(testsupport::dortluResim(300, 400))));
    pencere->kanca(QStringLiteral("foto:") + yatay + QStringLiteral(",,") + dikey);
    // The photos arrive some time after the command returns, so their order is checked only once
    // both are there.
    ASSERT_TRUE(testsupport::bekle([&] { return akis->fotograflar().size() == 2; }));
    // The shape tells the two apart: 400×300 stays wider than high and 300×400 higher than wide,
    // so a swapped order fails both lines.
    EXPECT_GT(akis->fotograflar()[0].kucuk.width(), akis->fotograflar()[0].kucuk.height());
    EXPECT_LT(akis->fotograflar()[1].kucuk.width(), akis->fotograflar()[1].kucuk.height());
    // "sil" removes the last one.
    pencere->kanca(QStringLiteral("sil"));
    ASSERT_EQ(akis->fotograflar().size(), 1);
    // The wide picture is the one left, so it was the tall one, added last, that went.
    EXPECT_GT(akis->fotograflar()[0].kucuk.width(), akis->fotograflar()[0].kucuk.height());

    // Steps back from fotograf to karsilama. The names below are therefore given at the first
    // step: ad finishes the onboarding without walking through the steps between.
    pencere->kanca(QStringLiteral("geri"));
    EXPECT_EQ(akis->adim(), GirisAkisi::Adim::karsilama);

    // An empty name is not saved; a name finishes the onboarding.
    pencere->kanca(QStringLiteral("ad:"));
    EXPECT_FALSE(akis->tamamlandi());
    pencere->kanca(QStringLiteral("ad:Minnoş"));
    EXPECT_TRUE(akis->tamamlandi());
    EXPECT_EQ(akis->durum().ad, std::optional<QString>(QStringLiteral("Minnoş")));
}

// Follows one panel through show, snapshot, close and a second show. The parts build on each
// other, so their order cannot be changed freely.
TEST_F(GirisKancaTest, ShowSnapshotAndClose) {
    testsupport::CiktiYakala cikti;
    pencere->kanca(QStringLiteral("goster"));
    ASSERT_NE(pencere->panel(), nullptr);
    EXPECT_TRUE(pencere->panel()->isVisible());
    ASSERT_NE(pencere->hosting(), nullptr);

    // Placement: centred, 46 % of the free height below the window.
    const auto ekran = platform::mainScreen();
    ASSERT_TRUE(ekran);
    const QRectF v = ekran->visibleFrame;
    // Half the card's width is 360. On a free area of 1920×1080 at (0, 0) this gives x = 960 − 360
    // = 600 and y = 600 × 0.46 = 276, a little above the true middle at 300. Both are rounded, so
    // the logged numbers and the frame agree exactly.
    const double x = std::round(v.center().x() - 360), y = std::round(v.top() + (v.height() - 480) * 0.46);
    const QString acildi = QString::asprintf("[giriş] pencere açıldı · 720×480 · (%.0f, %.0f)", x, y);
    EXPECT_EQ(cikti.say(acildi), 1);
    ASSERT_TRUE(pencere->cerceve());
    EXPECT_EQ(*pencere->cerceve(), QRectF(x, y, 720, 480));
    // A second show while shown: no new line.
    pencere->kanca(QStringLiteral("goster"));
    EXPECT_EQ(cikti.say(acildi), 1);

    const QString yol = QDir(veri).filePath(QStringLiteral("pencere.png"));
    pencere->kanca(QStringLiteral("goruntu:") + yol);
    EXPECT_EQ(cikti.say(QStringLiteral("[giriş] pencere görüntüsü kaydedildi: ") + yol), 1);
    const QImage resim(yol);
    ASSERT_FALSE(resim.isNull());
    // Two pixels for each point: the 720×480 card becomes 1440×960, and pixel (720, 480) below is
    // its centre.
    EXPECT_EQ(resim.size(), QSize(1440, 960));
    EXPECT_EQ(resim.pixelColor(1, 1).alpha(), 0);       // outside the rounded corner
    EXPECT_EQ(resim.pixelColor(720, 480).alpha(), 255); // the card
    // A folder that does not exist: nothing written, the line still logged.
    const QString yok = QDir(veri).filePath(QStringLiteral("yok/pencere.png"));
    pencere->kanca(QStringLiteral("goruntu:") + yok);
    EXPECT_EQ(cikti.say(QStringLiteral("[giriş] pencere görüntüsü kaydedildi: ") + yok), 1);
    EXPECT_FALSE(QFileInfo::exists(yok));

    // Two quick closes: one fade, one callback; no frame while fading.
    pencere->kanca(QStringLiteral("kapat"));
    pencere->kanca(QStringLiteral("kapat"));
    EXPECT_FALSE(pencere->cerceve());
    ASSERT_TRUE(testsupport::bekle([&] { return kapandi > 0; }));
    // The wait above ends with the first callback. Staying longer gives a second one, caused by
    // the second kapat, time to show up.
    testsupport::waitMs(300);
    EXPECT_EQ(kapandi, 1);
    // The panel is hidden, not destroyed; the next show brings the same widget back.
    EXPECT_FALSE(pencere->panel()->isVisible());
    EXPECT_EQ(cikti.say(QStringLiteral("[giriş] pencere kapatıldı · adım: karsilama")), 1);
    // Closing a window that is already hidden does nothing, so the counter stays at 1.
    pencere->kanca(QStringLiteral("kapat"));
    testsupport::waitMs(300);
    EXPECT_EQ(kapandi, 1);

    // Shown again: same panel, placed and logged again.
    QWidget* panel = pencere->panel();
    pencere->kanca(QStringLiteral("goster"));
    EXPECT_EQ(pencere->panel(), panel);
    EXPECT_EQ(cikti.say(acildi), 2);
    EXPECT_TRUE(pencere->cerceve());
}

// A goster that comes while the fade-out runs must take over from it: the opacity returns to 1,
// and the end of the old fade may neither hide the panel nor call kapandi.
TEST_F(GirisKancaTest, ShowDuringTheFadeOutKeepsTheWindow) {
    pencere->goster();
    // Gives the opening time to end, so that the close starts from a settled window.
    testsupport::waitMs(300);
    pencere->kapat();
    pencere->goster();
    EXPECT_TRUE(testsupport::bekle([&] { return pencere->panel()->windowOpacity() == 1.0; }));
    testsupport::waitMs(300); // past the end of the fade-out it replaced
    EXPECT_EQ(kapandi, 0);
    EXPECT_TRUE(pencere->panel()->isVisible());
    EXPECT_TRUE(pencere->cerceve());
}

TEST_F(GirisKancaTest, PhotoPickerOpensOnlyOnTheWindow) {
    // With no panel to belong to, the request is dropped and no dialog is made.
    pencere->fotoSec();
    EXPECT_EQ(pencere->fotoSecici(), nullptr);
    pencere->goster();
    // Asks through the window state this time, which passes the request on to the window.
    pencere->durum()->fotoSec();
    QWidget* secici = pencere->fotoSecici();
    ASSERT_NE(secici, nullptr);
    EXPECT_EQ(secici->parentWidget(), pencere->panel());
    // Window modality blocks input to the panel the dialog belongs to, not to the whole
    // application.
    EXPECT_EQ(secici->windowModality(), Qt::WindowModal);
    EXPECT_EQ(secici->windowTitle(), QStringLiteral("1–3 photos. Whole body, good light, just them."));
    // A second request while it is open does not stack another one.
    pencere->fotoSec();
    EXPECT_EQ(pencere->fotoSecici(), secici);

    // Choosing a picture hands it to the flow.
    const QString foto = QDir(veri).filePath(QStringLiteral("secilen.jpg"));
    ASSERT_TRUE(testsupport::dosyaYaz(foto, testsupport::jpegBaytlari(testsupport::dortluResim(400, 300))));
    auto* dialog = qobject_cast<QFileDialog*>(secici);
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(veri);
    dialog->selectFile(foto);
    // QFileDialog makes accept protected, so it is invoked by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(testsupport::bekle([&] { return akis->fotograflar().size() == 1; }));
    // The dialog may outlast the arrival of the photo, so its end is waited for too. The result is
    // not needed here, as the next line makes the check.
    testsupport::bekle([&] { return pencere->fotoSecici() == nullptr; }, 2000);
    EXPECT_EQ(pencere->fotoSecici(), nullptr);
}

// Points the user's pictures folder (user-dirs.dirs) at `klasor` while it lives.
class ResimKlasoru {
public:
    explicit ResimKlasoru(const QString& klasor) {
        // Writing a file does not create the folders above it.
        QDir().mkpath(platform::configHome());
        // EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(
            testsupport::dosyaYaz(yol_, QStringLiteral("XDG_PICTURES_DIR=\"%1\"\n").arg(klasor).toUtf8()));
    }
    // Each instance uses the same file, so one must be gone before the next is made; otherwise
    // this would remove the newer one's setting.
    ~ResimKlasoru() { QFile::remove(yol_); }

private:
    const QString yol_ = platform::configHome() + QStringLiteral("/user-dirs.dirs");
};

// The names the picker shows usable (listed and enabled) in its folder, once its listing has arrived.
QStringList gorunenler(QFileDialog* dialog, const QStringList& beklenen) {
    // The object name Qt gives the list in the dialog it draws itself. If there is no such child,
    // the answer is an empty list.
    auto* liste = dialog->findChild<QListView*>(QStringLiteral("listView"));
    if (!liste) return {};
    QStringList adlar;
    testsupport::bekle(
        [&] {
            // Rebuilt on each try, because rows can still arrive between two tries.
            adlar.clear();
            const QAbstractItemModel* model = liste->model();
            for (int i = 0; i < model->rowCount(liste->rootIndex()); ++i) {
                const QModelIndex satir = model->index(i, 0, liste->rootIndex());
                if (model->flags(satir) & Qt::ItemIsEnabled) adlar << satir.data().toString();
            }
            // Makes the comparison independent of the listing order. `beklenen` must be sorted the
            // same way, capitals first: "IMG_0001.HEIC" before "kedi.jpg".
            adlar.sort();
            return adlar == beklenen;
        },
        5000);
    // After a timeout this is the last list seen, so a failed comparison prints what the picker
    // really showed.
    return adlar;
}

TEST_F(GirisKancaTest, PhotoPickerOpensInThePicturesFolderAndOffersPhonePhotos) {
    const QString resimler = QDir(veri).filePath(QStringLiteral("Resimler"));
    ASSERT_TRUE(QDir().mkpath(resimler));
    const QString heic = QDir(resimler).filePath(QStringLiteral("IMG_0001.HEIC"));
    if (!testsupport::writeHeic(testsupport::dortluResim(400, 300), heic)) GTEST_SKIP() << "no HEVC encoder";
    ASSERT_TRUE(testsupport::dosyaYaz(QDir(resimler).filePath(QStringLiteral("kedi.jpg")),
                                      testsupport::jpegBaytlari(testsupport::dortluResim(400, 300))));
    // Not a picture: it must be missing from the names expected below.
    ASSERT_TRUE(testsupport::dosyaYaz(QDir(resimler).filePath(QStringLiteral("notlar.txt")), "not"));

    {
        // No pictures folder where the user's settings say: the home folder.
        ResimKlasoru yok(QDir(veri).filePath(QStringLiteral("yok")));
        pencere->goster();
        pencere->fotoSec();
        auto* dialog = qobject_cast<QFileDialog*>(pencere->fotoSecici());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->directory().absolutePath(), QDir::homePath());
        dialog->reject();
        // An open picker is reused and not replaced, so the next request would get this one, still
        // in the home folder, if it had not gone.
        ASSERT_TRUE(testsupport::bekle([&] { return pencere->fotoSecici() == nullptr; }));
    }

    // The window is the same as before, so this also shows that the setting is read at each
    // opening and not kept from the first.
    ResimKlasoru ayar(resimler);
    pencere->fotoSec();
    auto* dialog = qobject_cast<QFileDialog*>(pencere->fotoSecici());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(), resimler);
    ASSERT_EQ(dialog->nameFilters().size(), 1);
    // The endings themselves are not fixed here; the listing checked next shows what the filter
    // lets through.
    EXPECT_TRUE(dialog->nameFilters()[0].startsWith(QStringLiteral("Photos (*.")))
        << dialog->nameFilters()[0].toStdString();
    EXPECT_EQ(gorunenler(dialog, {QStringLiteral("IMG_0001.HEIC"), QStringLiteral("kedi.jpg")}),
              (QStringList{QStringLiteral("IMG_0001.HEIC"), QStringLiteral("kedi.jpg")}));

    // The phone photo can be added: chosen in the list, the Add button takes it and the flow reads it.
    auto* liste = dialog->findChild<QListView*>(QStringLiteral("listView"));
    const QAbstractItemModel* model = liste->model();
    for (int i = 0; i < model->rowCount(liste->rootIndex()); ++i) {
        const QModelIndex satir = model->index(i, 0, liste->rootIndex());
        // Goes through the list's own selection, as a click does, so that the dialog itself has to
        // work out the file. selectFile would bypass that.
        if (satir.data().toString() == QStringLiteral("IMG_0001.HEIC"))
            liste->selectionModel()->setCurrentIndex(satir, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
    }
    EXPECT_EQ(dialog->selectedFiles(), QStringList{heic});
    auto* dugmeler = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(dugmeler, nullptr);
    ASSERT_NE(dugmeler->button(QDialogButtonBox::Open), nullptr);
    // accept is invoked directly below and does not pass through the button, so the button's state
    // needs a check of its own.
    EXPECT_TRUE(dugmeler->button(QDialogButtonBox::Open)->isEnabled());
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(testsupport::bekle([&] { return akis->fotograflar().size() == 1; }));
}

} // namespace
