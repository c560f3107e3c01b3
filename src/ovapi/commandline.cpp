// The command-line splitter of commandline.h.
#include "ovapi/commandline.h"

bool SplitCommandLine(std::string_view line, std::vector<std::string>& words) {
    words.clear();
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quote == '\'') {
            if (c == '\'') {
                quote = 0;
            } else {
                word += c;
            }
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= line.size()) {
                words.clear();
                return false;
            }
            char next = line[++i];
            // Inside double quotes a backslash escapes only what would
            // otherwise end or change the quoted text.
            if (quote == '"' && next != '"' && next != '\\') {
                word += c;
            }
            word += next;
            inWord = true;
            continue;
        }
        if (quote == '"') {
            if (c == '"') {
                quote = 0;
            } else {
                word += c;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
            continue;
        }
        word += c;
        inWord = true;
    }
    if (quote != 0) {
        words.clear();
        return false;
    }
    if (inWord) {
        words.push_back(word);
    }
    return true;
}
