// Runs a command while a stand-in compositing manager holds the display ($DISPLAY), so that programs under
// test there take their transparent windows for possible, as on the desktops they are made for. Exits with
// the command's exit code.
//
//     birlestirici ctest -j8
#include "support/CompositorStandIn.h"

#include <cerrno>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: birlestirici <command> [arguments...]\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "birlestirici: no X display\n");
        return 2;
    }
    if (!testsupport::ownCompositorSelection(c, screenNumber)) {
        std::fprintf(stderr, "birlestirici: could not claim the compositor selection\n");
        return 2;
    }
    pid_t child = 0;
    if (posix_spawnp(&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
        std::perror("birlestirici");
        return 127;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    xcb_disconnect(c);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
