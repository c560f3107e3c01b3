// COvSoundMsg: plays a sound file (any format libsndfile reads) on the ALSA
// device WARNING "sounddevice" ("default" unless set), synchronously.
// Diagnostics go to the watch log under "OVWARND.dll".
#pragma once

#include "contracts/export.h"

class AW_EXPORT COvSoundMsg {
public:
    COvSoundMsg() = default;
    COvSoundMsg(const COvSoundMsg&) = default;
    COvSoundMsg& operator=(const COvSoundMsg&) = default;
    virtual ~COvSoundMsg() = default;

    // Plays the file count times, each play waiting until the sound has
    // finished. count - 1 when count > 0 and every play went out; -1 when
    // count <= 0 (nothing is played), the file cannot be read, the device
    // cannot be opened or does not take the file's format, or a play fails.
    int SendMsg(const char* path, int count);
};
