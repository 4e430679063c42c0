#pragma once

#include <QtGlobal>

namespace platform {

// The keyboard focus one of our overlays borrows from the user's window, given back when it closes.
//
// An overlay no window manager frames takes the focus itself, and when it goes the X server drops the focus
// to the root; some window managers then leave it on a hidden window of their own while the user's window
// still looks active, and typed text goes nowhere until the user clicks. So the window that had the focus
// is noted before the overlay takes it, and on close, while the focus is still ours, the window manager is
// asked to activate that window again; where it ignores the request, the focus is set on the window
// directly just before the overlay hides.
class FocusReturn {
public:
    // Before the overlay takes the focus. Nothing is noted while the focus is ours already (a second
    // overlay, or the same one opened again), so the user's window stays the one noted.
    void remember();
    // As the overlay starts to close: the window manager is asked to activate the noted window.
    void giveBack();
    // Just before the overlay hides: the focus is set on the noted window when it is still ours.
    void finish();

private:
    quint32 focus_ = 0;  // the X input focus before ours
    quint32 active_ = 0; // the window manager's active window before ours
};

} // namespace platform
