#pragma once

#include <QtGlobal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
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

// The values of a 32-bit property reply of the expected type, at least `minCount` of them (their number in
// `count` when asked); null for anything else.
inline const quint32* values32(const xcb_get_property_reply_t* r, xcb_atom_t type, quint32 minCount,
                               quint32* count = nullptr) {
    if (!r || r->type != type || r->format != 32) return nullptr;
    const int len = xcb_get_property_value_length(r);
    if (len < 0 || len % 4 != 0) return nullptr;
    const quint32 n = quint32(len) / 4;
    if (n < minCount) return nullptr;
    if (count) *count = n;
    return static_cast<const quint32*>(xcb_get_property_value(r));
}

// Interns every name in one round trip; `out[i]` is XCB_ATOM_NONE for a name the server refused.
inline void internAtoms(xcb_connection_t* c, std::span<const char* const> names, xcb_atom_t* out) {
    std::unique_ptr<xcb_intern_atom_cookie_t[]> cookies(new xcb_intern_atom_cookie_t[names.size()]);
    for (std::size_t i = 0; i < names.size(); ++i)
        cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(names[i])), names[i]);
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto r = take<xcb_intern_atom_reply_t>(c, xcb_intern_atom_reply, cookies[i]);
        out[i] = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
}

} // namespace platform::x11
