// Guards the language-file reader: bars, filler and remarks, "\|" escapes,
// both encodings giving the same table, and malformed files (unterminated
// entries, odd-length UTF-16, invalid UTF-8) read as far as they go.
#include "ovtranslate/langfilereader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Entries = std::vector<CLangFileReader::Entry>;

Entries Parse(const std::string& bytes) {
    Entries entries;
    CLangFileReader::Parse(bytes.data(), bytes.size(), &entries);
    return entries;
}

// The UTF-16LE file (with its byte-order mark) of an ASCII or UTF-8 text.
std::string Utf16File(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t u : text) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

struct Case {
    const char* name;
    std::string file;
    Entries expected;
};

class LangFileReaderTest : public ::testing::TestWithParam<Case> {};

TEST_P(LangFileReaderTest, ReadsTheEntries) {
    EXPECT_EQ(Parse(GetParam().file), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LangFileReaderTest,
    ::testing::Values(
        Case{"plain", "|Hide||Ausblenden|", {{"Hide", "Ausblenden"}}},
        Case{"filler and remarks",
             "A remark\r\n|Hide|  -> |Ausblenden|\r\nmore remarks\n|Close|\t|Schlie\xC3\x9F"
             "en|",
             {{"Hide", "Ausblenden"},
              {"Close",
               "Schlie\xC3\x9F"
               "en"}}},
        Case{"escaped bars in key and translation", "|a\\|b| |c\\|d|", {{"a|b", "c|d"}}},
        Case{"escaped bar outside opens nothing", "\\| |x| |y|", {{"x", "y"}}},
        Case{"unterminated translation dropped",
             "|Hide| |Ausblenden|\n|Close| |Schlie",
             {{"Hide", "Ausblenden"}}},
        Case{"unterminated key dropped", "|Hide| |Ausblenden| |Clo", {{"Hide", "Ausblenden"}}},
        Case{"empty key skipped, empty translation kept", "|| |x| |Hide|||", {{"Hide", ""}}},
        Case{"UTF-8 byte-order mark is outside bars",
             "\xEF\xBB\xBF|Hide| |Ausblenden|",
             {{"Hide", "Ausblenden"}}},
        Case{"invalid UTF-8 in a translation becomes U+FFFD",
             "|a| |x\xFFy| |b| |\xC3| |c| |\xE2\x82| |d| |\xC0\xAF|",
             {{"a", "x\xEF\xBF\xBDy"},
              {"b", "\xEF\xBF\xBD"},
              {"c", "\xEF\xBF\xBD\xEF\xBF\xBD"},
              {"d", "\xEF\xBF\xBD\xEF\xBF\xBD"}}},
        Case{"keys of 8-bit files are taken byte for byte", "|\xFF| |ok|", {{"\xFF", "ok"}}},
        Case{"four-byte UTF-8 kept", "|a| |\xF0\x9F\x94\x8B|", {{"a", "\xF0\x9F\x94\x8B"}}},
        Case{"UTF-16 file",
             Utf16File(u"remark |Hide| |Ausbl\u00E4nden|\r\n"),
             {{"Hide", "Ausbl\xC3\xA4nden"}}},
        Case{"UTF-16 escapes", Utf16File(u"|a\\|b| |c\\|d|"), {{"a|b", "c|d"}}},
        Case{"odd-length UTF-16 ignores the last byte",
             Utf16File(u"|a| |b|") + "\x7C",
             {{"a", "b"}}},
        Case{"unpaired surrogate ends the text",
             Utf16File(u"|a| |x\xD800y| |b| |\U0001F50B|"),
             {{"a", "x"}, {"b", "\xF0\x9F\x94\x8B"}}},
        Case{"empty file", "", {}}, Case{"only a byte-order mark", "\xFF\xFE", {}}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* p = info.param.name; *p != '\0'; ++p) {
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

TEST(LangFileReader, Utf16AndUtf8FilesOfTheSameTextGiveTheSameEntries) {
    std::u16string text =
        u"Remarks\r\n|Hide| |Ausblenden|\r\n|System wiil be shutdown after %d seconds| "
        u"|Das System wird in %d Sekunden heruntergefahren|\r\n|Open log error!| "
        u"|Fehler beim \u00D6ffnen!|\r\n";
    std::string utf8 =
        "Remarks\r\n|Hide| |Ausblenden|\r\n|System wiil be shutdown after %d seconds| "
        "|Das System wird in %d Sekunden heruntergefahren|\r\n|Open log error!| "
        "|Fehler beim \xC3\x96"
        "ffnen!|\r\n";
    Entries fromUtf16 = Parse(Utf16File(text));
    ASSERT_EQ(fromUtf16.size(), 3u);
    EXPECT_EQ(fromUtf16, Parse(utf8));
}

}  // namespace
