// closetestapp: an X11 application for the closer's tests, one top-level
// window whose answer to the close request is chosen on the command line:
//
//   --on-close close       closes at once
//   --on-close ignore      does nothing
//   --on-close save        asks "Save changes?" (Enter: yes), then shows a
//                          "Save As" dialog with a text field (Ctrl+A
//                          clears it, typed characters go in, Enter writes
//                          the document to the typed path and ends)
//   --on-close filedialog  shows the "Save As" dialog at once, with the
//                          window role a GTK file dialog has
//   --on-close yesno       asks "Quit?" (Enter: ends without saving)
//   --on-close twice       asks "Save changes?", then "Really quit?" (both
//                          plain questions; Enter on the second ends it)
//   --on-close stubborn    asks a question that Enter never answers
//
// Other options: --title TEXT, --net-name-hex HEX (raw _NET_WM_NAME bytes),
// --wm-name-hex HEX (raw WM_NAME bytes, no _NET_WM_NAME), --huge-title N,
// --type dock|desktop, --content TEXT (the document), --log FILE (every
// event as a line: "ready", "typed-question:<chars>", "saved:<path>", "exit"),
// --unmapped 1 (never shown), --iconic 1 (starts minimised), --windows N
// (N windows titled TEXT1 ... TEXTN, mapped in that order, each closing on
// its own; the program ends with the last).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

Display* g_display = nullptr;
std::string g_log;

void Log(const std::string& line) {
    if (!g_log.empty()) {
        std::ofstream(g_log, std::ios::app) << line << "\n";
    }
}

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

Atom A(const char* name) {
    return XInternAtom(g_display, name, False);
}

void SetProperty(Window w, const char* property, const char* type, const std::string& bytes) {
    XChangeProperty(g_display, w, A(property), A(type), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
}

void SetTitle(Window w, const std::string& title) {
    SetProperty(w, "_NET_WM_NAME", "UTF8_STRING", title);
    SetProperty(w, "WM_NAME", "UTF8_STRING", title);
}

Window MakeWindow(const std::string& title, Window owner, int width, int height) {
    int screen = DefaultScreen(g_display);
    Window w =
        XCreateSimpleWindow(g_display, RootWindow(g_display, screen), 100, 100, width, height, 1,
                            BlackPixel(g_display, screen), WhitePixel(g_display, screen));
    XSelectInput(g_display, w, KeyPressMask | ExposureMask | StructureNotifyMask);
    Atom deleteWindow = A("WM_DELETE_WINDOW");
    XSetWMProtocols(g_display, w, &deleteWindow, 1);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(g_display, w, &hints);
    XClassHint klass{const_cast<char*>("closetestapp"), const_cast<char*>("Closetestapp")};
    XSetClassHint(g_display, w, &klass);
    if (!title.empty()) {
        SetTitle(w, title);
    }
    if (owner != 0) {
        XSetTransientForHint(g_display, w, owner);
        Atom dialog = A("_NET_WM_WINDOW_TYPE_DIALOG");
        XChangeProperty(g_display, w, A("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&dialog), 1);
        Atom modal = A("_NET_WM_STATE_MODAL");
        XChangeProperty(g_display, w, A("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&modal), 1);
    }
    return w;
}

enum class Dialog { kNone, kQuestion, kSecondQuestion, kSaveAs, kStubborn };

struct State {
    std::string mode = "close";
    int open = 1;  // windows still open (--windows)
    std::string content;
    Window main = 0;
    Window dialog = 0;
    Dialog kind = Dialog::kNone;
    std::string typed;
};

void Show(State& s, Dialog kind, const char* title, bool fileRole = false) {
    if (s.dialog != 0) {
        XDestroyWindow(g_display, s.dialog);
    }
    s.kind = kind;
    s.typed.clear();
    s.dialog = MakeWindow(title, s.main, 360, 100);
    if (fileRole) {
        SetProperty(s.dialog, "WM_WINDOW_ROLE", "STRING", "GtkFileChooserDialog");
    }
    XMapRaised(g_display, s.dialog);
}

[[noreturn]] void End() {
    Log("exit");
    XCloseDisplay(g_display);
    std::exit(0);
}

void Save(const State& s) {
    int fd = open(s.typed.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        Log("save-failed:" + s.typed + ":" + std::strerror(errno));
        return;
    }
    ssize_t written = write(fd, s.content.data(), s.content.size());
    close(fd);
    Log((written == static_cast<ssize_t>(s.content.size()) ? "saved:" : "save-short:") + s.typed);
}

void OnClose(State& s) {
    Log("close-request");
    if (s.mode == "close") {
        End();
    } else if (s.mode == "save" || s.mode == "twice") {
        Show(s, Dialog::kQuestion, "Save changes?");
    } else if (s.mode == "filedialog") {
        Show(s, Dialog::kSaveAs, "Save As", true);
    } else if (s.mode == "yesno") {
        Show(s, Dialog::kSecondQuestion, "Quit?");
    } else if (s.mode == "stubborn") {
        Show(s, Dialog::kStubborn, "Are you sure?");
    }
}

void OnKey(State& s, XKeyEvent& key) {
    char text[32] = {};
    KeySym sym = NoSymbol;
    int n = XLookupString(&key, text, sizeof text - 1, &sym, nullptr);
    const bool enter = sym == XK_Return || sym == XK_KP_Enter;
    if (s.kind == Dialog::kSaveAs) {
        if (enter) {
            Save(s);
            End();
        }
        if ((key.state & ControlMask) != 0) {
            if (sym == XK_a || sym == XK_A) {
                s.typed.clear();  // stands for selecting the whole field
            }
            return;
        }
        s.typed.append(text, n);
        XClearArea(g_display, s.dialog, 0, 0, 0, 0, True);
        return;
    }
    if (!enter) {
        if (n > 0 && (key.state & ControlMask) == 0) {
            Log("typed-question:" + std::string(text, n));
        }
        return;
    }
    switch (s.kind) {
        case Dialog::kQuestion:
            if (s.mode == "twice") {
                Show(s, Dialog::kSecondQuestion, "Really quit?");
            } else {
                Show(s, Dialog::kSaveAs, "Save As");
            }
            break;
        case Dialog::kSecondQuestion:
            End();
        default:
            break;
    }
}

void Draw(const State& s, Window w) {
    GC gc = DefaultGC(g_display, DefaultScreen(g_display));
    std::string text = w == s.main                 ? "unsaved document: " + s.content
                       : s.kind == Dialog::kSaveAs ? "Name: " + s.typed
                                                   : "Press Enter to answer";
    XDrawString(g_display, w, gc, 10, 30, text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

int main(int argc, char** argv) {
    State s;
    std::string title = "closetestapp";
    std::string netNameHex;
    std::string wmNameHex;
    std::string type;
    size_t huge = 0;
    bool unmapped = false;
    bool iconic = false;
    int windows = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        std::string value = argv[i + 1];
        if (option == "--title") {
            title = value;
        } else if (option == "--on-close") {
            s.mode = value;
        } else if (option == "--net-name-hex") {
            netNameHex = value;
        } else if (option == "--wm-name-hex") {
            wmNameHex = value;
        } else if (option == "--huge-title") {
            huge = std::stoul(value);
        } else if (option == "--type") {
            type = value;
        } else if (option == "--content") {
            s.content = value;
        } else if (option == "--log") {
            g_log = value;
        } else if (option == "--unmapped") {
            unmapped = value == "1";
        } else if (option == "--iconic") {
            iconic = value == "1";
        } else if (option == "--windows") {
            windows = std::stoi(value);
        }
    }
    if (s.content.empty()) {
        s.content = "document of " + title;
    }
    g_display = XOpenDisplay(nullptr);
    if (g_display == nullptr) {
        return 1;
    }
    s.main = MakeWindow(huge > 0 ? std::string(huge, 'x') : title, 0, 400, 200);
    if (!netNameHex.empty()) {
        SetProperty(s.main, "_NET_WM_NAME", "UTF8_STRING", FromHex(netNameHex));
    }
    if (!wmNameHex.empty()) {
        XDeleteProperty(g_display, s.main, A("_NET_WM_NAME"));
        SetProperty(s.main, "WM_NAME", "STRING", FromHex(wmNameHex));
    }
    if (!type.empty()) {
        Atom t = A(type == "dock" ? "_NET_WM_WINDOW_TYPE_DOCK" : "_NET_WM_WINDOW_TYPE_DESKTOP");
        XChangeProperty(g_display, s.main, A("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&t), 1);
    }
    if (iconic) {
        XWMHints hints{};
        hints.flags = InputHint | StateHint;
        hints.input = True;
        hints.initial_state = IconicState;
        XSetWMHints(g_display, s.main, &hints);
    }
    if (windows > 0) {
        // Many windows of one client: the first is the main one.
        SetTitle(s.main, title + "1");
        XMapWindow(g_display, s.main);
        for (int i = 2; i <= windows; ++i) {
            XMapWindow(g_display, MakeWindow(title + std::to_string(i), 0, 200, 100));
            XSync(g_display, False);
        }
        s.open = windows;
    } else if (!unmapped) {
        XMapWindow(g_display, s.main);
    }
    XSync(g_display, False);
    Log("ready");
    Atom protocols = A("WM_PROTOCOLS");
    Atom deleteWindow = A("WM_DELETE_WINDOW");
    for (;;) {
        XEvent event;
        XNextEvent(g_display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == protocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
            if (windows > 0) {
                XDestroyWindow(g_display, event.xclient.window);
                XFlush(g_display);
                Log("closed-one");
                if (--s.open == 0) {
                    End();
                }
            } else if (event.xclient.window == s.main) {
                OnClose(s);
            }
        } else if (event.type == KeyPress && event.xkey.window == s.dialog) {
            OnKey(s, event.xkey);
        } else if (event.type == Expose && event.xexpose.count == 0) {
            Draw(s, event.xexpose.window);
        }
    }
}
