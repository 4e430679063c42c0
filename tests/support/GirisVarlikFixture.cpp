/*
 * Builds a miniature onboarding asset folder by feeding small sizes and durations to the painting
 * and encoding functions. One pass over the four clips writes each movie and collects its manifest
 * entry under the same name, and the manifest goes out after the pass. The sounds are written by a
 * separate call and do not touch the manifest.
 */
#include "support/GirisVarlikFixture.h"

#include "support/GirisVarlikCizim.h"

#include <QDir>
#include <QJsonObject>
#include <stdexcept>

namespace testsupport {

namespace {

void resimYaz(const QImage& im, const QString& yol) {
    if (!im.save(yol, "JPEG", 85)) throw std::runtime_error("cannot write " + yol.toStdString());
}

} // namespace

QString girisVarlikKlasoruYaz(const QString& dir) {
    using namespace girisvarlik;
    if (!QDir().mkpath(dir)) throw std::runtime_error("cannot create " + dir.toStdString());
    const QDir d(dir);
    QJsonObject manifest;
    for (const Klip& k : dortKlip(64, 48, 8, 24, 6, 12)) {
        klipYaz(d.filePath(ad(k) + ".mov"), kareler(k), k.fps);
        QJsonObject e{{"kareHizi", k.fps}, {"en", k.w}, {"boy", k.h}};
        // Only walks carry a ground speed and foot position, since a seated animal does not
        // travel.
        if (k.hal == Hal::yuru) {
            e.insert("zeminHizi", zeminHizi(k));
            e.insert("merkez", merkez(k));
        } else {
            e.insert("ileriGeri", true);
        }
        manifest.insert(ad(k), e);
    }
    manifestYaz(d.filePath("oyuncular.json"), manifest);
    resimYaz(zemin(144, 96), d.filePath("zemin.jpg"));
    resimYaz(gok(96, 64), d.filePath("gok.jpg"));
    return d.absolutePath();
}

void girisSesleriYaz(const QString& dir) {
    using namespace girisvarlik;
    if (!QDir().mkpath(dir)) throw std::runtime_error("cannot create " + dir.toStdString());
    const QDir d(dir);
    aacYaz(d.filePath("muzik.m4a"), muzik(2));
    aacYaz(d.filePath("kar-yuruyus.m4a"), karYuruyus(1));
    cafYaz(d.filePath("tik.caf"), tik());
}

} // namespace testsupport
