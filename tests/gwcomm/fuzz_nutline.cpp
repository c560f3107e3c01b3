// Guards the protocol's line parser against any bytes a peer can send: the
// line assembly, the splitter, quoting round trips and the status words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gwcomm/nutlinebuffer.h"
#include "gwcomm/nutprotocol.h"

namespace {

void CheckLine(const std::string& line, std::vector<std::string>& words) {
    if (line.size() > 64 || line.find('\n') != std::string::npos) {
        std::abort();
    }
    if (SplitNutLine(line, words) == NutSplit::kOk) {
        // Quoting every word and splitting again gives the same words.
        std::string again;
        bool hasBreak = false;
        for (const auto& w : words) {
            again += QuoteNutValue(w) + " ";
            hasBreak = hasBreak || w.find_first_of("\r\n") != std::string::npos;
        }
        std::vector<std::string> back;
        if (SplitNutLine(again, back) != NutSplit::kOk || (!hasBreak && back != words)) {
            std::abort();
        }
    }
    NutStatusFlags f = ParseNutStatus(line);
    f.waiting = false;
    // Formatting and reading the flags again is stable.
    const NutStatusFlags g = ParseNutStatus(FormatNutStatus(f));
    if (FormatNutStatus(g) != FormatNutStatus(f)) {
        std::abort();
    }
    double v;
    ParseNutNumber(line, v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CNutLineBuffer buffer(64);
    // Feed in uneven chunks so chunk borders land everywhere, taking the
    // lines after each chunk as the server does.
    std::size_t pos = 0;
    std::size_t step = 1;
    std::string line;
    std::vector<std::string> words;
    while (pos < size) {
        const std::size_t n = (size - pos < step) ? size - pos : step;
        buffer.Append(reinterpret_cast<const char*>(data) + pos, n);
        pos += n;
        step = step * 3 % 17 + 1;
        int r;
        while ((r = buffer.Next(line)) != 0) {
            if (r > 0) {
                CheckLine(line, words);
            }
        }
        if (buffer.Pending() > 64) {
            std::abort();
        }
    }
    return 0;
}
