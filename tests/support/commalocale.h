// Runs a test under a locale that writes ',' as the decimal point (German),
// for the C library and for C++ streams, as a Qt program does once it has
// taken the user's locale; the previous locale comes back when the object
// goes. scripts/setup generates de_DE.UTF-8; ok() is false when it is missing.
#pragma once

#include <clocale>
#include <cstring>
#include <locale>
#include <string>

class CommaDecimalLocale {
public:
    CommaDecimalLocale() {
        const char* current = std::setlocale(LC_ALL, nullptr);
        saved_ = current != nullptr ? current : "C";
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) {
            ok_ = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
            try {
                savedCxx_ = std::locale::global(std::locale("de_DE.UTF-8"));
            } catch (const std::runtime_error&) {
                ok_ = false;
            }
        }
    }
    ~CommaDecimalLocale() {
        std::locale::global(savedCxx_);
        std::setlocale(LC_ALL, saved_.c_str());
    }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool ok() const { return ok_; }

private:
    std::string saved_;
    std::locale savedCxx_ = std::locale::classic();
    bool ok_ = false;
};

#define AW_ASSERT_COMMA_LOCALE(locale) \
    ASSERT_TRUE((locale).ok()) << "de_DE.UTF-8 is missing: scripts/setup generates it"
