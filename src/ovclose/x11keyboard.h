// CX11Keyboard: key presses synthesised with the XTEST extension, as if the
// user typed them; they reach whichever window has the keyboard focus, so
// the caller checks the focus first.
//
// Typing must give the same characters whatever the user left behind: for
// the time of a Typing scope the first layout group is locked and Caps Lock
// is released (both restored afterwards); a character that no key of the
// layout gives is put on a spare key code for the moment of its press.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "contracts/export.h"

struct _XDisplay;

class AW_EXPORT CX11Keyboard {
public:
    explicit CX11Keyboard(_XDisplay* display);

    // Whether the server offers XTEST.
    bool Available() const { return m_available; }

    // Ctrl+A: selects the whole text of a text field.
    void SelectAll() { Control('a'); }
    // Ctrl and a lower-case letter.
    void Control(char letter);
    // Types the UTF-8 text character by character.
    void Type(const std::string& text);
    // Return.
    void Enter();

private:
    struct Key {
        unsigned char code = 0;
        bool shift = false;
    };
    class Scope;
    void Load();
    bool Find(unsigned long keysym, Key* key);
    void Press(const Key& key, bool withControl = false);
    void PressSpare(unsigned long keysym);
    unsigned char CodeOf(unsigned long keysym);

    _XDisplay* m_display;
    bool m_available = false;
    std::map<unsigned long, Key> m_keys;  // keysym -> key of the first group
};
