// The countdown model.
#include "countdown/countdown.h"

#include "ovtranslate/translate.h"

CCountdown::CCountdown(int seconds, UINT event, const COvfDataGroup& eventNames)
    : m_seconds(seconds < 0 ? 0 : seconds), m_event(event) {
    int position = eventNames.GetIndex(event);
    m_eventName = position >= 0 ? eventNames.GetAt(position).Get_string() : "no Event";
}

CCountdown::TickResult CCountdown::Tick() {
    TickResult result;
    if (!m_running) {
        return result;
    }
    result.ticked = true;
    if (m_progress < m_seconds) {
        ++m_progress;
    }
    result.progress = m_progress;
    result.secondsLeft = m_seconds - m_tick;
    result.text = FormatLine(m_eventName, result.secondsLeft);
    if (m_tick == m_seconds) {
        m_running = false;
        result.shutdown = true;
    }
    ++m_tick;
    return result;
}

void CCountdown::Refuse() {
    m_running = false;
    m_refused = true;
}

std::string CCountdown::FormatLine(const std::string& eventName, int secondsLeft) {
    std::string line = "[" + eventName + "]";
    const std::string text = GetTranslateText(kCountdownLineText);
    bool numberPlaced = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            if (text[i + 1] == '%') {
                line += '%';
                ++i;
                continue;
            }
            if (text[i + 1] == 'd' && !numberPlaced) {
                line += std::to_string(secondsLeft);
                numberPlaced = true;
                ++i;
                continue;
            }
        }
        line += text[i];
    }
    return line;
}
