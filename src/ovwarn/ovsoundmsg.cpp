// Sound playback: libsndfile reads the file, ALSA plays it; both are loaded
// at the first play (soundlibraries.h).
#include "ovwarn/ovsoundmsg.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "ovapi/loggedvalue.h"
#include "ovapi/watch.h"
#include "ovwarn/sendersettings.h"
#include "ovwarn/soundlibraries.h"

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
    WatchLine(kModule, kWatchDetail, "ALSA %s:%d %s: %s%s%s\n", file, line, function, text,
              err != 0 ? ": " : "", err != 0 ? LoadSoundLibraries(nullptr)->sndStrerror(err) : "");
}

// Installed only once ALSA is loaded, so that AlsaError finds it loaded.
void RouteAlsaErrors(const SoundApi& api) {
    static std::once_flag once;
    std::call_once(once, [&api] { api.sndLibErrorSetHandler(AlsaError); });
}

void Failed(const char* what, const char* path, const std::string& detail) {
    // The path holds a definition's file name: escaped, it can neither end
    // the line nor forge another.
    WatchLine(kModule, kWatchWarning, "sound %s not played: %s%s%s\n",
              LoggedValue(path != nullptr ? path : "").c_str(), what, detail.empty() ? "" : ": ",
              detail.c_str());
}

// Writes every frame, recovering from an underrun; false when the device
// fails.
bool WriteAll(const SoundApi& api, snd_pcm_t* pcm, const short* samples, snd_pcm_uframes_t frames,
              int channels) {
    while (frames > 0) {
        const snd_pcm_sframes_t n = api.sndPcmWritei(pcm, samples, frames);
        if (n < 0) {
            if (api.sndPcmRecover(pcm, static_cast<int>(n), 1) < 0) {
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
    std::string missing;
    const SoundApi* api = LoadSoundLibraries(&missing);
    if (api == nullptr) {
        Failed("sound playback is not available", path, missing);
        return -1;
    }
    SF_INFO info{};
    SNDFILE* file = api->sfOpen(path, SFM_READ, &info);
    if (file == nullptr) {
        Failed("the file cannot be read", path, api->sfStrerror(nullptr));
        return -1;
    }
    if (info.channels <= 0 || info.samplerate <= 0) {
        api->sfClose(file);
        Failed("the file holds no sound", path, "");
        return -1;
    }
    RouteAlsaErrors(*api);
    const std::string device = ReadSenderSettings().soundDevice;
    snd_pcm_t* pcm = nullptr;
    int err = api->sndPcmOpen(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (err < 0) {
        api->sfClose(file);
        Failed("the sound device cannot be opened", path, device + ": " + api->sndStrerror(err));
        return -1;
    }
    err = api->sndPcmSetParams(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                               static_cast<unsigned>(info.channels),
                               static_cast<unsigned>(info.samplerate), 1, kLatencyUs);
    if (err < 0) {
        api->sndPcmClose(pcm);
        api->sfClose(file);
        Failed("the device does not take the file's format", path,
               device + ": " + api->sndStrerror(err));
        return -1;
    }
    std::vector<short> buffer(static_cast<std::size_t>(kChunkFrames) *
                              static_cast<std::size_t>(info.channels));
    bool ok = true;
    for (int play = 0; ok && play < count; ++play) {
        if (play > 0) {
            ok = api->sfSeek(file, 0, SEEK_SET) == 0 && api->sndPcmPrepare(pcm) == 0;
        }
        while (ok) {
            const sf_count_t frames = api->sfReadfShort(file, buffer.data(), kChunkFrames);
            if (frames <= 0) {
                break;
            }
            ok = WriteAll(*api, pcm, buffer.data(), static_cast<snd_pcm_uframes_t>(frames),
                          info.channels);
        }
        // Each play ends only when the device has played it.
        if (ok) {
            ok = api->sndPcmDrain(pcm) == 0;
        }
    }
    api->sndPcmClose(pcm);
    api->sfClose(file);
    if (!ok) {
        Failed("playback failed", path, device);
        return -1;
    }
    return count - 1;
}
