// klipuretici: writes the nine synthetic motion clips into a folder, or one motion's clip.
//   klipuretici <folder> [--w N] [--h N] [--fps R] [--kare N] [--kayipli] [--hareket walk|sit|...]

#include "support/SentetikKlip.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <cstdio>
#include <exception>

// Reads the command line by hand into one settings object, a folder and an optional motion name,
// then writes either the whole set of clips or the single named one. Each written clip is reported
// on stdout as its name and path, while errors go to stderr. The exit code is 0 on success, 2 for
// bad usage or an unknown motion, and 1 when writing throws.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    sentetik::Ayar ayar;
    QString klasor, tek;
    // Takes the index by reference and moves it onto the value, so the loop's own increment then
    // steps past it: with "--w 640" at 0 and 1, i becomes 1 here and 2 on the next round.
    auto sayi = [&](int& i) {
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "eksik değer: %s\n", qPrintable(args[i]));
            std::exit(2);
        }
        return args[++i];
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--w")
            ayar.w = sayi(i).toInt();
        else if (a == "--h")
            ayar.h = sayi(i).toInt();
        else if (a == "--fps")
            ayar.fps = sayi(i).toDouble();
        else if (a == "--kare")
            ayar.kare = sayi(i).toInt();
        else if (a == "--kayipli")
            ayar.kodlama = sentetik::Kodlama::kayipli;
        else if (a == "--hareket")
            tek = sayi(i);
        else if (klasor.isEmpty() && !a.startsWith("--"))
            klasor = a;
        else {
            std::fprintf(stderr, "bilinmeyen seçenek: %s\n", qPrintable(a));
            return 2;
        }
    }
    // Text that is not a number converts to 0, so "--w abc" is turned away here too.
    if (klasor.isEmpty() || ayar.w < 16 || ayar.h < 16 || ayar.fps <= 1 || ayar.kare < 1) {
        std::fprintf(stderr,
                     "kullanım: klipuretici <klasör> [--w N] [--h N] [--fps R] [--kare N] [--kayipli] "
                     "[--hareket ad]\n");
        return 2;
    }
    try {
        if (tek.isEmpty()) {
            for (const auto& [ad, yol] : sentetik::hepsiniYaz(klasor, ayar))
                std::printf("%s %s\n", qPrintable(ad), qPrintable(yol));
            return 0;
        }
        for (sentetik::Hareket h : sentetik::tumHareketler())
            if (sentetik::hareketAdi(h) == tek) {
                ayar.hareket = h;
                // Reached only after the name has matched, so an unknown motion creates no folder.
                QDir().mkpath(klasor);
                const QString yol = QDir(klasor).filePath(sentetik::dosyaAdi(h, ayar.kodlama));
                sentetik::yaz(yol, ayar);
                std::printf("%s %s\n", qPrintable(tek), qPrintable(yol));
                return 0;
            }
        std::fprintf(stderr, "bilinmeyen hareket: %s\n", qPrintable(tek));
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "yazılamadı: %s\n", e.what());
        return 1;
    }
}
