// XTEST typing.
#include "ovclose/x11keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Unicode characters outside Latin-1 have keysyms of their own range.
constexpr unsigned long kUnicodeKeysym = 0x01000000;
// Clients fetch a changed key map when told of it; the press waits for that.
constexpr int kRemapSettleMs = 50;

unsigned long KeysymOf(char32_t c) {
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) {
        return c;
    }
    return kUnicodeKeysym | c;
}

std::u32string Decode(const std::string& text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + k < text.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out += c;
        i += length;
    }
    return out;
}

}  // namespace

// Locks group 1 and releases Caps Lock for its life.
class CX11Keyboard::Scope {
public:
    explicit Scope(Display* display) : m_display(display) {
        XkbStateRec state{};
        if (XkbGetState(display, XkbUseCoreKbd, &state) == Success) {
            m_group = state.locked_group;
            m_capsLocked = (state.locked_mods & LockMask) != 0;
            if (m_group != 0) {
                XkbLockGroup(display, XkbUseCoreKbd, 0);
            }
            if (m_capsLocked) {
                XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0);
            }
            XSync(display, False);
        }
    }
    ~Scope() {
        if (m_group != 0) {
            XkbLockGroup(m_display, XkbUseCoreKbd, m_group);
        }
        if (m_capsLocked) {
            XkbLockModifiers(m_display, XkbUseCoreKbd, LockMask, LockMask);
        }
        XSync(m_display, False);
    }

private:
    Display* m_display;
    int m_group = 0;
    bool m_capsLocked = false;
};

CX11Keyboard::CX11Keyboard(_XDisplay* display) : m_display(display) {
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    m_available =
        display != nullptr && XTestQueryExtension(display, &event, &error, &major, &minor) == True;
}

void CX11Keyboard::Load() {
    m_keys.clear();
    int first = 0;
    int last = 0;
    XDisplayKeycodes(m_display, &first, &last);
    for (int level = 0; level < 2; ++level) {
        for (int code = first; code <= last; ++code) {
            KeySym sym = XkbKeycodeToKeysym(m_display, static_cast<KeyCode>(code), 0, level);
            if (sym != NoSymbol) {
                m_keys.try_emplace(sym, Key{static_cast<unsigned char>(code), level == 1});
            }
        }
    }
}

bool CX11Keyboard::Find(unsigned long keysym, Key* key) {
    auto it = m_keys.find(keysym);
    if (it == m_keys.end()) {
        return false;
    }
    *key = it->second;
    return true;
}

unsigned char CX11Keyboard::CodeOf(unsigned long keysym) {
    Key key;
    if (Find(keysym, &key)) {
        return key.code;
    }
    return XKeysymToKeycode(m_display, keysym);
}

void CX11Keyboard::Press(const Key& key, bool withControl) {
    const KeyCode shift = CodeOf(XK_Shift_L);
    const KeyCode control = CodeOf(XK_Control_L);
    if (withControl && control != 0) {
        XTestFakeKeyEvent(m_display, control, True, CurrentTime);
    }
    if (key.shift && shift != 0) {
        XTestFakeKeyEvent(m_display, shift, True, CurrentTime);
    }
    XTestFakeKeyEvent(m_display, key.code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, key.code, False, CurrentTime);
    if (key.shift && shift != 0) {
        XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
    }
    if (withControl && control != 0) {
        XTestFakeKeyEvent(m_display, control, False, CurrentTime);
    }
}

void CX11Keyboard::PressSpare(unsigned long keysym) {
    int first = 0;
    int last = 0;
    XDisplayKeycodes(m_display, &first, &last);
    int perCode = 0;
    KeySym* map =
        XGetKeyboardMapping(m_display, static_cast<KeyCode>(first), last - first + 1, &perCode);
    if (map == nullptr) {
        return;
    }
    int spare = 0;
    for (int code = last; code >= first && spare == 0; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i) {
            empty = empty && map[(code - first) * perCode + i] == NoSymbol;
        }
        if (empty) {
            spare = code;
        }
    }
    XFree(map);
    if (spare == 0) {
        return;
    }
    KeySym syms[2] = {keysym, keysym};
    XChangeKeyboardMapping(m_display, spare, 2, syms, 1);
    XSync(m_display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(kRemapSettleMs));
    Press(Key{static_cast<unsigned char>(spare), false});
    XSync(m_display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(kRemapSettleMs));
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(m_display, spare, 2, none, 1);
    XSync(m_display, False);
}

void CX11Keyboard::Control(char letter) {
    if (!m_available) {
        return;
    }
    Scope scope(m_display);
    Load();
    Key key;
    if (Find(static_cast<unsigned char>(letter), &key)) {
        key.shift = false;
        Press(key, true);
    }
    XSync(m_display, False);
}

void CX11Keyboard::Type(const std::string& text) {
    if (!m_available) {
        return;
    }
    Scope scope(m_display);
    Load();
    for (char32_t c : Decode(text)) {
        unsigned long keysym = KeysymOf(c);
        Key key;
        if (Find(keysym, &key)) {
            Press(key);
        } else {
            PressSpare(keysym);
        }
    }
    XSync(m_display, False);
}

void CX11Keyboard::Enter() {
    if (!m_available) {
        return;
    }
    Scope scope(m_display);
    Load();
    Key enter;
    if (Find(XK_Return, &enter)) {
        enter.shift = false;
        Press(enter);
    }
    XSync(m_display, False);
}
