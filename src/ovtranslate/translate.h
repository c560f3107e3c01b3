// Run-time translation of the programs' English texts. A program picks its
// language once at start-up (ReadLocalLang, then SetLocalLang) and passes
// every text it shows through GetTranslateText. Language files are
// "<name>.lng" in the program directory; the choice is the key LocalLang of
// section Language in "local.ini" there. Nothing here logs or throws.
#pragma once

#include <initializer_list>
#include <string>

#include "contracts/export.h"

// Loads the language name's file over the current table. Returns 1 when the
// file was loaded (the name is then the current language) or the name is
// empty (nothing loaded); 0 for a null name, a name holding '/', or a file
// that cannot be opened or read (the table is then unchanged). If a language
// was loaded before, the current name first goes back to "English". The
// second argument is not used.
AW_EXPORT int SetLocalLang(const char* language, int unused = 0);

// The translation of text; the very same pointer when the table has none; an
// empty text for null or empty. A translation stays valid until the next
// SetLocalLang.
AW_EXPORT const char* GetTranslateText(const char* text);

// The current language name ("English" until a load succeeds).
AW_EXPORT std::string GetLocalLang();

// The language named by "local.ini" in the program directory, at most 127
// bytes; defaultName when the file or key is missing.
AW_EXPORT std::string ReadLocalLang(const char* defaultName);

// text (a translated format) with each "%s" and "%d", in order, replaced by
// the next of words; every other '%' stays as it is, so that a language file
// cannot make a format of it, and a placeholder without a word stays too.
AW_EXPORT std::string FormatText(const std::string& text, std::initializer_list<std::string> words);
