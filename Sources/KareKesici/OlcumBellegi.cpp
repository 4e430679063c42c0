/*
 * Hands out memory by moving a pointer through large blocks, opening a new block when the current
 * one has too little left. The block list and the two pointers are shared state, touched only
 * under the lock.
 */
#include "KareKesici/OlcumBellegi.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace KareKesici {

namespace {

// Four huge pages: a few dozen frames of a 720p clip per block.
constexpr std::size_t blokBoyu = 4 * platform::largePageSize;

} // namespace

std::size_t OlcumBellegi::ayrilan() const {
    const std::lock_guard k(kilit_);
    std::size_t n = 0;
    for (const platform::LargeBlock& b : bloklar_)
        n += b.size();
    return n;
}

void* OlcumBellegi::do_allocate(std::size_t bayt, std::size_t hiza) {
    hiza = std::max<std::size_t>(hiza, 64); // grids start on cache lines
    const std::lock_guard k(kilit_);
    const auto yukari = [hiza](std::byte* p) {
        const auto a = reinterpret_cast<std::uintptr_t>(p);
        return reinterpret_cast<std::byte*>((a + hiza - 1) / hiza * hiza);
    };
    // Asking for bayt + hiza leaves room for the alignment shift of at most hiza - 1 bytes. When a
    // new block is opened, the unused tail of the previous one is abandoned.
    if (!bos_ || std::size_t(son_ - bos_) < bayt + hiza) {
        if (bayt > (std::size_t(1) << 40)) throw std::bad_alloc();
        const std::size_t boy = std::max(blokBoyu, bayt + hiza);
        platform::LargeBlock blok(boy);
        if (!blok.data()) throw std::bad_alloc();
        bloklar_.push_back(std::move(blok));
        bos_ = reinterpret_cast<std::byte*>(bloklar_.back().data());
        son_ = bos_ + boy;
    }
    std::byte* p = yukari(bos_);
    bos_ = p + bayt;
    return p;
}

} // namespace KareKesici
