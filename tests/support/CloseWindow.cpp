#include "tests/support/XConnection.h"

#include <cstdio>
#include <cstdlib>

// Closes a window as a window manager does when the user closes it, for
// scripts that drive the program: close_window WINDOW-ID
int main(int argc, char** argv)
{
    char* end = nullptr;
    const unsigned long window = argc == 2 ? std::strtoul(argv[1], &end, 0) : 0;
    if (argc != 2 || !end || *end != '\0' || window == 0) {
        std::fprintf(stderr, "usage: close_window WINDOW-ID\n");
        return 2;
    }
    XConnection x;
    if (!x.ok() || !x.requestClose(xcb_window_t(window))) {
        std::fprintf(stderr, "close_window: could not send the close to window %lu\n", window);
        return 1;
    }
    return 0;
}
