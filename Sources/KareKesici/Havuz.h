#pragma once

// The cutter's workers: a fixed set of threads that run queued tasks, and a fixed set of frame slots that
// bound how many decoded frames are in flight at once. A clip is decoded on one thread, which decodes each
// frame it needs straight into a free slot and queues the frame's work; the decoder waits for a slot when
// all are taken, so memory stays bounded by the slot count, whatever the number of threads.

#include "KareKesici/Klip.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
class FrameBufferPool;
}

namespace KareKesici {

// One decoded frame copied out of the decoder, with the work buffers of whatever task handles it. The
// buffers are kept from frame to frame and clip to clip, so they are allocated once per slot.
struct KareYuvasi {
    // The planes come from `bellek` (the cut's frame memory, which must outlive the slot) and go back there.
    explicit KareYuvasi(platform::FrameBufferPool& bellek) : bellek_(bellek) {}
    ~KareYuvasi();
    KareYuvasi(const KareYuvasi&) = delete;
    KareYuvasi& operator=(const KareYuvasi&) = delete;

    YuvKare kare;                         // view of the planes
    std::vector<std::uint8_t> alfa;       // the measurement's two rows of the key's alpha
    std::vector<float> gecici;            // the key's scratch
    std::vector<std::uint8_t> yarimMaske; // the measurement's two rows of half-grid masks

    // Planes for a w × h frame to be decoded straight into the slot (rows aligned for the converter): luma
    // rows, then chroma rows, each row 64-byte aligned.
    Klip::Hedef yer(int w, int h);
    std::size_t duzlemBoyu() const { return duzlemBoyu_; }

private:
    platform::FrameBufferPool& bellek_;
    std::uint8_t* duzlemler_ = nullptr;
    std::size_t duzlemBoyu_ = 0;
};

class Havuz {
public:
    // `isci` worker threads (0: none; tasks then run on the thread that queues them) and `yuva` slots.
    Havuz(int isci, int yuva);
    ~Havuz();
    Havuz(const Havuz&) = delete;
    Havuz& operator=(const Havuz&) = delete;

    int isciSayisi() const { return int(isciler_.size()); }
    // The decoders' memory, shared by the clips whose frames go through the pool.
    Klip::CozmeBellegi* cozmeBellegi() const { return cozmeBellegi_.get(); }

    // Queues a task; with no workers it runs at once on the calling thread.
    void ekle(std::function<void()> is);

    // A free slot; waits while all are taken. Give it back with `birak`.
    KareYuvasi* yuvaAl();
    void birak(KareYuvasi* y);

private:
    void calis();

    std::mutex kilit_;
    std::condition_variable isVar_, yuvaVar_;
    std::deque<std::function<void()>> kuyruk_;
    // Outlives every decoding through the pool and every slot, which take their planes from it.
    std::unique_ptr<Klip::CozmeBellegi> cozmeBellegi_;
    std::vector<std::unique_ptr<KareYuvasi>> yuvalar_;
    std::vector<KareYuvasi*> bosYuvalar_;
    bool kapaniyor_ = false;
    std::vector<std::thread> isciler_;
};

// Lends the decoder of one clip a free slot to convert each frame straight into (`Klip::OkumaAyari::hedef`)
// and hands that slot, holding the frame, to the frame's task. A slot lent for a frame that never reached
// the callback (skipped as unusable, or decoding stopped first) goes back to the pool with this object.
class YuvaVerici {
public:
    explicit YuvaVerici(Havuz& havuz) : havuz_(havuz) {}
    ~YuvaVerici() {
        if (bekleyen_) havuz_.birak(bekleyen_);
    }
    YuvaVerici(const YuvaVerici&) = delete;
    YuvaVerici& operator=(const YuvaVerici&) = delete;

    // Planes for the next w × h frame; waits for a free slot when none is lent yet.
    Klip::Hedef yer(int w, int h);
    // The slot the frame `kare` was converted into, showing it; the caller queues it with its task.
    KareYuvasi* al(const YuvKare& kare);

private:
    Havuz& havuz_;
    KareYuvasi* bekleyen_ = nullptr;
};

// Tasks of one clip: queued on a pool, waited for together. The first failure in time is kept; later tasks
// of the group are skipped once one has failed.
class IsGrubu {
public:
    explicit IsGrubu(Havuz& havuz) : havuz_(havuz) {}
    ~IsGrubu() { bekle(); }
    IsGrubu(const IsGrubu&) = delete;
    IsGrubu& operator=(const IsGrubu&) = delete;

    // Queues `is`, which owns `yuva` (given back to the pool when the task ends, whatever happens).
    void ekle(KareYuvasi* yuva, std::function<void(KareYuvasi&)> is);
    // Waits until every task queued so far has ended.
    void bekle();
    // Waits, then throws the first failure, if any.
    void bitir();
    bool hataVar();

private:
    Havuz& havuz_;
    std::mutex kilit_;
    std::condition_variable bitti_;
    int acik_ = 0;
    std::exception_ptr hata_;
};

} // namespace KareKesici
