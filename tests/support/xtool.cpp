// awtest_xtool: small X11 jobs for desktop tests, on the display that
// DISPLAY names. Status 0 when done.
//   awtest_xtool shot FILE.png   saves the whole screen as a PNG file, a
//                                picture of what a person would have seen
//   awtest_xtool managed         maps a probe window and waits (60 s at
//                                most) until the window manager manages
//                                it: a manager that has only just started
//                                can drop a map request, so tests start
//                                their programs after this
// Qt first: Xlib's macros (Status, None, ...) break Qt's headers.
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

bool Managed(Display* display, Window window) {
    Atom wmState = XInternAtom(display, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool managed = XGetWindowProperty(display, window, wmState, 0, 2, False, wmState, &type,
                                      &format, &count, &after, &data) == Success &&
                   count > 0;
    if (data != nullptr) {
        XFree(data);
    }
    return managed;
}

int WaitManaged(Display* display) {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int result = 1;
    while (std::chrono::steady_clock::now() < end) {
        XMapWindow(display, window);
        XSync(display, False);
        auto retry = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < retry && !Managed(display, window)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (Managed(display, window)) {
            result = 0;
            break;
        }
        XUnmapWindow(display, window);
        XSync(display, False);
    }
    XDestroyWindow(display, window);
    XSync(display, False);
    return result;
}

int Shot(Display* display, const char* file) {
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    XImage* image =
        XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return 1;
    }
    QImage picture(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < attributes.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            // TrueColor with the masks the visual gives.
            auto channel = [&](unsigned long mask) {
                int shift = 0;
                while (mask != 0 && (mask & 1) == 0) {
                    mask >>= 1;
                    ++shift;
                }
                unsigned long value = (pixel >> shift) & mask;
                return mask == 0 ? 0 : static_cast<int>(value * 255 / mask);
            };
            line[x] = qRgb(channel(image->red_mask), channel(image->green_mask),
                           channel(image->blue_mask));
        }
    }
    XDestroyImage(image);
    return picture.save(QString::fromLocal8Bit(file), "PNG") ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool shot = argc == 3 && std::strcmp(argv[1], "shot") == 0;
    const bool managed = argc == 2 && std::strcmp(argv[1], "managed") == 0;
    if (!shot && !managed) {
        std::fprintf(stderr, "usage: %s shot FILE.png | managed\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    int result = shot ? Shot(display, argv[2]) : WaitManaged(display);
    XCloseDisplay(display);
    return result;
}
