#pragma once

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace platform::x11 {

template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
// An xcb reply, freed with the C allocator as xcb hands it out.
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// Reads a reply and drops any error that came instead (none then): callers treat a missing reply as "not
// there", and an unread error would otherwise stay queued on the connection.
template <typename T, typename Cookie, typename Fn> Reply<T> take(xcb_connection_t* c, Fn fn, Cookie cookie) {
    xcb_generic_error_t* err = nullptr;
    T* r = fn(c, cookie, &err);
    std::free(err);
    return Reply<T>(r);
}

} // namespace platform::x11
