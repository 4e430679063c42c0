/*
 * Saves the picture shown on one screen of the X root window as a PNG, and puts a new picture on
 * one screen while the others keep theirs. Each call opens its own server connection, checks the
 * pixel format and finds the screen by index before it touches pixels. Setting a picture composes
 * a canvas of the whole root, uploads it to a new pixmap, and then makes that the background and
 * publishes it in two root properties. Those properties are also where the next call finds the
 * current picture.
 */
#include "Platform/x11/X11RootPictures.h"

#include "Platform/system/DataFolder.h"
#include "Platform/x11/X11Display.h"
#include "Platform/x11/XcbReply.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>
#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace platform::x11 {
namespace {

// One connection of its own: a new root pixmap must outlive the program (the connection is closed with its
// resources kept), which the application's own connection must never do.
class Baglanti {
public:
    Baglanti() {
        // xcb_connect returns an object even when it fails, so the destructor can disconnect in
        // either case. On failure ekran_ stays null.
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) return;
        ekran_ = defaultScreen(c_);
    }
    ~Baglanti() { xcb_disconnect(c_); }
    // A copy would disconnect the same connection twice.
    Baglanti(const Baglanti&) = delete;
    Baglanti& operator=(const Baglanti&) = delete;

    // Must be true before ekran(), kokBoyu() or anything built on them is used, since they
    // dereference ekran_ without a check.
    bool hazir() const { return ekran_ != nullptr && !xcb_connection_has_error(c_); }
    xcb_connection_t* c() const { return c_; }
    const xcb_screen_t& ekran() const { return *ekran_; }
    QSize kokBoyu() const { return {ekran_->width_in_pixels, ekran_->height_in_pixels}; }

    xcb_atom_t atom(const char* ad) const {
        const auto r = take<xcb_intern_atom_reply_t>(c_, xcb_intern_atom_reply,
                                                     xcb_intern_atom(c_, 0, uint16_t(std::strlen(ad)), ad));
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The pixmap a root property names; none when unset.
    xcb_pixmap_t pixmapOzelligi(xcb_atom_t ozellik) const {
        if (ozellik == XCB_ATOM_NONE) return XCB_NONE;
        const auto r = take<xcb_get_property_reply_t>(
            c_, xcb_get_property_reply,
            xcb_get_property(c_, 0, ekran_->root, ozellik, XCB_ATOM_PIXMAP, 0, 1));
        // An unset property has format 0 and no value, so it ends here as well.
        if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return XCB_NONE;
        xcb_pixmap_t p = XCB_NONE;
        std::memcpy(&p, xcb_get_property_value(r.get()), sizeof p);
        return p;
    }

    // The root's current background pixmap when it exists and covers the root.
    xcb_pixmap_t kokPixmapi() const {
        const xcb_pixmap_t p = pixmapOzelligi(atom("_XROOTPMAP_ID"));
        if (p == XCB_NONE) return XCB_NONE;
        // The property may name a pixmap that is already gone; the server then answers with an
        // error and there is no geometry. One smaller than the root or of another depth is refused
        // too, because oku() reads up to the root's full size and takes 4 bytes per pixel.
        const auto g = take<xcb_get_geometry_reply_t>(c_, xcb_get_geometry_reply, xcb_get_geometry(c_, p));
        if (!g || g->width < kokBoyu().width() || g->height < kokBoyu().height() ||
            g->depth != ekran_->root_depth)
            return XCB_NONE;
        return p;
    }

    // Whether pixels of the root's depth are 32-bit words laid out as QImage::Format_RGB32.
    bool bicimUygun() const {
        // oku() and kur() copy rows as raw bytes, so this has to hold before either runs. Depth 24
        // alone does not settle it: a server may pack such pixels into 3 bytes, hence the look at
        // bits_per_pixel. The masks then confirm red, green and blue sit where RGB32 has them.
        const xcb_setup_t* s = xcb_get_setup(c_);
        if (s->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
        if (ekran_->root_depth != 24 && ekran_->root_depth != 32) return false;
        bool bpp32 = false;
        for (auto it = xcb_setup_pixmap_formats_iterator(s); it.rem; xcb_format_next(&it))
            if (it.data->depth == ekran_->root_depth) bpp32 = it.data->bits_per_pixel == 32;
        if (!bpp32) return false;
        for (auto d = xcb_screen_allowed_depths_iterator(ekran_); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == ekran_->root_visual)
                    return v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 &&
                           v.data->blue_mask == 0xff;
        // The root's visual was not among those listed, so its colour layout is unknown.
        return false;
    }

    // The screens in root pixels: RandR monitors, the primary first, else the whole root.
    std::vector<QRect> ekranlar() const {
        std::vector<QRect> birincil, digerleri;
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_randr_id);
        if (ext && ext->present) {
            // The last argument asks for active monitors only.
            const auto r = take<xcb_randr_get_monitors_reply_t>(c_, xcb_randr_get_monitors_reply,
                                                                xcb_randr_get_monitors(c_, ekran_->root, 1));
            if (r)
                for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem;
                     xcb_randr_monitor_info_next(&it)) {
                    const QRect alan(it.data->x, it.data->y, it.data->width, it.data->height);
                    (it.data->primary ? birincil : digerleri).push_back(alan);
                }
        }
        // The position in this list is the screen index that picture() and setPicture() take, so
        // index 0 is the primary monitor when one is marked. The list is never empty.
        birincil.insert(birincil.end(), digerleri.begin(), digerleri.end());
        if (birincil.empty()) birincil.emplace_back(QPoint(0, 0), kokBoyu());
        return birincil;
    }

    // The pixels of `alan` of a drawable (clipped to the root), as an opaque image.
    QImage oku(xcb_drawable_t d, QRect alan) const {
        // A request reaching outside the drawable is an error in X; kokPixmapi() has made sure the
        // pixmap is at least as large as the root.
        alan &= QRect(QPoint(0, 0), kokBoyu());
        QImage resim(alan.size(), QImage::Format_RGB32);
        if (alan.isEmpty() || resim.isNull()) return {};
        // Row strips keep each reply well below the server's request limits.
        const int satirBasina = std::max(1, (4 << 20) / (alan.width() * 4));
        // For a width of 1920 a row is 7680 bytes, so a strip holds 4194304 / 7680 = 546 rows;
        // 1080 rows then take two requests, of 546 and 534 rows.
        for (int y = 0; y < alan.height(); y += satirBasina) {
            const int h = std::min(satirBasina, alan.height() - y);
            const auto r = take<xcb_get_image_reply_t>(
                c_, xcb_get_image_reply,
                xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, d, int16_t(alan.x()), int16_t(alan.y() + y),
                              uint16_t(alan.width()), uint16_t(h), ~0u));
            // One missing or short strip discards the whole image, so callers get either a
            // complete picture or a null one.
            if (!r || xcb_get_image_data_length(r.get()) < alan.width() * h * 4) return {};
            const uint8_t* veri = xcb_get_image_data(r.get());
            // Rows in the reply follow each other at exactly width * 4 bytes.
            for (int k = 0; k < h; ++k)
                std::memcpy(resim.scanLine(y + k), veri + std::size_t(k) * alan.width() * 4,
                            std::size_t(alan.width()) * 4);
        }
        // Depth 24 leaves the padding byte undefined; the picture is opaque.
        for (int y = 0; y < resim.height(); ++y) {
            auto* p = reinterpret_cast<QRgb*>(resim.scanLine(y));
            for (int x = 0; x < resim.width(); ++x)
                p[x] |= 0xff000000u;
        }
        return resim;
    }

private:
    xcb_connection_t* c_ = nullptr;
    const xcb_screen_t* ekran_ = nullptr;
};

// Returning false lets a caller report and leave in one statement; a null target drops the
// message.
bool hata(QString* hedef, const QString& metin) {
    if (hedef) *hedef = metin;
    return false;
}

// Keeps nothing of the desktop between calls: screens, pixmap and atoms are asked for anew each
// time, so an index refers to the monitors as they are during that call.
class RootPictures final : public DesktopPictures {
public:
    explicit RootPictures(QString folder) : folder_(std::move(folder)) {}

    std::optional<QString> picture(int index) override {
        const Baglanti b;
        if (!b.hazir() || !b.bicimUygun()) return std::nullopt;
        const std::vector<QRect> ekranlar = b.ekranlar();
        if (index < 0 || index >= int(ekranlar.size())) return std::nullopt;
        // A monitor may reach past the root. Cutting it here keeps the black image below the same
        // size as one read by oku().
        const QRect alan = ekranlar[size_t(index)] & QRect(QPoint(0, 0), b.kokBoyu());
        if (alan.isEmpty()) return std::nullopt;
        const xcb_pixmap_t kok = b.kokPixmapi();
        QImage resim;
        // No pixmap leads to a black picture, but a pixmap that fails to read leaves the image
        // null and ends the call without a file.
        if (kok != XCB_NONE) {
            resim = b.oku(kok, alan);
        } else {
            // A root without a picture shows its plain background, which cannot be read back: black.
            resim = QImage(alan.size(), QImage::Format_RGB32);
            resim.fill(Qt::black);
        }
        if (resim.isNull()) return std::nullopt;
        QByteArray png;
        QBuffer tampon(&png);
        if (!tampon.open(QIODevice::WriteOnly) || !resim.save(&tampon, "PNG")) return std::nullopt;
        if (!QDir().mkpath(folder_)) return std::nullopt;
        // The name depends on the index alone, so a later call for the same screen replaces the
        // earlier file.
        const QString yol = QDir(folder_).filePath(QStringLiteral("eski-masaustu-%1.png").arg(index));
        if (!writeFileAtomically(yol, png)) return std::nullopt;
        return yol;
    }

    bool setPicture(int index, const QString& path, bool fill, QString* error) override {
        // The file is decoded before the server is contacted, so an unreadable one changes nothing
        // on the desktop. The automatic transform applies the orientation stored in the image.
        QImageReader okuyucu(path);
        okuyucu.setAutoTransform(true);
        const QImage resim = okuyucu.read();
        if (resim.isNull()) return hata(error, QStringLiteral("resim okunamadı: ") + path);

        const Baglanti b;
        if (!b.hazir()) return hata(error, QStringLiteral("X sunucusuna bağlanılamadı"));
        if (!b.bicimUygun()) return hata(error, QStringLiteral("masaüstünün renk biçimi desteklenmiyor"));
        const std::vector<QRect> ekranlar = b.ekranlar();
        if (index < 0 || index >= int(ekranlar.size())) return hata(error, QStringLiteral("bu ekran yok"));

        // The other screens keep what the root shows now.
        const QSize kokBoyu = b.kokBoyu();
        const xcb_pixmap_t eski = b.kokPixmapi();
        QImage tuval = eski != XCB_NONE ? b.oku(eski, QRect(QPoint(0, 0), kokBoyu)) : QImage();
        // Null here means either that there was no usable pixmap or that reading it failed; both
        // start from a black canvas.
        if (tuval.isNull()) {
            tuval = QImage(kokBoyu, QImage::Format_RGB32);
            if (tuval.isNull()) return hata(error, QStringLiteral("masaüstü resmi için bellek yok"));
            tuval.fill(Qt::black);
        }
        {
            const QRect alan = ekranlar[size_t(index)];
            QPainter p(&tuval);
            // With fill, the scaled picture can be larger than the screen; the clip keeps the
            // overhang off the neighbouring screens.
            p.setClipRect(alan);
            // Black shows in the bars beside a fitted picture and through transparent pixels.
            p.fillRect(alan, Qt::black);
            // A 4000x3000 picture on a 1920x1080 screen becomes 1920x1440 with fill and is drawn
            // 180 pixels above the screen's top, losing 180 rows at each end. Without fill it
            // becomes 1440x1080 with a bar of 240 pixels on each side.
            const QImage olcekli =
                resim.scaled(alan.size(), fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
            p.drawImage(alan.x() + (alan.width() - olcekli.width()) / 2,
                        alan.y() + (alan.height() - olcekli.height()) / 2, olcekli);
        }
        return kur(b, tuval, error);
    }

private:
    // Puts the picture into a new pixmap, makes it the root's background and publishes it, giving up the
    // pixmap of an earlier picture set the same way.
    static bool kur(const Baglanti& b, const QImage& tuval, QString* error) {
        // Up to the end of the upload the root is untouched, so a failure there leaves the old
        // background in place. setPicture() has already checked the pixel format and made the
        // canvas the size of the root.
        xcb_connection_t* c = b.c();
        const xcb_screen_t& s = b.ekran();
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        if (auto* e = xcb_request_check(c, xcb_create_pixmap_checked(c, s.root_depth, pixmap, s.root,
                                                                     uint16_t(tuval.width()),
                                                                     uint16_t(tuval.height())))) {
            std::free(e);
            return hata(error, QStringLiteral("masaüstü resmi için pixmap açılamadı"));
        }
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, pixmap, 0, nullptr);
        // The limit is given in units of 4 bytes.
        const uint32_t enCok = xcb_get_maximum_request_length(c) * 4u;
        const int satirBayt = tuval.width() * 4;
        // The 64 bytes set aside leave room for the request's header. With a limit of 262140 bytes
        // and rows of 7680, a strip is 262076 / 7680 = 34 rows. The clamp gives at least one row
        // and no more than the canvas has.
        const int satirBasina = std::clamp(
            int((std::min<uint32_t>(enCok, 4u << 20) - 64) / uint32_t(satirBayt)), 1, tuval.height());
        xcb_void_cookie_t son{};
        for (int y = 0; y < tuval.height(); y += satirBasina) {
            const int h = std::min(satirBasina, tuval.height() - y);
            // Rows of a 32-bit image have no padding between them, so a strip of h rows can be
            // sent from one pointer.
            son = xcb_put_image_checked(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(tuval.width()),
                                        uint16_t(h), 0, int16_t(y), 0, s.root_depth, uint32_t(satirBayt * h),
                                        tuval.constScanLine(y));
            // Waits for the server after each strip, so an error is met here and both the context
            // and the pixmap are given back.
            if (auto* e = xcb_request_check(c, son)) {
                std::free(e);
                xcb_free_gc(c, gc);
                xcb_free_pixmap(c, pixmap);
                return hata(error, QStringLiteral("masaüstü resmi yazılamadı"));
            }
        }
        xcb_free_gc(c, gc);

        const xcb_atom_t kokAtom = b.atom("_XROOTPMAP_ID"), esetAtom = b.atom("ESETROOT_PMAP_ID");
        // A pixmap left by a setter like this one (both properties name it) belongs to a closed connection
        // kept alive only for it; freeing that connection's resources frees it. Others are not ours to free.
        const xcb_pixmap_t eskiKok = b.pixmapOzelligi(kokAtom), eskiEset = b.pixmapOzelligi(esetAtom);
        // The old picture is no longer needed: setPicture() copied it into the canvas earlier. The
        // two properties had to be read before they are overwritten below.
        if (eskiKok != XCB_NONE && eskiKok == eskiEset) xcb_kill_client(c, eskiKok);

        // Changing the background does not repaint the window; the clear that follows does, and
        // its zero width and height stand for the rest of the window.
        xcb_change_window_attributes(c, s.root, XCB_CW_BACK_PIXMAP, &pixmap);
        xcb_clear_area(c, 0, s.root, 0, 0, 0, 0);
        // Both properties get the same pixmap, which is what the comparison above looks for when
        // the next picture is set.
        for (xcb_atom_t a : {kokAtom, esetAtom})
            if (a != XCB_ATOM_NONE)
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, s.root, a, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
        // The pixmap must outlive this connection (and the program): keep its resources when it closes.
        xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
        // None of the requests since the upload was checked. Waiting for this reply makes the
        // server work through them, the close-down mode included, before the connection is closed.
        const auto sync =
            take<xcb_get_input_focus_reply_t>(c, xcb_get_input_focus_reply, xcb_get_input_focus(c));
        if (!sync || xcb_connection_has_error(c))
            return hata(error, QStringLiteral("X sunucusu yanıt vermedi"));
        return true;
    }

    // Where picture() writes its files; created when first needed.
    QString folder_;
};

} // namespace

// Neither the server nor the folder is touched until a method is called.
std::shared_ptr<DesktopPictures> rootWindowPictures(const QString& folder) {
    return std::make_shared<RootPictures>(folder);
}

} // namespace platform::x11
