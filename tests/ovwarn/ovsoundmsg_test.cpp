// Guards sound playback through a real ALSA device that writes what it plays
// to a file (the "file" plugin, set up in this test's own HOME): the samples
// arrive count times, and a count of 0, a missing or unreadable file and a
// device that does not exist play nothing and give -1.
#include "ovwarn/ovsoundmsg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "senderlog.h"
#include "support/tempdir.h"

namespace {

const auto* const kLogEnvironment =
    ::testing::AddGlobalTestEnvironment(new sendertest::SenderLogEnvironment("sound"));

void Put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, static_cast<std::uint16_t>(v & 0xffff));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
}

// A 16-bit PCM wave file of the given samples.
std::string Wave(const std::string& samples, int channels, int rate) {
    std::string w = "RIFF";
    Put32(w, static_cast<std::uint32_t>(36 + samples.size()));
    w += "WAVEfmt ";
    Put32(w, 16);
    Put16(w, 1);
    Put16(w, static_cast<std::uint16_t>(channels));
    Put32(w, static_cast<std::uint32_t>(rate));
    Put32(w, static_cast<std::uint32_t>(rate * channels * 2));
    Put16(w, static_cast<std::uint16_t>(channels * 2));
    Put16(w, 16);
    w += "data";
    Put32(w, static_cast<std::uint32_t>(samples.size()));
    return w + samples;
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.ok() && user_.ok());
        // ALSA reads ~/.asoundrc when it first opens a device.
        const char* old = std::getenv("HOME");
        oldHome_ = old != nullptr ? old : "";
        setenv("HOME", user_.path().c_str(), 1);
        WriteText(user_.file(".asoundrc"),
                  "pcm.awtest {\n  type file\n  slave.pcm \"null\"\n"
                  "  file \"" +
                      user_.file("played.raw") + "\"\n  format \"raw\"\n}\n");
        WriteText(home_.file("ampwarden.ini"), "[WARNING]\nsounddevice=awtest\n");
        for (int i = 0; i < 4000; ++i) {
            Put16(samples_, static_cast<std::uint16_t>((i * 397) & 0xffff));
        }
        WriteText(home_.file("alarm.wav"), Wave(samples_, 2, 8000));
    }
    void TearDown() override { setenv("HOME", oldHome_.c_str(), 1); }

    ProgramHome home_{"sound"};
    TempDir user_{"user"};
    std::string oldHome_;
    std::string samples_;
};

TEST_F(SoundTest, PlaysTheFileCountTimesBeforeItReturns) {
    COvSoundMsg sound;
    EXPECT_EQ(sound.SendMsg(home_.file("alarm.wav").c_str(), 2), 1);
    EXPECT_EQ(ReadText(user_.file("played.raw")), samples_ + samples_);
    EXPECT_EQ(sound.SendMsg(home_.file("alarm.wav").c_str(), 1), 0);
    EXPECT_EQ(ReadText(user_.file("played.raw")), samples_);
}

TEST_F(SoundTest, WhatCannotBePlayedGivesMinusOne) {
    COvSoundMsg sound;
    std::remove(user_.file("played.raw").c_str());
    EXPECT_EQ(sound.SendMsg(home_.file("alarm.wav").c_str(), 0), -1);
    EXPECT_FALSE(FileExists(user_.file("played.raw")));
    WriteText(home_.file("notes.txt"), "not a sound\n");
    EXPECT_EQ(sound.SendMsg(home_.file("notes.txt").c_str(), 1), -1);
    EXPECT_EQ(sound.SendMsg(home_.file("missing.wav").c_str(), 1), -1);
    EXPECT_EQ(sound.SendMsg(nullptr, 1), -1);
    WriteText(home_.file("ampwarden.ini"), "[WARNING]\nsounddevice=no_such_device\n");
    EXPECT_EQ(sound.SendMsg(home_.file("alarm.wav").c_str(), 1), -1);
}

// A sound file name comes from a warning definition: named escaped in the
// failure line, one with a line break cannot forge a line of its own.
TEST_F(SoundTest, AFailureLineNamesTheFileEscaped) {
    COvSoundMsg sound;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(sound.SendMsg(home_.file("missing\n[forged] line.wav").c_str(), 1), -1);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("missing\\x0A[forged] line.wav"), std::string::npos) << log;
    EXPECT_EQ(log.find("\n[forged]"), std::string::npos) << log;
}

}  // namespace
