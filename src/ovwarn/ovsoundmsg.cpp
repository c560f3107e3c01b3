// Sound playback: libsndfile reads the file, ALSA plays it.
#include "ovwarn/ovsoundmsg.h"

#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "ovapi/watch.h"
#include "ovwarn/sendersettings.h"

namespace {

constexpr const char* kModule = "OVWARND.dll";
constexpr sf_count_t kChunkFrames = 4096;
constexpr unsigned kLatencyUs = 200000;

// ALSA writes its own complaints to standard error; they belong in the watch
// log with everything else.
void AlsaError(const char* file, int line, const char* function, int err, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    InitWatch(kModule, kWatchDetail);
    Watch("ALSA %s:%d %s: %s%s%s\n", file, line, function, text, err != 0 ? ": " : "",
          err != 0 ? snd_strerror(err) : "");
}

void RouteAlsaErrors() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(AlsaError); });
}

void Failed(const char* what, const char* path, const std::string& detail) {
    InitWatch(kModule, kWatchWarning);
    Watch("sound %s not played: %s%s%s\n", path, what, detail.empty() ? "" : ": ", detail.c_str());
}

// Writes every frame, recovering from an underrun; false when the device
// fails.
bool WriteAll(snd_pcm_t* pcm, const short* samples, snd_pcm_uframes_t frames, int channels) {
    while (frames > 0) {
        const snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples, frames);
        if (n < 0) {
            if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) {
                return false;
            }
            continue;
        }
        samples += static_cast<std::size_t>(n) * static_cast<std::size_t>(channels);
        frames -= static_cast<snd_pcm_uframes_t>(n);
    }
    return true;
}

}  // namespace

int COvSoundMsg::SendMsg(const char* path, int count) {
    if (count <= 0) {
        return -1;
    }
    if (path == nullptr || path[0] == '\0') {
        Failed("no file named", "", "");
        return -1;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) {
        Failed("the file cannot be read", path, sf_strerror(nullptr));
        return -1;
    }
    if (info.channels <= 0 || info.samplerate <= 0) {
        sf_close(file);
        Failed("the file holds no sound", path, "");
        return -1;
    }
    RouteAlsaErrors();
    const std::string device = ReadSenderSettings().soundDevice;
    snd_pcm_t* pcm = nullptr;
    int err = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (err < 0) {
        sf_close(file);
        Failed("the sound device cannot be opened", path, device + ": " + snd_strerror(err));
        return -1;
    }
    err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                             static_cast<unsigned>(info.channels),
                             static_cast<unsigned>(info.samplerate), 1, kLatencyUs);
    if (err < 0) {
        snd_pcm_close(pcm);
        sf_close(file);
        Failed("the device does not take the file's format", path,
               device + ": " + snd_strerror(err));
        return -1;
    }
    std::vector<short> buffer(static_cast<std::size_t>(kChunkFrames) *
                              static_cast<std::size_t>(info.channels));
    bool ok = true;
    for (int play = 0; ok && play < count; ++play) {
        if (play > 0) {
            ok = sf_seek(file, 0, SEEK_SET) == 0 && snd_pcm_prepare(pcm) == 0;
        }
        while (ok) {
            const sf_count_t frames = sf_readf_short(file, buffer.data(), kChunkFrames);
            if (frames <= 0) {
                break;
            }
            ok =
                WriteAll(pcm, buffer.data(), static_cast<snd_pcm_uframes_t>(frames), info.channels);
        }
        // Each play ends only when the device has played it.
        if (ok) {
            ok = snd_pcm_drain(pcm) == 0;
        }
    }
    snd_pcm_close(pcm);
    sf_close(file);
    if (!ok) {
        Failed("playback failed", path, device);
        return -1;
    }
    return count - 1;
}
