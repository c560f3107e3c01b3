// Guards the choice of the modem's voice format among what "AT+VSM=?"
// offers, in the forms modems write it, and the conversion of voice files
// into that format: one channel at 8000 samples a second, the modem's
// encoding, DLE shielded.
#include "voiceformat.h"

#include <gtest/gtest.h>

#include "voicefile.h"
#include "voicefixture.h"

namespace {

struct FormatCase {
    std::vector<std::string> methods;
    int method;  // -1: none
    VoiceEncoding encoding;
};

TEST(VoiceFormat, PicksWhatTheAnnouncerCanMakeInItsOrder) {
    const FormatCase cases[] = {
        {{"128,\"8-BIT LINEAR\",(7200,8000,11025)", "131,\"8-BIT ULAW\",(8000)"},
         128,
         VoiceEncoding::kUnsigned8},
        {{"129,\"16-BIT LINEAR\",(8000)", "130,\"8-BIT ALAW\",(8000)", "131,\"8-BIT ULAW\",(8000)"},
         131,
         VoiceEncoding::kMuLaw},
        {{"0,\"SIGNED PCM\",8,0,(8000),(0),(0)", "5,\"G.711A\",8,0,(8000),(0),(0)"},
         5,
         VoiceEncoding::kALaw},
        {{"0,\"SIGNED PCM\",8,0,(8000),(0),(0)", "1,\"UNSIGNED PCM\",16,0,(8000),(0),(0)"},
         0,
         VoiceEncoding::kSigned8},
        {{"2,\"ADPCM\",4,0,(8000)", "132,\"IMA ADPCM\",(8000)"}, -1, VoiceEncoding::kUnsigned8},
        {{"garbage", "7,unquoted"}, -1, VoiceEncoding::kUnsigned8},
    };
    for (const FormatCase& c : cases) {
        std::optional<VoiceFormat> f = ChooseVoiceFormat(c.methods);
        ASSERT_EQ(f.has_value(), c.method >= 0) << c.methods[0];
        if (f) {
            EXPECT_EQ(f->method, c.method);
            EXPECT_EQ(f->encoding, c.encoding);
            EXPECT_EQ(SelectCommand(*f), "AT+VSM=" + std::to_string(c.method) + ",8000");
        }
    }
}

TEST(VoiceFile, IsMixedDownResampledAndEncoded) {
    TempDir dir("voicefile");
    ASSERT_TRUE(voicetest::WriteWave(dir.file("stereo.wav"), 16000, 2, 500));
    CVoiceFile voice;
    VoiceFormat linear{128, VoiceEncoding::kUnsigned8, 8000};
    ASSERT_TRUE(voice.Load(dir.file("stereo.wav"), linear));
    EXPECT_NEAR(static_cast<double>(voice.Samples().size()), 4000, 2);
    EXPECT_NEAR(voice.DurationMs(linear), 500, 1);
    int low = 255, high = 0;
    for (unsigned char s : voice.Samples()) {
        low = std::min<int>(low, s);
        high = std::max<int>(high, s);
    }
    // A sine of half the full scale around the unsigned middle.
    EXPECT_NEAR(low, 128 - 64, 8);
    EXPECT_NEAR(high, 128 + 64, 8);

    ASSERT_TRUE(voicetest::WriteWave(dir.file("silence.wav"), 8000, 1, 100, 0));
    VoiceFormat ulaw{131, VoiceEncoding::kMuLaw, 8000};
    ASSERT_TRUE(voice.Load(dir.file("silence.wav"), ulaw));
    ASSERT_EQ(voice.Samples().size(), 800u);
    EXPECT_EQ(static_cast<unsigned char>(voice.Samples()[10]), 0xff) << "mu-law zero";
    VoiceFormat alaw{130, VoiceEncoding::kALaw, 8000};
    ASSERT_TRUE(voice.Load(dir.file("silence.wav"), alaw));
    EXPECT_EQ(static_cast<unsigned char>(voice.Samples()[10]), 0xd5) << "A-law zero";

    WriteText(dir.file("text.wav"), "not a sound");
    EXPECT_FALSE(voice.Load(dir.file("text.wav"), linear));
    EXPECT_FALSE(voice.Load(dir.file("missing.wav"), linear));
    EXPECT_FALSE(voice.Error().empty());
}

TEST(VoiceFile, ShieldingDoublesEveryDle) {
    EXPECT_EQ(CVoiceFile::Shield(std::string("a\x10"
                                             "b\x10\x10",
                                             5)),
              std::string("a\x10\x10"
                          "b\x10\x10\x10\x10",
                          8));
    EXPECT_EQ(CVoiceFile::Shield(""), "");
}

}  // namespace
