#pragma once

#include "Platform/windows/WindowList.h"

#include <algorithm>

namespace platform {

// A window list that answers what the test put into it.
class FakeWindowList final : public WindowList {
public:
    // Front to back. `available` false makes the whole list unavailable.
    std::vector<WindowInfo> windows;
    bool available = true;
    int listQueries = 0;
    int singleQueries = 0;

    std::optional<std::vector<WindowInfo>> onScreenWindows() override {
        ++listQueries;
        if (!available) return std::nullopt;
        std::vector<WindowInfo> out;
        std::copy_if(windows.begin(), windows.end(), std::back_inserter(out),
                     [](const WindowInfo& w) { return w.onScreen; });
        return out;
    }

    std::optional<WindowInfo> describe(quint32 number) override {
        ++singleQueries;
        if (!available) return std::nullopt;
        for (const WindowInfo& w : windows)
            if (w.number == number) return w;
        return std::nullopt;
    }

    // An ordinary on-screen window of another process; frame in global points. The default owner is a
    // process number above any the kernel hands out (at most 2^22), so it is never the test's own.
    static constexpr qint32 otherPid = 0x7ffffff0;
    static WindowInfo window(quint32 number, const QRectF& frame, qint32 pid = otherPid) {
        WindowInfo w;
        w.number = number;
        w.ownerPid = pid;
        w.frame = frame;
        w.onScreen = true;
        return w;
    }
};

} // namespace platform
