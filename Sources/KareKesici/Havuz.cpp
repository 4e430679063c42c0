/*
 * Runs queued tasks on a fixed set of threads and lends out a fixed set of frame slots. A
 * decoder's thread takes a slot through YuvaVerici, has the frame written into its planes and
 * passes it to IsGrubu, whose wrapped task runs on a worker and returns the slot. Taking a slot
 * blocks while none is free, so returned slots are what lets decoding go on. Queue, free list and
 * shutdown flag share one mutex; each group guards its own count and first failure with another.
 */
#include "KareKesici/Havuz.h"

#include "Platform/media/FrameBufferPool.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace KareKesici {

KareYuvasi::~KareYuvasi() {
    bellek_.release(duzlemler_);
}

Klip::Hedef KareYuvasi::yer(int w, int h) {
    constexpr std::size_t hiza = 64;
    const auto yukari = [](std::size_t n) { return (n + hiza - 1) / hiza * hiza; };
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const std::size_t yAdim = yukari(std::size_t(std::max(w, 0)));
    // Two bytes for each chroma column, with odd widths rounded up: w = 101 gives cw = 51, so 102
    // bytes and a step of 128.
    const std::size_t cAdim = yukari(std::size_t(std::max(cw, 0)) * 2);
    const std::size_t yBoy = yAdim * std::size_t(std::max(h, 0));
    const std::size_t boy = yBoy + cAdim * std::size_t(std::max(ch, 0));
    // From the cut's frame memory, like the decoders' frames: first touches of fresh small pages are
    // costly, and memory given back by one clip's slots serves the next. Its buffers are 64-byte aligned.
    // A larger frame takes a larger buffer; nothing of the old one is kept.
    if (duzlemBoyu_ < boy || !duzlemler_) {
        bellek_.release(std::exchange(duzlemler_, nullptr));
        // Cleared before acquiring, so a failed allocation leaves an empty slot that the next call
        // fills afresh.
        duzlemBoyu_ = 0;
        duzlemler_ = bellek_.acquire(std::max<std::size_t>(boy, 1));
        if (!duzlemler_) throw std::bad_alloc();
        duzlemBoyu_ = boy;
    }
    return {duzlemler_, int(yAdim), duzlemler_ + yBoy, int(cAdim)};
}

Klip::Hedef YuvaVerici::yer(int w, int h) {
    // A slot already lent but not yet collected by `al` is reused, so one clip's decoder holds at
    // most one waiting slot.
    if (!bekleyen_) bekleyen_ = havuz_.yuvaAl();
    return bekleyen_->yer(w, h);
}

KareYuvasi* YuvaVerici::al(const YuvKare& kare) {
    // Needs an earlier `yer`; clearing the pointer keeps the destructor from returning a slot the
    // task now owns.
    KareYuvasi* yuva = std::exchange(bekleyen_, nullptr);
    yuva->kare = kare; // the frame already lies in the slot
    return yuva;
}

Havuz::Havuz(int isci, int yuva) : cozmeBellegi_(std::make_unique<Klip::CozmeBellegi>()) {
    yuva = std::max(yuva, 1);
    for (int i = 0; i < yuva; ++i) {
        yuvalar_.push_back(std::make_unique<KareYuvasi>(cozmeBellegi_->kareler()));
        bosYuvalar_.push_back(yuvalar_.back().get());
    }
    for (int i = 0; i < isci; ++i)
        isciler_.emplace_back([this] { calis(); });
}

Havuz::~Havuz() {
    {
        const std::lock_guard k(kilit_);
        kapaniyor_ = true;
    }
    isVar_.notify_all();
    for (auto& t : isciler_)
        t.join();
}

void Havuz::ekle(std::function<void()> is) {
    if (isciler_.empty()) {
        is();
        return;
    }
    {
        const std::lock_guard k(kilit_);
        kuyruk_.push_back(std::move(is));
    }
    isVar_.notify_one();
}

void Havuz::calis() {
    for (;;) {
        std::function<void()> is;
        {
            std::unique_lock k(kilit_);
            isVar_.wait(k, [this] { return kapaniyor_ || !kuyruk_.empty(); });
            // An empty queue here means shutdown, so tasks still queued are run before the workers
            // leave.
            if (kuyruk_.empty()) return;
            is = std::move(kuyruk_.front());
            kuyruk_.pop_front();
        }
        is(); // tasks catch their own failures (IsGrubu)
    }
}

KareYuvasi* Havuz::yuvaAl() {
    std::unique_lock k(kilit_);
    yuvaVar_.wait(k, [this] { return !bosYuvalar_.empty(); });
    KareYuvasi* y = bosYuvalar_.back();
    bosYuvalar_.pop_back();
    return y;
}

void Havuz::birak(KareYuvasi* y) {
    {
        const std::lock_guard k(kilit_);
        bosYuvalar_.push_back(y);
    }
    yuvaVar_.notify_one();
}

void IsGrubu::ekle(KareYuvasi* yuva, std::function<void(KareYuvasi&)> is) {
    {
        const std::lock_guard k(kilit_);
        // Counted before queueing, as the task may finish before `havuz_.ekle` returns.
        ++acik_;
    }
    havuz_.ekle([this, yuva, is = std::move(is)] {
        std::exception_ptr hata;
        if (!hataVar()) {
            try {
                is(*yuva);
            } catch (...) {
                hata = std::current_exception();
            }
        }
        havuz_.birak(yuva);
        const std::lock_guard k(kilit_);
        if (hata && !hata_) hata_ = hata;
        // Notified under the lock, so a waiter cannot return and destroy the group while `bitti_`
        // is still in use.
        if (--acik_ == 0) bitti_.notify_all();
    });
}

void IsGrubu::bekle() {
    std::unique_lock k(kilit_);
    bitti_.wait(k, [this] { return acik_ == 0; });
}

void IsGrubu::bitir() {
    bekle();
    const std::lock_guard k(kilit_);
    if (hata_) std::rethrow_exception(hata_);
}

bool IsGrubu::hataVar() {
    const std::lock_guard k(kilit_);
    return bool(hata_);
}

} // namespace KareKesici
