// Damping the story lines of a flapping line.
#include "ovapi/storydamper.h"

std::string CountedStoryText(const std::string& text, int count) {
    if (count <= 1) {
        return text;
    }
    return text + " (" + std::to_string(count) + " times since the last such line)";
}

std::vector<CStoryDamper::Line> CStoryDamper::Tell(JournalStoryKind kind, Line line,
                                                   std::int64_t nowMs) {
    const std::pair<int, int> key{line.event, static_cast<int>(kind)};
    int count = 0;
    if (!m_limit.Admit(key.first, key.second, nowMs, &count)) {
        m_held[key] = std::move(line);
        return {};
    }
    // Its own held ones are in its count (the interval was over, the
    // writer had not come yet).
    m_held.erase(key);
    std::vector<Line> lines = TakeHeld(nowMs);
    line.text = CountedStoryText(line.text, count);
    lines.push_back(std::move(line));
    return lines;
}

std::vector<CStoryDamper::Line> CStoryDamper::TakeDue(std::int64_t nowMs) {
    return Lines(m_limit.TakeDue(nowMs));
}

std::vector<CStoryDamper::Line> CStoryDamper::TakeHeld(std::int64_t nowMs) {
    return Lines(m_limit.TakeHeld(nowMs));
}

std::vector<CStoryDamper::Line> CStoryDamper::Lines(const std::vector<CRateLimit::Due>& due) {
    std::vector<Line> lines;
    for (const CRateLimit::Due& d : due) {
        auto it = m_held.find({d.eventId, d.kind});
        if (it == m_held.end()) {
            continue;
        }
        Line line = std::move(it->second);
        m_held.erase(it);
        line.text = CountedStoryText(line.text, d.count);
        lines.push_back(std::move(line));
    }
    return lines;
}
