#include "support/GirisVarlikFixture.h"

#include "support/GirisVarlikCizim.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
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
    for (Hayvan h : {Hayvan::sapkali, Hayvan::golden})
        for (Hal hal : {Hal::yuru, Hal::otur}) {
            Klip k;
            k.hayvan = h;
            k.hal = hal;
            k.w = 64;
            k.h = 48;
            k.kare = hal == Hal::yuru ? 8 : 6;
            k.fps = hal == Hal::yuru ? 24 : 12;
            k.ileriGeri = hal == Hal::otur;
            klipYaz(d.filePath(ad(h, hal) + ".mov"), kareler(k), k.fps);
            QJsonObject e{{"kareHizi", k.fps}, {"en", k.w}, {"boy", k.h}};
            if (hal == Hal::yuru) {
                e.insert("zeminHizi", zeminHizi(k));
                e.insert("merkez", merkez(k));
            } else {
                e.insert("ileriGeri", true);
            }
            manifest.insert(ad(h, hal), e);
        }
    QFile f(d.filePath("oyuncular.json"));
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(manifest).toJson()) < 0)
        throw std::runtime_error("cannot write the manifest");
    f.close();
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
