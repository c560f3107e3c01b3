// libsndfile and ALSA, loaded when the first sound is played: a service
// whose sound channel stays idle never maps them, nor the codecs (FLAC,
// Vorbis, Opus, MPEG) that libsndfile brings with it.
#pragma once

#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <string>

// The entry points sound playback uses.
struct SoundApi {
    SNDFILE* (*sfOpen)(const char*, int, SF_INFO*);
    int (*sfClose)(SNDFILE*);
    const char* (*sfStrerror)(SNDFILE*);
    sf_count_t (*sfSeek)(SNDFILE*, sf_count_t, int);
    sf_count_t (*sfReadfShort)(SNDFILE*, short*, sf_count_t);
    const char* (*sndStrerror)(int);
    int (*sndLibErrorSetHandler)(snd_lib_error_handler_t);
    int (*sndPcmOpen)(snd_pcm_t**, const char*, snd_pcm_stream_t, int);
    int (*sndPcmSetParams)(snd_pcm_t*, snd_pcm_format_t, snd_pcm_access_t, unsigned int,
                           unsigned int, int, unsigned int);
    snd_pcm_sframes_t (*sndPcmWritei)(snd_pcm_t*, const void*, snd_pcm_uframes_t);
    int (*sndPcmRecover)(snd_pcm_t*, int, int);
    int (*sndPcmPrepare)(snd_pcm_t*);
    int (*sndPcmDrain)(snd_pcm_t*);
    int (*sndPcmClose)(snd_pcm_t*);
};

// Loads both libraries once per process and keeps them; null with the
// reason in *error when either is missing or lacks an entry point.
const SoundApi* LoadSoundLibraries(std::string* error);
