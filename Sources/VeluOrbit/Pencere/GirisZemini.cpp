/*
 * Supplies the card's background picture and its blurred copy to the glass surfaces. Each sits in
 * a function-local static, so a failure is remembered too: a picture missing at the first call
 * stays missing until the program restarts. The blur is built from zeminResmi, and camZemin passes
 * its result on, empty or not.
 */
#include "GirisZemini.h"

#include "Sahne/GirisVarliklari.h"

#include <QDir>
#include <QImageReader>

namespace {
// The card's width in points, which the blurred picture spans.
constexpr double kKartGenislik = 720;
} // namespace

std::optional<QImage> zeminResmi() {
    static const std::optional<QImage> resim = []() -> std::optional<QImage> {
        const std::optional<QString> kok = GirisVarliklari::kok();
        if (!kok) return std::nullopt;
        QImageReader okuyucu(QDir(*kok).filePath(QStringLiteral("zemin.jpg")));
        // Applies the orientation stored in the file's metadata, which the reader otherwise
        // ignores.
        okuyucu.setAutoTransform(true);
        QImage r = okuyucu.read();
        if (r.isNull()) return std::nullopt;
        return r;
    }();
    return resim;
}

std::optional<QImage> bulanikZemin() {
    static const std::optional<QImage> resim = []() -> std::optional<QImage> {
        const std::optional<QImage> zemin = zeminResmi();
        if (!zemin) return std::nullopt;
        QImage b = gaussBulanik(*zemin, 30);
        if (b.isNull()) return std::nullopt;
        // Pixels per point, so that the width always spans 720 points: a picture 1440 pixels wide
        // gets a ratio of 2.
        b.setDevicePixelRatio(b.width() / kKartGenislik);
        return b;
    }();
    return resim;
}

platform::layers::LayerPtr camZemin(const QRectF& kartCercevesi, const QPainterPath& sekil, double koyuluk) {
    return camZemin(kartCercevesi, sekil, koyuluk, bulanikZemin());
}
