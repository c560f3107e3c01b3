// Converting voice files: libsndfile reads the file and writes the modem's
// encoding into memory, the rate change in between is ours (linear
// interpolation after averaging, enough for a telephone line).
#include "voicefile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A libsndfile sink that appends to a string.
struct Sink {
    std::string bytes;
    sf_count_t position = 0;
};

sf_count_t SinkLength(void* user) {
    return static_cast<sf_count_t>(static_cast<Sink*>(user)->bytes.size());
}

sf_count_t SinkSeek(sf_count_t offset, int whence, void* user) {
    Sink* sink = static_cast<Sink*>(user);
    sf_count_t base = whence == SEEK_SET   ? 0
                      : whence == SEEK_CUR ? sink->position
                                           : static_cast<sf_count_t>(sink->bytes.size());
    sink->position = std::max<sf_count_t>(0, base + offset);
    return sink->position;
}

sf_count_t SinkRead(void*, sf_count_t, void*) {
    return 0;
}

sf_count_t SinkWrite(const void* data, sf_count_t count, void* user) {
    Sink* sink = static_cast<Sink*>(user);
    const std::size_t at = static_cast<std::size_t>(sink->position);
    if (sink->bytes.size() < at + static_cast<std::size_t>(count)) {
        sink->bytes.resize(at + static_cast<std::size_t>(count));
    }
    std::memcpy(sink->bytes.data() + at, data, static_cast<std::size_t>(count));
    sink->position += count;
    return count;
}

sf_count_t SinkTell(void* user) {
    return static_cast<Sink*>(user)->position;
}

int SubFormat(VoiceEncoding encoding) {
    switch (encoding) {
        case VoiceEncoding::kMuLaw:
            return SF_FORMAT_ULAW;
        case VoiceEncoding::kALaw:
            return SF_FORMAT_ALAW;
        case VoiceEncoding::kSigned8:
            return SF_FORMAT_PCM_S8;
        default:
            return SF_FORMAT_PCM_U8;
    }
}

// Mono samples at inRate brought to outRate.
std::vector<float> Resample(const std::vector<float>& in, int inRate, int outRate) {
    if (inRate == outRate || in.empty()) {
        return in;
    }
    const double step = static_cast<double>(inRate) / outRate;
    // Going down, average over one output period first so that what the
    // lower rate cannot carry does not fold back as noise.
    std::vector<float> smooth = in;
    if (step > 1) {
        const int width = static_cast<int>(std::floor(step));
        double sum = 0;
        for (std::size_t i = 0; i < in.size(); ++i) {
            sum += in[i];
            if (i >= static_cast<std::size_t>(width)) {
                sum -= in[i - width];
            }
            smooth[i] = static_cast<float>(sum / std::min<std::size_t>(i + 1, width));
        }
    }
    const std::size_t count = static_cast<std::size_t>(std::floor((in.size() - 1) / step)) + 1;
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double at = i * step;
        const std::size_t left = static_cast<std::size_t>(at);
        const double frac = at - static_cast<double>(left);
        const float a = smooth[left];
        const float b = left + 1 < smooth.size() ? smooth[left + 1] : a;
        out[i] = static_cast<float>(a + (b - a) * frac);
    }
    return out;
}

}  // namespace

bool CVoiceFile::Load(const std::string& path, const VoiceFormat& format) {
    m_samples.clear();
    m_error.clear();
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        m_error = std::string("cannot read ") + path + ": " + sf_strerror(nullptr);
        return false;
    }
    std::vector<float> frames(static_cast<std::size_t>(info.frames) *
                              static_cast<std::size_t>(std::max(info.channels, 1)));
    const sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    if (got <= 0 || info.channels <= 0 || info.samplerate <= 0) {
        m_error = "no sound in " + path;
        return false;
    }
    std::vector<float> mono(static_cast<std::size_t>(got));
    for (std::size_t i = 0; i < mono.size(); ++i) {
        float sum = 0;
        for (int c = 0; c < info.channels; ++c) {
            sum +=
                frames[i * static_cast<std::size_t>(info.channels) + static_cast<std::size_t>(c)];
        }
        mono[i] = std::clamp(sum / static_cast<float>(info.channels), -1.0f, 1.0f);
    }
    std::vector<float> samples = Resample(mono, info.samplerate, format.rate);

    Sink sink;
    SF_VIRTUAL_IO io{SinkLength, SinkSeek, SinkRead, SinkWrite, SinkTell};
    SF_INFO out{};
    out.samplerate = format.rate;
    out.channels = 1;
    out.format = SF_FORMAT_RAW | SubFormat(format.encoding);
    SNDFILE* encoder = sf_open_virtual(&io, SFM_WRITE, &out, &sink);
    if (encoder == nullptr) {
        m_error = std::string("cannot encode: ") + sf_strerror(nullptr);
        return false;
    }
    sf_writef_float(encoder, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(encoder);
    m_samples = std::move(sink.bytes);
    return true;
}

long CVoiceFile::DurationMs(const VoiceFormat& format) const {
    return static_cast<long>(m_samples.size() * 1000 / static_cast<std::size_t>(format.rate));
}

std::string CVoiceFile::Shield(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 64);
    for (char c : bytes) {
        out += c;
        if (c == 0x10) {
            out += c;
        }
    }
    return out;
}
