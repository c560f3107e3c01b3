// The crises warned of, across restarts.
#include "gwwarn/warnedcrises.h"

#include <sstream>
#include <string>

#include "contracts/events.h"
#include "ovapi/statedirectory.h"

namespace {

const char* const kFileName = "warned-crises";

}  // namespace

void CWarnedCrises::Load() {
    m_events.clear();
    std::string text;
    if (!ReadStateFile(kFileName, &text)) {
        return;
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line.size() > 6 ||
            line.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const int id = std::stoi(line);
        if (IsCrisisEvent(static_cast<unsigned>(id))) {
            m_events.insert(id);
        }
    }
}

void CWarnedCrises::Set(int eventId, bool warned) {
    const bool had = Has(eventId);
    if (had == warned) {
        return;
    }
    if (warned) {
        m_events.insert(eventId);
    } else {
        m_events.erase(eventId);
    }
    std::string text;
    for (int id : m_events) {
        text += std::to_string(id) + "\n";
    }
    WriteStateFile(kFileName, text);
}
