// Fuzz target: the Megatec reply parsers never read outside the reply, and
// whatever they accept lies in the ranges they promise, so no value out of
// range can ever be published.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gwcomm/megatecprotocol.h"

namespace {
void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}
bool In(float v, float low, float high) {
    return std::isfinite(v) && v >= low && v <= high;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A private copy of exactly size bytes lets the sanitizer catch any read
    // past the end.
    std::vector<char> bytes(data, data + size);
    MegatecQ1 q1;
    if (ParseMegatecQ1(bytes.data(), bytes.size(), q1)) {
        Check(In(q1.inputVoltage, 0, 500) && In(q1.outputVoltage, 0, 500));
        Check(q1.load >= 0 && q1.load <= 200 && q1.bits <= 0xFF);
        Check(In(q1.inputFrequency, 0, 99.9f) && In(q1.batteryVoltage, 0, 300));
        Check(!q1.temperatureKnown || In(q1.temperature, -40, 150));
        MegatecRating rating;
        UpsStatus status;
        MegatecToStatus(q1, rating, 0, status);
        Check(!status.capacityKnown || In(status.batteryCapacity, 0, 100));
    }
    MegatecRating rating;
    if (ParseMegatecRating(bytes.data(), bytes.size(), rating)) {
        Check(In(rating.voltage, 0, 500) && In(rating.frequency, 0, 99.9f));
        UpsStatus status;
        MegatecToStatus(q1, rating, 0, status);
        Check(!status.capacityKnown || In(status.batteryCapacity, 0, 100));
    }
    return 0;
}
