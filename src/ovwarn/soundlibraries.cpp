// libsndfile and ALSA, loaded on first use.
#include "ovwarn/soundlibraries.h"

#include <dlfcn.h>

#include <mutex>

namespace {

// The libraries' sonames, stable for many years.
constexpr const char* kSndfileLibrary = "libsndfile.so.1";
constexpr const char* kAlsaLibrary = "libasound.so.2";

template <typename F>
bool Resolve(void* library, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}

void* Open(const char* soname, std::string* why) {
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* e = dlerror();
        *why = std::string(soname) + " cannot be loaded: " + (e != nullptr ? e : "unknown error");
    }
    return library;
}

}  // namespace

const SoundApi* LoadSoundLibraries(std::string* error) {
    static std::once_flag once;
    static SoundApi api{};
    static bool ok = false;
    static std::string why;
    std::call_once(once, [] {
        void* sndfile = Open(kSndfileLibrary, &why);
        void* alsa = sndfile != nullptr ? Open(kAlsaLibrary, &why) : nullptr;
        if (alsa == nullptr) {
            return;
        }
        ok = Resolve(sndfile, "sf_open", api.sfOpen) && Resolve(sndfile, "sf_close", api.sfClose) &&
             Resolve(sndfile, "sf_strerror", api.sfStrerror) &&
             Resolve(sndfile, "sf_seek", api.sfSeek) &&
             Resolve(sndfile, "sf_readf_short", api.sfReadfShort) &&
             Resolve(alsa, "snd_strerror", api.sndStrerror) &&
             Resolve(alsa, "snd_lib_error_set_handler", api.sndLibErrorSetHandler) &&
             Resolve(alsa, "snd_pcm_open", api.sndPcmOpen) &&
             Resolve(alsa, "snd_pcm_set_params", api.sndPcmSetParams) &&
             Resolve(alsa, "snd_pcm_writei", api.sndPcmWritei) &&
             Resolve(alsa, "snd_pcm_recover", api.sndPcmRecover) &&
             Resolve(alsa, "snd_pcm_prepare", api.sndPcmPrepare) &&
             Resolve(alsa, "snd_pcm_drain", api.sndPcmDrain) &&
             Resolve(alsa, "snd_pcm_close", api.sndPcmClose);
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
