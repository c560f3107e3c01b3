// libsndfile and ALSA, loaded on first use.
#include "ovwarn/soundlibraries.h"

#include <mutex>

#include "ovapi/sharedlibrary.h"

namespace {

// The libraries' sonames, stable for many years.
constexpr const char* kSndfileLibrary = "libsndfile.so.1";
constexpr const char* kAlsaLibrary = "libasound.so.2";

}  // namespace

const SoundApi* LoadSoundLibraries(std::string* error) {
    static std::once_flag once;
    static SoundApi api{};
    static bool ok = false;
    static std::string why;
    std::call_once(once, [] {
        void* sndfile = OpenSharedLibrary(kSndfileLibrary, &why);
        void* alsa = sndfile != nullptr ? OpenSharedLibrary(kAlsaLibrary, &why) : nullptr;
        if (alsa == nullptr) {
            return;
        }
        ok = ResolveEntry(sndfile, "sf_open", api.sfOpen) &&
             ResolveEntry(sndfile, "sf_close", api.sfClose) &&
             ResolveEntry(sndfile, "sf_strerror", api.sfStrerror) &&
             ResolveEntry(sndfile, "sf_seek", api.sfSeek) &&
             ResolveEntry(sndfile, "sf_readf_short", api.sfReadfShort) &&
             ResolveEntry(alsa, "snd_strerror", api.sndStrerror) &&
             ResolveEntry(alsa, "snd_lib_error_set_handler", api.sndLibErrorSetHandler) &&
             ResolveEntry(alsa, "snd_pcm_open", api.sndPcmOpen) &&
             ResolveEntry(alsa, "snd_pcm_set_params", api.sndPcmSetParams) &&
             ResolveEntry(alsa, "snd_pcm_writei", api.sndPcmWritei) &&
             ResolveEntry(alsa, "snd_pcm_recover", api.sndPcmRecover) &&
             ResolveEntry(alsa, "snd_pcm_prepare", api.sndPcmPrepare) &&
             ResolveEntry(alsa, "snd_pcm_drain", api.sndPcmDrain) &&
             ResolveEntry(alsa, "snd_pcm_close", api.sndPcmClose);
        if (!ok) {
            why = "libsndfile or ALSA lacks an entry point sound playback needs";
        }
        // When ALSA is loaded, its own complaints go to the watch log from
        // the first play on (the handler is set by the player).
    });
    if (!ok && error != nullptr) {
        *error = why;
    }
    return ok ? &api : nullptr;
}
