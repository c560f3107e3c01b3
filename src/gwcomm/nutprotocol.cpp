// Splitting, quoting and the ups.status word list of the UPS management
// protocol.
#include "gwcomm/nutprotocol.h"

#include <charconv>
#include <cmath>
#include <cstdio>

NutSplit SplitNutLine(std::string_view line, std::vector<std::string>& words) {
    words.clear();
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            if (i + 1 >= line.size()) {
                words.clear();
                return NutSplit::kBadEscape;
            }
            word.push_back(line[++i]);
            inWord = true;
            continue;
        }
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else {
                word.push_back(c);
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            inWord = true;
            continue;
        }
        if (c == ' ' || c == '\t') {
            if (inWord) {
                if (words.size() == kNutMaxWords) {
                    words.clear();
                    return NutSplit::kTooManyWords;
                }
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
            continue;
        }
        word.push_back(c);
        inWord = true;
    }
    if (quoted) {
        words.clear();
        return NutSplit::kUnterminatedQuote;
    }
    if (inWord) {
        if (words.size() == kNutMaxWords) {
            words.clear();
            return NutSplit::kTooManyWords;
        }
        words.push_back(std::move(word));
    }
    return NutSplit::kOk;
}

std::string QuoteNutValue(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out.push_back('"');
    for (char c : value) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n' || c == '\r') {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

NutStatusFlags ParseNutStatus(std::string_view status) {
    NutStatusFlags f;
    std::size_t pos = 0;
    while (pos < status.size()) {
        while (pos < status.size() && (status[pos] == ' ' || status[pos] == '\t')) {
            ++pos;
        }
        std::size_t end = pos;
        while (end < status.size() && status[end] != ' ' && status[end] != '\t') {
            ++end;
        }
        const std::string_view w = status.substr(pos, end - pos);
        pos = end;
        if (w.empty()) {
            continue;
        }
        if (w == "OL") {
            f.online = true;
        } else if (w == "OB") {
            f.onBattery = true;
        } else if (w == "LB") {
            f.lowBattery = true;
        } else if (w == "BYPASS") {
            f.bypass = true;
        } else if (w == "OVER") {
            f.overload = true;
        } else if (w == "CAL") {
            f.calibrating = true;
        } else if (w == "OFF") {
            f.off = true;
        } else if (w == "FSD") {
            f.forcedShutdown = true;
        } else if (w == "RB") {
            f.replaceBattery = true;
        } else if (w == "ALARM") {
            f.alarm = true;
        } else if (w == "TRIM") {
            f.trim = true;
        } else if (w == "BOOST") {
            f.boost = true;
        } else if (w == "CHRG") {
            f.charging = true;
        } else if (w == "DISCHRG") {
            f.discharging = true;
        } else if (w == "WAIT") {
            f.waiting = true;
        } else {
            ++f.unknownWords;
        }
    }
    return f;
}

std::string FormatNutStatus(const NutStatusFlags& f) {
    if (f.waiting) {
        return "WAIT";
    }
    std::string out;
    auto add = [&out](bool on, const char* word) {
        if (on) {
            if (!out.empty()) {
                out.push_back(' ');
            }
            out += word;
        }
    };
    add(f.forcedShutdown, "FSD");
    add(f.online, "OL");
    add(f.onBattery, "OB");
    add(f.lowBattery, "LB");
    add(f.bypass, "BYPASS");
    add(f.overload, "OVER");
    add(f.calibrating, "CAL");
    add(f.off, "OFF");
    add(f.replaceBattery, "RB");
    add(f.alarm, "ALARM");
    add(f.trim, "TRIM");
    add(f.boost, "BOOST");
    add(f.charging, "CHRG");
    add(f.discharging, "DISCHRG");
    return out;
}

std::string FormatNutNumber(double value, int decimals) {
    if (!std::isfinite(value)) {
        return "0";
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) {
        return "0";
    }
    std::string out(buf, r.ptr);
    if (out.find('.') != std::string::npos) {
        while (!out.empty() && out.back() == '0') {
            out.pop_back();
        }
        if (!out.empty() && out.back() == '.') {
            out.pop_back();
        }
    }
    if (out == "-0") {
        out = "0";
    }
    return out;
}

bool ParseNutNumber(std::string_view text, double& value) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    double v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) {
        return false;
    }
    value = v;
    return true;
}
