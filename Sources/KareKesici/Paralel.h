#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace KareKesici {

// Runs is(0) … is(sayi − 1) on up to `isci` threads of its own (0: one per core) and returns when all have
// ended. Each task runs to its end; the first failure in time is kept and thrown after the pass.
template <class Is> void paralel(int sayi, int isci, Is&& is) {
    if (sayi <= 0) return;
    int n = isci > 0 ? isci : int(std::thread::hardware_concurrency());
    n = std::clamp(n, 1, sayi);
    std::atomic<int> siradaki{0};
    std::mutex kilit;
    std::exception_ptr ilkHata;
    const auto calis = [&] {
        for (int i; (i = siradaki.fetch_add(1)) < sayi;) {
            try {
                is(i);
            } catch (...) {
                const std::lock_guard kilitli(kilit);
                if (!ilkHata) ilkHata = std::current_exception();
            }
        }
    };
    {
        std::vector<std::jthread> isciler;
        isciler.reserve(size_t(n));
        for (int t = 0; t < n; ++t)
            isciler.emplace_back(calis);
    }
    if (ilkHata) std::rethrow_exception(ilkHata);
}

} // namespace KareKesici
