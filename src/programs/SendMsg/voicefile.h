// A voice file made ready for a modem: read with libsndfile (any format it
// reads), mixed down to one channel, brought to the modem's rate, and
// encoded as the modem's format; then shielded for the modem's data mode,
// where a DLE byte (0x10) in the samples is sent twice and the end is
// DLE ETX.
#pragma once

#include <string>

#include "voiceformat.h"

class CVoiceFile {
public:
    // Loads and converts path. false (with the reason in Error()) when the
    // file cannot be read or holds no sound.
    bool Load(const std::string& path, const VoiceFormat& format);

    // The encoded samples, one byte each.
    const std::string& Samples() const { return m_samples; }
    const std::string& Error() const { return m_error; }
    // The playing time in milliseconds.
    long DurationMs(const VoiceFormat& format) const;

    // bytes with every DLE doubled.
    static std::string Shield(const std::string& bytes);

private:
    std::string m_samples;
    std::string m_error;
};
