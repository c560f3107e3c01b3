// The translation functions over the process-wide table.
#include "ovtranslate/translate.h"

#include <cstring>

#include "ovapi/processpath.h"
#include "ovapi/profile.h"
#include "ovtranslate/ovtranslator.h"

int SetLocalLang(const char* language, int /*unused*/) {
    if (language == nullptr) {
        return 0;
    }
    COvTranslator& translator = COvTranslator::Instance();
    if (translator.IsLoaded()) {
        translator.SetLanguageName("English");
    }
    if (*language == '\0') {
        return 1;
    }
    // The name comes from a settings file; it names a file beside the
    // programs and never a path elsewhere.
    if (std::strchr(language, '/') != nullptr) {
        return 0;
    }
    if (translator.LoadFile(ProgramFile(std::string(language) + ".lng")) != 1) {
        return 0;
    }
    translator.SetLanguageName(language);
    return 1;
}

const char* GetTranslateText(const char* text) {
    if (text == nullptr || *text == '\0') {
        return "";
    }
    const char* translation = COvTranslator::Instance().Find(text);
    return translation != nullptr ? translation : text;
}

std::string GetLocalLang() {
    return COvTranslator::Instance().LanguageName();
}

std::string ReadLocalLang(const char* defaultName) {
    char name[128] = {};
    OvGetProfileString("Language", "LocalLang", defaultName != nullptr ? defaultName : "", name,
                       sizeof(name), ProgramFile("local.ini").c_str());
    return name;
}

std::string FormatText(const std::string& text, std::initializer_list<std::string> words) {
    std::string out;
    auto next = words.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd') &&
            next != words.end()) {
            out += *next++;
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}
