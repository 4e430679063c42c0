// girisvarlik: paints and encodes the onboarding assets.
//   girisvarlik <giris folder> <marka folder> [--png <folder>]
// Writes the sprite clips with their manifest "oyuncular.json", "zemin.jpg", "gok.jpg", the sounds
// "muzik.m4a", "kar-yuruyus.m4a" and "tik.caf" into the first folder and "logo-yatay-acik.png" into the
// second. With --png, a few frames of every clip are also written as PNG pictures for looking at.
// Everything is drawn from fixed seeds, so the same program always writes the same files.

#include "support/GirisVarlikCizim.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <QJsonObject>
#include <cstdio>
#include <exception>

extern "C" {
#include <libavutil/log.h>
}

using namespace girisvarlik;

namespace {

void resimYaz(const QImage& im, const QString& yol, const char* bicim, int kalite = -1) {
    QImageWriter w(yol, bicim);
    if (kalite >= 0) w.setQuality(kalite);
    if (!w.write(im)) throw std::runtime_error("cannot write " + yol.toStdString());
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv); // fonts for the logo
    av_log_set_level(AV_LOG_ERROR);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: girisvarlik <giris folder> <marka folder> [--png <folder>]\n");
        return 2;
    }
    const QDir giris(args[1]), marka(args[2]);
    const QString png = args.size() >= 5 && args[3] == "--png" ? args[4] : QString();
    try {
        for (const QString& d : {giris.path(), marka.path(), png})
            if (!d.isEmpty() && !QDir().mkpath(d))
                throw std::runtime_error("cannot create " + d.toStdString());

        QJsonObject manifest;
        for (const Klip& k : dortKlip(200, 180, 16, 24, 12, 10)) {
            const QList<QImage> kareler = girisvarlik::kareler(k);
            klipYaz(giris.filePath(ad(k) + ".mov"), kareler, k.fps);
            QJsonObject e{{"kareHizi", k.fps},
                          {"en", k.w},
                          {"boy", k.h},
                          {"ileriGeri", k.ileriGeri},
                          {"merkez", merkez(k)}};
            if (k.hal == Hal::yuru) e.insert("zeminHizi", zeminHizi(k));
            manifest.insert(ad(k), e);
            if (!png.isEmpty())
                for (int i = 0; i < kareler.size(); i += k.hal == Hal::yuru ? 2 : 3)
                    resimYaz(kareler[i],
                             QDir(png).filePath(ad(k) + QString("-%1.png").arg(i, 2, 10, QChar('0'))), "png");
        }
        manifestYaz(giris.filePath("oyuncular.json"), manifest);

        resimYaz(zemin(1440, 960), giris.filePath("zemin.jpg"), "jpeg", 90);
        resimYaz(gok(480, 320), giris.filePath("gok.jpg"), "jpeg", 90);
        aacYaz(giris.filePath("muzik.m4a"), muzik(24));
        aacYaz(giris.filePath("kar-yuruyus.m4a"), karYuruyus(12));
        cafYaz(giris.filePath("tik.caf"), tik());
        resimYaz(logo(640, 176), marka.filePath("logo-yatay-acik.png"), "png");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "girisvarlik: %s\n", e.what());
        return 1;
    }
    return 0;
}
