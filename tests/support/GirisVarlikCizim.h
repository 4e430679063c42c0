#pragma once

// Paints and encodes the onboarding's ready-made animals, pictures and sounds. Shared by the build-time
// asset generator (tools/girisvarlik) and the small test asset folder; free of any test framework.
// Everything is drawn from fixed seeds, so the same program always writes the same files.

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <vector>

namespace girisvarlik {

enum class Hayvan { sapkali, golden }; // the cat in a hat, the golden dog
enum class Hal { yuru, otur };         // a walk cycle, a seated loop (breathing, tail)

// The animals are drawn in a box of 100 x 90 units (the display size in points at 2x pixels), feet on the
// bottom edge, facing right; a clip of w x h pixels scales that box uniformly and centres it.
struct Klip {
    Hayvan hayvan = Hayvan::sapkali;
    Hal hal = Hal::yuru;
    int w = 200;
    int h = 180;
    int kare = 16;   // frames in one loop
    double fps = 24; // frames per second
    // Played forwards then backwards: the frames cover half a cycle of the motion (breath in, tail over),
    // so that playing them back completes it smoothly. Walks are never played that way.
    bool ileriGeri = false;
};

// Frame `i` of the clip: straight-alpha ARGB32, transparent around the animal.
QImage kareCiz(const Klip& k, int i);
// All frames of the clip.
QList<QImage> kareler(const Klip& k);
// Ground speed of a walk in points per second at the clip's display size (half its pixels): the painted
// stride of a planted foot over the time it is planted. 0 for seated clips.
double zeminHizi(const Klip& k);
// The feet's horizontal position as a fraction of the frame width.
double merkez(const Klip& k);
// The file name stem the assets use: "sapkali-yuru", "golden-otur", ...
QString ad(Hayvan h, Hal hal);
QString ad(const Klip& k);

// The four clips of the onboarding in the order they are written ("sapkali-yuru", "sapkali-otur",
// "golden-yuru", "golden-otur"), all w x h pixels: walks of `yuruKare` frames at `yuruFps`, seated loops of
// `oturKare` frames at `oturFps` played forwards then backwards.
std::vector<Klip> dortKlip(int w, int h, int yuruKare, double yuruFps, int oturKare, double oturFps);
// Writes the clips' manifest ("oyuncular.json") to `yol`. Throws std::runtime_error.
void manifestYaz(const QString& yol, const QJsonObject& manifest);

// Writes the frames as a QuickTime movie with alpha (QuickTime Animation, ARGB). Throws std::runtime_error.
void klipYaz(const QString& yol, const QList<QImage>& kareler, double fps);

// Sounds: interleaved stereo float samples in -1..1 at `hz`.
struct Ses {
    int hz = 44100;
    int kanal = 2;
    std::vector<float> ornek; // interleaved
    double saniye() const { return kanal > 0 && hz > 0 ? double(ornek.size()) / kanal / hz : 0; }
};
Ses muzik(double saniye = 24);      // a gentle looping music-box tune over a soft pad
Ses karYuruyus(double saniye = 12); // soft steps in snow over a quiet wind, looping
Ses tik();                          // a short soft click (mono)
// AAC in an MPEG-4 audio file (".m4a"). Throws std::runtime_error.
void aacYaz(const QString& yol, const Ses& s);
// 16-bit PCM in a Core Audio file (".caf"). Throws std::runtime_error.
void cafYaz(const QString& yol, const Ses& s);

// Pictures.
QImage zemin(int w = 1440, int h = 960); // a winter night landscape behind the onboarding card
QImage gok(int w = 480, int h = 320);    // a small winter night sky for the mini-game
QImage logo(int w = 640, int h = 176);   // "Tamsel" with a small paw, light colours, transparent

} // namespace girisvarlik
