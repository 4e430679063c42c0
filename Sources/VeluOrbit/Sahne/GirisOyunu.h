#pragma once

#include "GirisVarliklari.h"
#include "Platform/layers/Layers.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The snowball game on the little winter screen shown while the pet is made. Created by the scene for
// the production step and closed at every step set-up. Main thread only.
//
// All positions are scene points (720 × 480, y up); the little screen's own layer has its origin at the
// bottom-left corner of `ic`. Nothing runs per frame: the screen is static layers, the companions move
// with layer animations, and the game only acts when a movement ends, a timer fires or a click comes.
// Every pending continuation of a companion carries the companion's `nesil` and does nothing once it
// has moved on; continuations hold the game weakly.
class GirisOyunu {
public:
    // A horizontal edge a companion can stand on: its height and the walkable stretch.
    struct Yuzey {
        double y;
        double x0;
        double x1;
    };

    // One companion: a sprite sequence shown as a small layer tree whose root sits at the feet.
    class Dost {
    public:
        Dost(OyuncuDizisi dizi, int yuzey);

        platform::layers::LayerPtr kok;   // the feet point; moves, hops, fades
        platform::layers::LayerPtr govde; // the body; its transform mirrors and scales, turns act on it
        platform::layers::LayerPtr kare;  // the sprite frames; its speed is the frame rate
        platform::layers::LayerPtr golge; // the soft contact shadow
        OyuncuDizisi dizi;
        double yon = 1;
        int yuzey = 0;
        bool mesgul = false;    // jumping, or going into the folder
        bool kovaliyor = false; // chasing a snowball
        int nesil = 0;          // generation of its pending continuations
    };
    using DostPtr = std::shared_ptr<Dost>;

    // Where a click sends a snowball: the landing point and the surface hit (none: the screen's floor).
    struct Atis {
        QPointF hedef;
        std::optional<int> yuzey;
    };

    static const QColor beyaz; // the snowballs

    // `kat`: the scene's game layer; `dostKat`: the front actors layer; `efekt`: the effects layer.
    // Draws the little screen at once.
    GirisOyunu(platform::layers::LayerPtr kat, platform::layers::LayerPtr dostKat,
               platform::layers::LayerPtr efekt);
    ~GirisOyunu();
    GirisOyunu(const GirisOyunu&) = delete;
    GirisOyunu& operator=(const GirisOyunu&) = delete;

    // Starts the game with one companion per sequence, in the given order.
    void basla(const std::vector<OyuncuDizisi>& diziler);
    // Pauses (true) or resumes (false) the companions and the snow.
    void dondur(bool dur);
    // Stops the game and removes its companions; a closed game is never restarted.
    void kapat();
    // True when the point (scene coordinates) lies in the little screen: the click belongs to the game.
    // Throws a snowball when the game runs, is not paused and motion is not reduced.
    bool tikla(QPointF nokta);
    // Ends the game once: the companions jump into the folder one after the other.
    void bitir();

    // Told the score: 0 at set-up, then after each catch.
    std::function<void(int)> skorDegisti;

    // Where a click at `q` lands its snowball (the highest edge at most 6 points above the click and
    // within 26 points beyond its walkable ends, else the floor).
    Atis atisHedefi(QPointF q) const;

    // State, for the scene, the test hook and tests.
    const QRectF& ic() const { return ic_; }
    const std::vector<Yuzey>& yuzeyler() const { return yuzeyler_; }
    const std::vector<DostPtr>& dostlar() const { return dostlar_; }
    const std::shared_ptr<platform::layers::EmitterLayer>& kar() const { return kar_; }
    bool calisiyor() const { return calisiyor_; }
    bool donuk() const { return donuk_; }
    bool azHareket() const { return azHareket_; }
    int skor() const { return skor_; }

    // A white disc of 2r × 2r pixels; none for a negative or zero radius or when no bitmap can be made.
    static std::optional<QImage> daire(int r);

    static constexpr double olcek = 0.42;
    // The uniform source in [0, 1) behind the companions' choices (walk or jump, where to); tests fix it.
    static std::function<double()>& rastgeleKaynagi();
    static constexpr int klasorIndisi = 3;

private:
    // The game seen from a continuation: null once the game is gone.
    class Zayif {
    public:
        Zayif(const std::shared_ptr<const char>& canli, GirisOyunu* oyun) : canli_(canli), oyun_(oyun) {}
        GirisOyunu* get() const { return canli_.expired() ? nullptr : oyun_; }

    private:
        std::weak_ptr<const char> canli_;
        GirisOyunu* oyun_;
    };
    Zayif zayif() { return Zayif(canli_, this); }

    // The little screen.
    void ekraniCiz();
    platform::layers::LayerPtr kutu(const QRectF& cerceve, const QColor& renk, double kose) const;

    // Companions and snowballs.
    DostPtr dostKur(const OyuncuDizisi& dizi, int yuzey);
    void sonraki(const DostPtr& c);
    void zipla(const DostPtr& c, int j, double x, std::function<void()> bitince);
    bool yuru(const DostPtr& c, double x, double k, std::function<void()> bitince);
    void don(Dost& c, double d);
    void kareHizi(Dost& c, float v);
    void sevin(const DostPtr& c);
    void topKondu(const platform::layers::LayerPtr& top, double hedefX, const std::weak_ptr<Dost>& kovalayan,
                  int n);
    static QPointF konum(const Dost& c);
    static const std::optional<QImage>& kalpResmi();
    // Runs `is` after `saniye` on the main thread unless the game is closed or gone first.
    void ertele(double saniye, std::function<void()> is);

    platform::layers::LayerPtr kat_;
    platform::layers::LayerPtr dostKat_;
    platform::layers::LayerPtr efekt_;
    QRectF ic_{41, 91, 638, 234};
    std::vector<Yuzey> yuzeyler_;
    std::vector<DostPtr> dostlar_;
    std::shared_ptr<platform::layers::EmitterLayer> kar_;
    bool calisiyor_ = false;
    bool donuk_ = false;
    bool azHareket_ = false;
    int skor_ = 0;

    std::shared_ptr<const char> canli_;    // expires with the game; continuations hold it weakly
    std::unique_ptr<QObject> zamanlayici_; // context of the game's timers; replaced by the close
};
