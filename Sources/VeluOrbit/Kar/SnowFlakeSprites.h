#pragma once

#include <QImage>
#include <QPoint>
#include <unordered_map>

// The flakes' soft discs, drawn once per size, opacity and sub-pixel offset and then composited as small
// unscaled pictures: a frame of heavy snow is some 750 of them, and resampling a disc with an opacity for
// each costs far more than copying a few dozen ready pixels.
//
// A disc reaches size + 0.75 from its centre and has full alpha within 0.3 of that reach, falling smoothly
// to nothing at the rim. Sizes are kept to 1/16 point, opacities to 1/63 and centres to a quarter pixel;
// the picture differs from the exact disc by a few levels at most.
class SnowFlakeSprites {
public:
    static constexpr int kSubpixel = 4; // centre offsets per pixel, each way

    struct Placed {
        const QImage* image;
        QPoint at; // the picture's top-left pixel
    };

    // The picture of a flake centred at (cx, cy) in pixels (y down). The reference stays valid until the
    // next call.
    Placed place(double cx, double cy, float size, float alpha);

    // The exact disc: premultiplied white alpha (0…1) of the pixel whose centre is (dx, dy) from the flake's.
    static float exactAlpha(double dx, double dy, float size, float alpha);
    // The soft disc's alpha at distance d, in units of its reach.
    static float discAlpha(float d);

    size_t kept() const { return sprites_.size(); }

private:
    std::unordered_map<quint32, QImage> sprites_;
};
