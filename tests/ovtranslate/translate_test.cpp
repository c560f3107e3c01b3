// Guards the translation functions: language choice and loading from the
// program directory, the same pointer for untranslated texts, layering of a
// second language, and the shipped German file.
#include "ovtranslate/translate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "ovtranslate/langfilereader.h"
#include "ovtranslate/ovtranslator.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

class TranslateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.ok());
        COvTranslator::Instance().Clear();
    }
    void TearDown() override { COvTranslator::Instance().Clear(); }
    void Write(const std::string& name, const std::string& content) const {
        WriteText(m_home.file(name), content);
    }
    ProgramHome m_home{"translate"};
};

TEST_F(TranslateTest, EnglishWithoutAFileLoadsNothingAndTextsStay) {
    const char* text = "Hide";
    EXPECT_EQ(SetLocalLang("English", 0), 0);
    EXPECT_EQ(GetTranslateText(text), text);
    EXPECT_EQ(GetLocalLang(), "English");
    EXPECT_EQ(SetLocalLang(nullptr, 0), 0);
    EXPECT_EQ(SetLocalLang("", 0), 1);
    EXPECT_STREQ(GetTranslateText(nullptr), "");
    EXPECT_STREQ(GetTranslateText(""), "");
}

TEST_F(TranslateTest, ALoadedLanguageTranslatesAndLeavesOtherTextsAsTheSamePointer) {
    Write("German.lng", "|Hide| |Ausblenden|\n|Hide| |Verbergen|\n");
    ASSERT_EQ(SetLocalLang("German", 0), 1);
    EXPECT_EQ(GetLocalLang(), "German");
    EXPECT_STREQ(GetTranslateText("Hide"), "Verbergen");  // the later entry wins
    std::string copy = "Hide";
    EXPECT_STREQ(GetTranslateText(copy.c_str()), "Verbergen");  // by content, not address
    const char* other = "Not in the file";
    EXPECT_EQ(GetTranslateText(other), other);
    EXPECT_EQ(COvTranslator::Instance().LastCount(), 2u);
}

TEST_F(TranslateTest, ASecondLanguageLayersOverTheFirst) {
    Write("German.lng", "|Hide| |Ausblenden| |Close| |Schliessen|");
    Write("Swiss.lng", "|Close| |Schliessen (CH)|");
    ASSERT_EQ(SetLocalLang("German", 0), 1);
    ASSERT_EQ(SetLocalLang("Swiss", 0), 1);
    EXPECT_STREQ(GetTranslateText("Close"), "Schliessen (CH)");
    EXPECT_STREQ(GetTranslateText("Hide"), "Ausblenden");
    // A failed load after a successful one: the name falls back, the table stays.
    EXPECT_EQ(SetLocalLang("Missing", 0), 0);
    EXPECT_EQ(GetLocalLang(), "English");
    EXPECT_STREQ(GetTranslateText("Hide"), "Ausblenden");
}

TEST_F(TranslateTest, ALanguageNameNeverReachesOutsideTheProgramDirectory) {
    fs::create_directory(m_home.file("sub"));
    Write("sub/German.lng", "|Hide| |Ausblenden|");
    EXPECT_EQ(SetLocalLang("sub/German", 0), 0);
    EXPECT_EQ(SetLocalLang("../German", 0), 0);
    const char* text = "Hide";
    EXPECT_EQ(GetTranslateText(text), text);
}

TEST_F(TranslateTest, TheLanguageChoiceComesFromLocalIni) {
    EXPECT_EQ(ReadLocalLang("English"), "English");
    EXPECT_EQ(ReadLocalLang("default"), "default");
    Write("local.ini", "[Language]\r\nLocalLang=German\r\n");
    EXPECT_EQ(ReadLocalLang("English"), "German");
}

// The printf conversions of a text, in order ("%d", "%s", ...).
std::vector<std::string> Conversions(const std::string& text) {
    std::vector<std::string> found;
    std::regex conversion("%[-+ #0]*[0-9]*(\\.[0-9]+)?[a-zA-Z%]");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), conversion);
         it != std::sregex_iterator(); ++it) {
        found.push_back(it->str());
    }
    return found;
}

TEST_F(TranslateTest, TheShippedGermanFileLoadsAndKeepsEveryFormatConversion) {
    std::ifstream in(AW_SOURCE_DIR "/data/German.lng", std::ios::binary);
    ASSERT_TRUE(in);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<CLangFileReader::Entry> entries;
    ASSERT_GT(CLangFileReader::Parse(bytes.data(), bytes.size(), &entries), 10u);
    for (const auto& [key, value] : entries) {
        EXPECT_FALSE(value.empty()) << key;
        EXPECT_EQ(Conversions(key), Conversions(value)) << key;
    }
    Write("German.lng", bytes);
    ASSERT_EQ(SetLocalLang("German", 0), 1);
    EXPECT_STREQ(GetTranslateText("System wiil be shutdown after %d seconds"),
                 "Das System wird in %d Sekunden heruntergefahren");
    EXPECT_STREQ(GetTranslateText("Open log error!"),
                 "Fehler beim \xC3\x96"
                 "ffnen des Protokolls!");
}

}  // namespace
