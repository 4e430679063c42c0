// girisvarlik: paints and encodes the onboarding assets.
//   girisvarlik <giris folder> <marka folder> [--png <folder>]
// Writes the sprite clips with their manifest "oyuncular.json", "zemin.jpg", "gok.jpg", the sounds
// "muzik.m4a", "kar-yuruyus.m4a" and "tik.caf" into the first folder and "logo-yatay-acik.png" into the
// second. With --png, a few frames of every clip are also written as PNG pictures for looking at.
// Everything is drawn from fixed seeds, so the same program always writes the same files.

#include "support/GirisVarlikCizim.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QJsonDocument>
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
        for (Hayvan h : {Hayvan::sapkali, Hayvan::golden})
            for (Hal hal : {Hal::yuru, Hal::otur}) {
                Klip k;
                k.hayvan = h;
                k.hal = hal;
                k.w = 200;
                k.h = 180;
                k.kare = hal == Hal::yuru ? 16 : 12;
                k.fps = hal == Hal::yuru ? 24 : 10;
                k.ileriGeri = hal == Hal::otur;
                const QList<QImage> kareler = girisvarlik::kareler(k);
                klipYaz(giris.filePath(ad(h, hal) + ".mov"), kareler, k.fps);
                QJsonObject e{{"kareHizi", k.fps},
                              {"en", k.w},
                              {"boy", k.h},
                              {"ileriGeri", k.ileriGeri},
                              {"merkez", merkez(k)}};
                if (hal == Hal::yuru) e.insert("zeminHizi", zeminHizi(k));
                manifest.insert(ad(h, hal), e);
                if (!png.isEmpty())
                    for (int i = 0; i < kareler.size(); i += hal == Hal::yuru ? 2 : 3)
                        resimYaz(
                            kareler[i],
                            QDir(png).filePath(ad(h, hal) + QString("-%1.png").arg(i, 2, 10, QChar('0'))),
                            "png");
            }
        QFile f(giris.filePath("oyuncular.json"));
        if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(manifest).toJson()) < 0)
            throw std::runtime_error("cannot write the manifest");
        f.close();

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
