// Helper for the smoke test on an X server: finds a window by its title,
// saves the screen as a PNG file and asks a window to close the way a
// window manager does.
//
//   x-window-tool find TITLE        prints the window's id, exit 1 if none
//   x-window-tool shot FILE.png     the whole screen
//   x-window-tool close ID          sends WM_DELETE_WINDOW

#include <QImage>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Prefers the UTF-8 _NET_WM_NAME, read up to 1024 32-bit units (4096 bytes). When that read fails
// or gives no data, it falls back to WM_NAME through XFetchName, and returns an empty string when
// neither is there.
std::string TitleOf(Display* d, Window w) {
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(d, w, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

// Searches depth-first from w, and the first viewable window whose title matches exactly wins. A
// window that is not viewable or does not match is still searched through its children, and 0
// comes back when nothing matches.
Window Find(Display* d, Window w, const std::string& title) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, w, &a) != 0 && a.map_state == IsViewable &&
        TitleOf(d, w) == title) {
        return w;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n) != 0) {
        // Stops at the first child subtree that yields a match.
        for (unsigned int i = 0; i < n && found == 0; ++i) {
            found = Find(d, children[i], title);
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    return found;
}

int Shot(Display* d, const char* file) {
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a;
    XGetWindowAttributes(d, root, &a);
    // Reads the whole root window as one image, then copies its pixels into a Qt image one at a
    // time.
    XImage* x = XGetImage(d, root, 0, 0, static_cast<unsigned>(a.width),
                          static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (x == nullptr) {
        std::fprintf(stderr, "cannot read the screen\n");
        return 1;
    }
    QImage image(a.width, a.height, QImage::Format_RGB32);
    for (int y = 0; y < a.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int col = 0; col < a.width; ++col) {
            const unsigned long p = XGetPixel(x, col, y);
            // Shifts red down 16 bits and green down 8. With masks 0xFF0000, 0xFF00 and 0xFF,
            // pixel 0x112233 gives red 0x11, green 0x22 and blue 0x33.
            line[col] = qRgb(static_cast<int>((p & x->red_mask) >> 16),
                             static_cast<int>((p & x->green_mask) >> 8),
                             static_cast<int>(p & x->blue_mask));
        }
    }
    XDestroyImage(x);
    if (!image.save(QString::fromLocal8Bit(file), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", file);
        return 1;
    }
    return 0;
}

int Close(Display* d, Window w) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW asks the program to close the window
    // itself, as a window manager's close box does, instead of destroying the window.
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    // XSync sends the event and waits for the server, so the event has left before main closes the
    // display.
    XSync(d, False);
    return 0;
}

} // namespace

// Exits with 0 on success, 1 when find matches nothing or shot fails, and 2 for wrong arguments,
// no display or an unknown command.
int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s find TITLE | shot FILE | close ID\n", argv[0]);
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    const std::string command = argv[1];
    int rc = 2;
    if (command == "find") {
        const Window w = Find(d, DefaultRootWindow(d), argv[2]);
        if (w != 0) {
            std::printf("0x%lx\n", w);
        }
        rc = w != 0 ? 0 : 1;
    } else if (command == "shot") {
        rc = Shot(d, argv[2]);
    } else if (command == "close") {
        // Base 0 lets strtoul read the 0x-prefixed id that find prints, so find's output can be
        // passed straight back.
        rc = Close(d, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)));
    }
    XCloseDisplay(d);
    return rc;
}
