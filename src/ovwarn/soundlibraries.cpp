// libsndfile and ALSA, loaded on first use.
#include "ovwarn/soundlibraries.h"

#include "ovapi/sharedlibrary.h"

namespace {

// The libraries' sonames, stable for many years.
constexpr const char* kSndfileLibrary = "libsndfile.so.1";
constexpr const char* kAlsaLibrary = "libasound.so.2";

}  // namespace

const SoundApi* LoadSoundLibraries(std::string* error) {
    return LoadedOnce<SoundApi>(
        [](SoundApi& api, std::string& failure) {
            void* sndfile = OpenSharedLibrary(kSndfileLibrary, &failure);
            void* alsa = sndfile != nullptr ? OpenSharedLibrary(kAlsaLibrary, &failure) : nullptr;
            if (alsa == nullptr) {
                return false;
            }
            bool ok = ResolveEntry(sndfile, "sf_open", api.sfOpen) &&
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
                failure = "libsndfile or ALSA lacks an entry point sound playback needs";
            }
            // When ALSA is loaded, its own complaints go to the watch log from
            // the first play on (the handler is set by the player).
            return ok;
        },
        error);
}
