// The X11 desktop over Xlib.
#include "ovclose/x11desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "ovapi/watch.h"
#include "ovclose/closeapp.h"
#include "ovclose/windowtext.h"

namespace {

// ICCCM WM_STATE values.
constexpr long kWithdrawnState = 0;
constexpr long kNormalState = 1;
constexpr long kIconicState = 3;
// EWMH source indication of a pager: window managers honour it without
// applying their focus-stealing prevention.
constexpr long kSourcePager = 2;
// Bounds on what is read of another client's property.
constexpr long kMostWindows = 4096;
constexpr long kMostTitleLongs = 1024;  // 4 KiB of title
constexpr int kMostTransientSteps = 8;

// Protocol errors are expected (windows vanish between requests) and never
// fatal; Xlib's handlers are process-wide, so one is set while any desktop
// is open.
std::mutex g_handlerMutex;
int g_openDesktops = 0;
XErrorHandler g_previousHandler = nullptr;
XIOErrorHandler g_previousIoHandler = nullptr;

int IgnoreError(Display*, XErrorEvent* error) {
    if (WatchWanted(kCloseModule, kWatchDetail)) {
        WatchLine(kCloseModule, kWatchDetail, "X error %d on request %d for 0x%lx\n",
                  error->error_code, error->request_code, error->resourceid);
    }
    return 0;
}

// Xlib's own handler for a broken connection ends the process; the closer
// finishes its report instead (the per-display exit handler marks it lost).
int NoteBrokenConnection(Display*) {
    return 0;
}

void ConnectionLost(Display*, void* data) {
    *static_cast<bool*>(data) = true;
    WatchLine(kCloseModule, kWatchError, "the connection to the X display broke\n");
}

}  // namespace

struct CX11Desktop::Atoms {
    Atom clientList, clientListStacking, supported, activeWindow, closeWindow;
    Atom wmWindowType, typeDock, typeDesktop, typeDialog;
    Atom wmState, netWmState, stateModal, stateHidden;
    Atom netWmName, utf8String, compoundText, wmProtocols, wmDeleteWindow, wmWindowRole;
    Atom wmClientLeader, netSupportingWmCheck;
};

CX11Desktop::CX11Desktop() = default;

CX11Desktop::~CX11Desktop() {
    Close();
}

bool CX11Desktop::Open(const std::string& displayName) {
    Close();
    ::Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        if (g_openDesktops++ == 0) {
            g_previousHandler = XSetErrorHandler(IgnoreError);
            g_previousIoHandler = XSetIOErrorHandler(NoteBrokenConnection);
        }
    }
    m_lost = false;
    XSetIOErrorExitHandler(display, ConnectionLost, &m_lost);
    m_display = display;
    m_root = DefaultRootWindow(display);
    m_atoms = new Atoms;
    const char* names[] = {"_NET_CLIENT_LIST",
                           "_NET_CLIENT_LIST_STACKING",
                           "_NET_SUPPORTED",
                           "_NET_ACTIVE_WINDOW",
                           "_NET_CLOSE_WINDOW",
                           "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_WINDOW_TYPE_DOCK",
                           "_NET_WM_WINDOW_TYPE_DESKTOP",
                           "_NET_WM_WINDOW_TYPE_DIALOG",
                           "WM_STATE",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_MODAL",
                           "_NET_WM_STATE_HIDDEN",
                           "_NET_WM_NAME",
                           "UTF8_STRING",
                           "COMPOUND_TEXT",
                           "WM_PROTOCOLS",
                           "WM_DELETE_WINDOW",
                           "WM_WINDOW_ROLE",
                           "WM_CLIENT_LEADER",
                           "_NET_SUPPORTING_WM_CHECK"};
    constexpr int kCount = sizeof names / sizeof names[0];
    static_assert(sizeof(Atoms) == kCount * sizeof(Atom));
    XInternAtoms(display, const_cast<char**>(names), kCount, False,
                 reinterpret_cast<Atom*>(m_atoms));
    m_supported = Property32(m_root, m_atoms->supported, XA_ATOM, kMostWindows);
    return true;
}

void CX11Desktop::Close() {
    if (m_display == nullptr) {
        return;
    }
    XCloseDisplay(m_display);
    m_display = nullptr;
    delete m_atoms;
    m_atoms = nullptr;
    m_supported.clear();
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    if (--g_openDesktops == 0) {
        XSetErrorHandler(g_previousHandler);
        XSetIOErrorHandler(g_previousIoHandler);
    }
}

void CX11Desktop::Sync() {
    if (m_display != nullptr && !m_lost) {
        XSync(m_display, False);
    }
}

bool CX11Desktop::Supported(unsigned long atom) {
    return std::find(m_supported.begin(), m_supported.end(), atom) != m_supported.end();
}

std::vector<unsigned long> CX11Desktop::Property32(XWindowId window, unsigned long property,
                                                   unsigned long type, long most) {
    std::vector<unsigned long> values;
    if (m_display == nullptr || m_lost || window == 0) {
        return values;
    }
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, window, property, 0, most, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32 && (type == AnyPropertyType || actualType == type)) {
            // Xlib hands 32-bit items out as longs.
            const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
            values.assign(items, items + count);
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return values;
}

bool CX11Desktop::PropertyBytes(XWindowId window, unsigned long property, std::string* bytes,
                                unsigned long* type) {
    bytes->clear();
    *type = None;
    if (m_display == nullptr || m_lost || window == 0) {
        return false;
    }
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Atom actualType = None;
    bool ok =
        XGetWindowProperty(m_display, window, property, 0, kMostTitleLongs, False, AnyPropertyType,
                           &actualType, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 8;
    if (ok) {
        bytes->assign(reinterpret_cast<const char*>(data), count);
        *type = actualType;
    }
    if (data != nullptr) {
        XFree(data);
    }
    return ok;
}

std::vector<XWindowId> CX11Desktop::ClientList(bool* fromManager) {
    *fromManager = true;
    std::vector<unsigned long> list =
        Property32(m_root, m_atoms->clientListStacking, XA_WINDOW, kMostWindows);
    if (!list.empty()) {
        std::reverse(list.begin(), list.end());  // the property lists bottom to top
        return list;
    }
    list = Property32(m_root, m_atoms->clientList, XA_WINDOW, kMostWindows);
    if (!list.empty()) {
        return list;
    }
    // No EWMH manager: the root's children, topmost first; under a manager
    // that reparents, the client inside each frame is the one with WM_STATE.
    *fromManager = false;
    std::vector<XWindowId> windows;
    if (m_lost) {
        return windows;
    }
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(m_display, m_root, &rootReturn, &parent, &children, &count) == 0) {
        return windows;
    }
    for (unsigned int i = count; i-- > 0;) {
        Window top = children[i];
        if (WmState(top) >= 0) {
            windows.push_back(top);
            continue;
        }
        Window* inner = nullptr;
        unsigned int innerCount = 0;
        bool found = false;
        if (XQueryTree(m_display, top, &rootReturn, &parent, &inner, &innerCount) != 0) {
            for (unsigned int j = 0; j < innerCount && !found; ++j) {
                if (WmState(inner[j]) >= 0) {
                    windows.push_back(inner[j]);
                    found = true;
                }
            }
            if (inner != nullptr) {
                XFree(inner);
            }
        }
        if (!found) {
            windows.push_back(top);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return windows;
}

long CX11Desktop::WmState(XWindowId window) {
    std::vector<unsigned long> state = Property32(window, m_atoms->wmState, m_atoms->wmState, 2);
    return state.empty() ? -1 : static_cast<long>(state[0]);
}

XWindowId CX11Desktop::TransientFor(XWindowId window) {
    std::vector<unsigned long> owner = Property32(window, XA_WM_TRANSIENT_FOR, XA_WINDOW, 1);
    return owner.empty() ? 0 : owner[0];
}

XWindowId CX11Desktop::ClientLeader(XWindowId window) {
    std::vector<unsigned long> leader = Property32(window, m_atoms->wmClientLeader, XA_WINDOW, 1);
    return leader.empty() ? 0 : leader[0];
}

bool CX11Desktop::HasType(XWindowId window, unsigned long type) {
    std::vector<unsigned long> types = Property32(window, m_atoms->wmWindowType, XA_ATOM, 64);
    return std::find(types.begin(), types.end(), type) != types.end();
}

bool CX11Desktop::HasState(XWindowId window, unsigned long state) {
    std::vector<unsigned long> states = Property32(window, m_atoms->netWmState, XA_ATOM, 64);
    return std::find(states.begin(), states.end(), state) != states.end();
}

bool CX11Desktop::IsVisible(XWindowId window) {
    if (m_lost) {
        return false;
    }
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(m_display, window, &attributes) == 0 || attributes.override_redirect) {
        return false;
    }
    long state = WmState(window);
    if (state >= 0) {
        return state == kNormalState || state == kIconicState;
    }
    return attributes.map_state == IsViewable;
}

bool CX11Desktop::IsManagedList(const std::vector<XWindowId>& list, XWindowId window) const {
    return std::find(list.begin(), list.end(), window) != list.end();
}

std::vector<XWindowId> CX11Desktop::ApplicationWindows() {
    std::vector<XWindowId> windows;
    if (m_display == nullptr || m_lost) {
        return windows;
    }
    bool fromManager = false;
    std::vector<XWindowId> clients = ClientList(&fromManager);
    for (XWindowId window : clients) {
        if (!IsVisible(window) || HasType(window, m_atoms->typeDock) ||
            HasType(window, m_atoms->typeDesktop)) {
            continue;
        }
        XWindowId owner = TransientFor(window);
        if (owner != 0 && owner != m_root && IsManagedList(clients, owner)) {
            continue;
        }
        if (owner == m_root && SharesLeader(clients, window)) {
            continue;  // a dialog of another listed window's group
        }
        if (Title(window).empty()) {
            continue;
        }
        windows.push_back(window);
    }
    return windows;
}

bool CX11Desktop::SharesLeader(const std::vector<XWindowId>& clients, XWindowId window) {
    XWindowId leader = ClientLeader(window);
    if (leader == 0) {
        return false;
    }
    for (XWindowId other : clients) {
        if (other != window && TransientFor(other) == 0 && ClientLeader(other) == leader) {
            return true;
        }
    }
    return false;
}

std::string CX11Desktop::Title(XWindowId window) {
    std::string bytes;
    unsigned long type = None;
    if (PropertyBytes(window, m_atoms->netWmName, &bytes, &type) && type == m_atoms->utf8String) {
        std::string title = TitleText(bytes, TitleEncoding::kUtf8);
        if (!title.empty()) {
            return title;
        }
    }
    if (!PropertyBytes(window, XA_WM_NAME, &bytes, &type)) {
        return {};
    }
    if (type == m_atoms->utf8String) {
        return TitleText(bytes, TitleEncoding::kUtf8);
    }
    if (type == m_atoms->compoundText) {
        XTextProperty text{};
        text.value = reinterpret_cast<unsigned char*>(bytes.data());
        text.encoding = type;
        text.format = 8;
        text.nitems = bytes.size();
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(m_display, &text, &list, &count) >= Success &&
            list != nullptr) {
            std::string joined;
            for (int i = 0; i < count; ++i) {
                joined += list[i];
            }
            XFreeStringList(list);
            return TitleText(joined, TitleEncoding::kUtf8);
        }
    }
    // STRING is Latin-1; anything else is read as such rather than dropped.
    return TitleText(bytes, TitleEncoding::kLatin1);
}

std::string CX11Desktop::Role(XWindowId window) {
    std::string bytes;
    unsigned long type = None;
    if (!PropertyBytes(window, m_atoms->wmWindowRole, &bytes, &type)) {
        return {};
    }
    return TitleText(bytes, TitleEncoding::kLatin1);
}

bool CX11Desktop::Exists(XWindowId window) {
    if (m_display == nullptr || m_lost) {
        return false;
    }
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(m_display, window, &attributes) == 0) {
        return false;
    }
    bool fromManager = false;
    std::vector<XWindowId> clients = ClientList(&fromManager);
    if (fromManager) {
        return IsManagedList(clients, window);
    }
    long state = WmState(window);
    return state >= 0 ? state != kWithdrawnState : attributes.map_state != IsUnmapped;
}

bool CX11Desktop::IsMinimised(XWindowId window) {
    return WmState(window) == kIconicState || HasState(window, m_atoms->stateHidden);
}

void CX11Desktop::SendToRoot(XWindowId window, unsigned long type, long l0, long l1, long l2) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void CX11Desktop::Activate(XWindowId window) {
    if (m_display == nullptr || m_lost) {
        return;
    }
    if (IsMinimised(window)) {
        // ICCCM: mapping an iconic window asks for its normal state.
        XMapRaised(m_display, window);
    }
    if (Supported(m_atoms->activeWindow)) {
        SendToRoot(window, m_atoms->activeWindow, kSourcePager, CurrentTime, 0);
    } else {
        ForceFocus(window);
    }
    XFlush(m_display);
}

void CX11Desktop::ForceFocus(XWindowId window) {
    if (m_display == nullptr || m_lost) {
        return;
    }
    XRaiseWindow(m_display, window);
    XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
    XFlush(m_display);
}

bool CX11Desktop::HasFocus(XWindowId window) {
    if (m_display == nullptr || m_lost) {
        return false;
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    for (int depth = 0; focus != None && focus != PointerRoot && depth < 64; ++depth) {
        if (focus == window) {
            return true;
        }
        if (focus == m_root) {
            return false;
        }
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(m_display, focus, &rootReturn, &parent, &children, &count) == 0) {
            return false;
        }
        if (children != nullptr) {
            XFree(children);
        }
        focus = parent;
    }
    return false;
}

void CX11Desktop::RequestClose(XWindowId window) {
    if (m_display == nullptr || m_lost) {
        return;
    }
    if (Supported(m_atoms->closeWindow)) {
        SendToRoot(window, m_atoms->closeWindow, CurrentTime, kSourcePager, 0);
        XFlush(m_display);
        return;
    }
    std::vector<unsigned long> protocols = Property32(window, m_atoms->wmProtocols, XA_ATOM, 64);
    if (std::find(protocols.begin(), protocols.end(), m_atoms->wmDeleteWindow) == protocols.end()) {
        // A client that cannot be asked can only be ended, as a window
        // manager would.
        Kill(window);
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = m_atoms->wmProtocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(m_atoms->wmDeleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, window, False, NoEventMask, &event);
    XFlush(m_display);
}

XWindowId CX11Desktop::TopPopup(XWindowId window) {
    if (m_display == nullptr || m_lost) {
        return 0;
    }
    bool fromManager = false;
    std::vector<XWindowId> clients = ClientList(&fromManager);
    XWindowId leader = ClientLeader(window);
    for (XWindowId candidate : clients) {
        if (candidate == window || WmState(candidate) == kIconicState || !IsVisible(candidate)) {
            continue;
        }
        const XWindowId direct = TransientFor(candidate);
        XWindowId owner = direct;
        for (int step = 0; owner != 0 && owner != m_root && step < kMostTransientSteps; ++step) {
            if (owner == window) {
                return candidate;
            }
            owner = TransientFor(owner);
        }
        // A dialog for the whole client group: toolkits mark it transient
        // for the root, or only modal.
        if (leader != 0 && ClientLeader(candidate) == leader) {
            const bool modal = HasState(candidate, m_atoms->stateModal);
            if ((direct == m_root && (modal || HasType(candidate, m_atoms->typeDialog))) ||
                (direct == 0 && modal)) {
                return candidate;
            }
        }
    }
    return 0;
}

void CX11Desktop::Kill(XWindowId window) {
    if (m_display == nullptr || m_lost) {
        return;
    }
    XKillClient(m_display, window);
    XFlush(m_display);
}
