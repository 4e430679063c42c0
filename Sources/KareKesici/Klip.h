#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The facts of one decoded clip.
struct KlipBilgisi {
    int w = 0;          // luma width of the last frame delivered
    int h = 0;          // luma height of the last frame delivered
    double fps = 24;    // nominal frame rate when above 1, else 24
    int kare = 0;       // frames delivered to the callback (at least 1 on success)
    bool bt601 = false; // colour matrix BT.601 (true) or taken as BT.709 (false)
    // Where each frame sits in the track, for a later decoding to start part way: the frames' time stamps
    // (in the track's units, by frame number; empty when a frame had none or they did not increase) and
    // the numbers of the frames a decoding can start at (key frames, ascending). Filled by a decoding from
    // the first frame.
    std::vector<long long> zamanlar;
    std::vector<int> anahtarKareler;
    // Each frame's stamp is that of the packet it came in, so a later decoding knows a frame's number before
    // decoding it.
    bool paketZamanlari = false;
    // Frames passed over without being decoded: not needed, and nothing predicted from them.
    int cozulmeyen = 0;
};

// A view of one decoded frame: 8-bit bi-planar 4:2:0, video range (luma 16..235, chroma neutral 128).
// Valid only while the frame callback runs; the planes belong to the decoder.
// The chroma sample covering luma pixel (x, y) is at row min(y / 2, ch - 1), column min(x / 2, cw - 1).
struct YuvKare {
    int w = 0;
    int h = 0;
    const std::uint8_t* yTaban = nullptr;
    int yAdim = 0;
    const std::uint8_t* cTaban = nullptr; // interleaved Cb, Cr
    int cAdim = 0;
    int cw = 0; // chroma samples (Cb/Cr pairs) per row
    int ch = 0; // chroma rows
    bool bt601 = false;
};

namespace platform {
class FrameBufferPool;
}

namespace Klip {

struct AcikKlip;
struct AcikKlipSil {
    void operator()(AcikKlip* o) const;
};

// What the decodings of one cut share: the decoders' frame buffers, and the opened and probed file of each
// clip decoded from its start to its end, kept for the clip's next decoding, which then need not probe it
// again (probing decodes frames with a decoder of its own). Any thread; it must outlive every decoding that
// uses it, and gives everything back when it goes.
class CozmeBellegi {
public:
    CozmeBellegi();
    ~CozmeBellegi();
    CozmeBellegi(const CozmeBellegi&) = delete;
    CozmeBellegi& operator=(const CozmeBellegi&) = delete;

    platform::FrameBufferPool& kareler() { return *kareler_; }
    // Files kept opened.
    std::size_t saklanan() const;

    // Used by the decoding: takes the kept file at `yol` (null when none, or when the file changed since),
    // or keeps one.
    std::unique_ptr<AcikKlip, AcikKlipSil> al(const QString& yol);
    void sakla(std::unique_ptr<AcikKlip, AcikKlipSil> o);

private:
    std::unique_ptr<platform::FrameBufferPool> kareler_; // outlives every decoder and frame
    mutable std::mutex kilit_;
    std::vector<std::unique_ptr<AcikKlip, AcikKlipSil>> acikKlipler_;
};

// Receives the frame index (from 0, over delivered frames) and the frame; returns false to stop after it.
// May throw; the exception reaches the caller of `oku` unchanged.
using KareIsleyici = std::function<bool(int, const YuvKare&)>;

// Writable planes of the size asked for, in the layout of YuvKare (luma rows, interleaved chroma rows).
struct Hedef {
    std::uint8_t* y = nullptr;
    int yAdim = 0;
    std::uint8_t* c = nullptr;
    int cAdim = 0;
};

// How a clip is decoded. The frames and their numbers are the same whatever is chosen here.
struct OkumaAyari {
    // When set: frames for which it answers false are counted but neither converted nor handed to the
    // callback (decoding goes on past them). It may be asked about a frame more than once, and before the
    // frames before it.
    std::function<bool(int)> gerekli;
    // When set: gives the planes that frame n (w × h) is converted into, instead of a buffer of the decoder;
    // the callback then sees the frame there. Called once before each frame is converted; a frame that
    // turns out unusable is skipped without the callback, and the next call may return the same planes.
    std::function<Hedef(int n, int w, int h)> hedef;
    // Threads of the decoder, each decoding a frame of its own (a clip is decoded faster on otherwise idle
    // cores; the frames are the same). The cut keeps one: its decoders and the frames' work already keep
    // every core busy, and each further decoding thread costs a context and frames of its own (fresh memory)
    // and the hand-over between threads, more than it saves on the longest clip.
    int cozucuIsParcacigi = 1;
    // When set: the decoder's frames come from there (and go back there), so that clips decoded one after
    // another reuse the memory of those before; a decoding from the first frame to the last keeps its
    // probed file there, and a later one of the same file with `bilinen` takes it up again.
    CozmeBellegi* cozmeBellegi = nullptr;
    // When set (the facts of an earlier decoding of the same file) and `ilkGerekli` > 0: no frame before
    // `ilkGerekli` is needed, so decoding starts at the last key frame up to it; frames before that are
    // neither decoded nor counted, and the numbers stay those of a decoding from the start. With `gerekli`,
    // frames nothing else is predicted from are not decoded at all when they are not needed. When the time
    // stamps do not identify the frames reached, the clip is decoded again from the start for the frames
    // not yet handed over.
    const KlipBilgisi* bilinen = nullptr;
    int ilkGerekli = 0;
};

// Decodes the first video track of the clip at `yol` (a local file path) frame by frame.
// Throws KesimHatasi::klipOkunamadi (texts start with the file name) or the callback's exception.
KlipBilgisi oku(const QString& yol, const KareIsleyici& kare);
KlipBilgisi oku(const QString& yol, const KareIsleyici& kare, const OkumaAyari& ayar);

// The frame a decoding that needs no frame before `ilkGerekli` starts at: the last key frame up to it, by
// the facts of a decoding from the start; 0 when they cannot say.
int baslangicKaresi(const KlipBilgisi& b, int ilkGerekli);

// Frames larger than this (either side, or in pixels) are refused before decoding.
inline constexpr int enBuyukKenar = 8192;
inline constexpr long long enBuyukPiksel = 8192LL * 4320LL;

} // namespace Klip
