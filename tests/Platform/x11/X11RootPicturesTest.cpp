/*
 * Sets pictures on the X root window and checks the result as another client would see it. Kok
 * opens its own connection and follows the root property to the pixmap and its pixels, so the
 * checks rest on the server's state rather than on what the tested object reports. Pictures are
 * solid colours written to a temporary folder, which makes one pixel enough to tell them apart.
 * Both tests need a running X display and skip without one.
 */
#include "Platform/x11/X11RootPictures.h"

#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

// What the root's background pixmap shows at a point, read through a connection of the test's own.
struct Kok {
    xcb_connection_t* c = nullptr;
    xcb_screen_t* ekran = nullptr;
    Kok() {
        c = xcb_connect(nullptr, nullptr);
        // Stays null when the connection failed, which is what the tests look at before using any
        // other method here.
        if (!xcb_connection_has_error(c)) ekran = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    }
    ~Kok() { xcb_disconnect(c); }
    xcb_pixmap_t ozellik(const char* ad) const {
        // The 1 asks only for an existing atom, so a property name nobody has interned yields none
        // instead of being created.
        auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(ad)), ad), nullptr);
        const xcb_atom_t atom = a ? a->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(a);
        if (atom == XCB_ATOM_NONE) return XCB_NONE;
        auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, ekran->root, atom, XCB_ATOM_PIXMAP, 0, 1),
                                         nullptr);
        xcb_pixmap_t p = XCB_NONE;
        // The length is in bytes: one 32-bit pixmap id takes 4, and an absent property has 0 and
        // leaves XCB_NONE.
        if (r && xcb_get_property_value_length(r) >= 4) std::memcpy(&p, xcb_get_property_value(r), 4);
        std::free(r);
        return p;
    }
    bool var(xcb_pixmap_t p) const {
        auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, p), nullptr);
        std::free(g);
        return g != nullptr;
    }
    QRgb piksel(int x, int y) const {
        const xcb_pixmap_t p = ozellik("_XROOTPMAP_ID");
        auto* r = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, p, int16_t(x), int16_t(y), 1, 1, ~0u), nullptr);
        // A failed read gives 0, black, which no check here expects, so it cannot pass for red or
        // blue.
        QRgb v = 0;
        if (r && xcb_get_image_data_length(r) >= 4) std::memcpy(&v, xcb_get_image_data(r), 4);
        std::free(r);
        // Drops the top byte, so the value compares with plain 0xRRGGBB.
        return v & 0xffffff;
    }
};

QString resimYaz(const QTemporaryDir& dir, const QString& ad, QSize boy, QColor renk) {
    QImage r(boy, QImage::Format_RGB32);
    r.fill(renk);
    const QString yol = dir.filePath(ad);
    EXPECT_TRUE(r.save(yol));
    return yol;
}

} // namespace

TEST(X11RootPictures, SetsTheRootPixmapRemembersWhatItReplacedAndRestoresIt) {
    const Kok kok;
    if (!kok.ekran) GTEST_SKIP() << "no X display";
    QTemporaryDir dir;
    // The folder is only named here; the test does not create it.
    const auto resimler = platform::x11::rootWindowPictures(dir.filePath(QStringLiteral("hafiza")));
    const int w = kok.ekran->width_in_pixels, h = kok.ekran->height_in_pixels;

    QString hata;
    ASSERT_TRUE(resimler->setPicture(0, resimYaz(dir, "kirmizi.png", {64, 32}, Qt::red), true, &hata))
        << hata.toStdString();
    const xcb_pixmap_t ilk = kok.ozellik("_XROOTPMAP_ID");
    ASSERT_NE(ilk, xcb_pixmap_t(XCB_NONE));
    EXPECT_EQ(kok.ozellik("ESETROOT_PMAP_ID"), ilk);
    // Filling: a 2:1 picture covers the whole screen, corners included.
    for (auto [x, y] : {std::pair{0, 0}, {w / 2, h / 2}, {w - 1, h - 1}})
        EXPECT_EQ(kok.piksel(x, y), 0xff0000u) << x << "," << y;

    // What the screen shows now is remembered as a file, which restores the look after another picture.
    const std::optional<QString> eski = resimler->picture(0);
    ASSERT_TRUE(eski.has_value());
    EXPECT_EQ(QImage(*eski).pixel(w / 2, h / 2) & 0xffffff, 0xff0000u);
    ASSERT_TRUE(resimler->setPicture(0, resimYaz(dir, "mavi.png", {16, 16}, Qt::blue), false, &hata));
    EXPECT_EQ(kok.piksel(w / 2, h / 2), 0x0000ffu);
    // Asking for the geometry of a freed pixmap brings an error and no reply.
    EXPECT_FALSE(kok.var(ilk)) << "the replaced picture's pixmap is given up";
    ASSERT_TRUE(resimler->setPicture(0, *eski, false, &hata));
    EXPECT_EQ(kok.piksel(0, 0), 0xff0000u);
    EXPECT_EQ(kok.piksel(w - 1, h - 1), 0xff0000u);
}

TEST(X11RootPictures, RefusesWhatItCannotShow) {
    const Kok kok;
    if (!kok.ekran) GTEST_SKIP() << "no X display";
    QTemporaryDir dir;
    const auto resimler = platform::x11::rootWindowPictures(dir.path());
    QString hata;
    EXPECT_FALSE(resimler->setPicture(0, dir.filePath("yok.png"), true, &hata));
    EXPECT_TRUE(hata.startsWith(QStringLiteral("resim okunamadı: "))) << hata.toStdString();
    const QString resim = resimYaz(dir, "yesil.png", {8, 8}, Qt::green);
    // The picture itself is readable, so the refusal can only come from the screen number.
    EXPECT_FALSE(resimler->setPicture(99, resim, true, &hata));
    EXPECT_EQ(hata, QStringLiteral("bu ekran yok"));
    EXPECT_FALSE(resimler->picture(99).has_value());
}
