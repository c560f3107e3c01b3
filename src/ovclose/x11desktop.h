// CX11Desktop: the closer's view of an X11 desktop through the window
// manager's standard hints (EWMH, ICCCM): the application windows topmost
// first, their titles, activation, the close request, the pop-ups an
// application shows, and the forced end of a client.
//
// X errors never end the closer: while a desktop is open, a handler of its
// own takes every protocol error (a window that went away between two
// requests is the usual one) and the request simply yields nothing. When the
// connection itself breaks (the server ended), Lost() turns true and every
// call yields nothing from then on.
//
// Windows are X ids; Xlib's own headers stay out of this one, since their
// macros clash with other libraries' names.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "contracts/export.h"

struct _XDisplay;
using XWindowId = unsigned long;

class AW_EXPORT CX11Desktop {
public:
    CX11Desktop();
    ~CX11Desktop();
    CX11Desktop(const CX11Desktop&) = delete;
    CX11Desktop& operator=(const CX11Desktop&) = delete;

    // Connects to the display (empty: the one DISPLAY names). false when
    // there is no X server to reach (no DISPLAY, a Wayland session without
    // Xwayland, refused authority).
    bool Open(const std::string& displayName = {});
    void Close();
    bool IsOpen() const { return m_display != nullptr; }
    bool Lost() const { return m_lost; }
    _XDisplay* Display() const { return m_display; }

    // The windows that stand for applications, topmost first: managed,
    // visible (normal or minimised), not a dock or desktop, not a pop-up of
    // another managed window (it is handled with its owner), with a title.
    std::vector<XWindowId> ApplicationWindows();

    // The window's title (its EWMH name, else its ICCCM name) as single-line
    // UTF-8 (windowtext.h); empty when it has none.
    std::string Title(XWindowId window);
    // Its ICCCM window role (the toolkit names its file dialogs there).
    std::string Role(XWindowId window);
    // Whether the window is still there for its user: not destroyed, and
    // still managed (an application that only hides its window on closing
    // has closed it).
    bool Exists(XWindowId window);
    bool IsMinimised(XWindowId window);

    // Asks the window manager to restore, raise and focus the window.
    void Activate(XWindowId window);
    // Raises and focuses the window directly, for a desktop whose manager
    // does not do it.
    void ForceFocus(XWindowId window);
    // Whether the keyboard focus is on the window or inside it.
    bool HasFocus(XWindowId window);

    // The close request a user makes with the title bar's close button.
    void RequestClose(XWindowId window);
    // The application's topmost visible pop-up: a window transient for it
    // (directly or through another pop-up), or a dialog of its client group
    // transient for no window in particular. 0 when there is none.
    XWindowId TopPopup(XWindowId window);
    // Ends the window's client by closing its connection to the display
    // (what a window manager does with an application that does not answer).
    void Kill(XWindowId window);

    // Sends what is queued and waits for the server to handle it.
    void Sync();

private:
    struct Atoms;
    bool Supported(unsigned long atom);
    std::vector<XWindowId> ClientList(bool* fromManager);
    std::vector<unsigned long> Property32(XWindowId window, unsigned long property,
                                          unsigned long type, long most);
    bool PropertyBytes(XWindowId window, unsigned long property, std::string* bytes,
                       unsigned long* type);
    long WmState(XWindowId window);
    XWindowId TransientFor(XWindowId window);
    XWindowId ClientLeader(XWindowId window);
    bool HasType(XWindowId window, unsigned long type);
    bool HasState(XWindowId window, unsigned long state);
    bool IsVisible(XWindowId window);
    bool IsManagedList(const std::vector<XWindowId>& list, XWindowId window) const;
    bool SharesLeader(const std::vector<XWindowId>& clients, XWindowId window);
    void SendToRoot(XWindowId window, unsigned long type, long l0, long l1, long l2);

    _XDisplay* m_display = nullptr;
    Atoms* m_atoms = nullptr;
    XWindowId m_root = 0;
    std::vector<unsigned long> m_supported;
    bool m_lost = false;
};
