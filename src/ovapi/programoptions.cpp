// The programs' command-line reader.
#include "ovapi/programoptions.h"

#include <sys/auxv.h>

#include "ovapi/versionblock.h"

namespace {

bool IsHelp(const std::string& word) {
    return word == "--help" || word == "-h";
}

bool IsVersion(const std::string& word) {
    return word == "--version";
}

}  // namespace

CProgramOptions::CProgramOptions(std::string program, std::string usage)
    : m_program(std::move(program)), m_usage(std::move(usage)) {}

CProgramOptions& CProgramOptions::Option(std::string word, int values, Take take) {
    m_options.push_back({std::move(word), values, std::move(take)});
    return *this;
}

CProgramOptions& CProgramOptions::Flag(std::string word, bool* on) {
    return Option(std::move(word), 0, [on](const Values&) {
        *on = true;
        return true;
    });
}

CProgramOptions& CProgramOptions::Text(std::string word, std::string* value) {
    return Option(std::move(word), 1, [value](const Values& values) {
        *value = values[0];
        return true;
    });
}

CProgramOptions& CProgramOptions::Operands(int most, std::function<bool(const std::string&)> take) {
    m_mostOperands = most;
    m_operand = std::move(take);
    return *this;
}

const CProgramOptions::Entry* CProgramOptions::Find(const std::string& word) const {
    for (const Entry& entry : m_options) {
        if (entry.word == word) {
            return &entry;
        }
    }
    return nullptr;
}

bool CProgramOptions::IsOptionWord(const std::string& word) const {
    return IsHelp(word) || IsVersion(word) || Find(word) != nullptr;
}

std::optional<int> CProgramOptions::Parse(int argc, const char* const* argv) {
    int operands = 0;
    for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
        const std::string word = argv[i];
        if (IsHelp(word)) {
            std::fputs(m_usage.c_str(), m_out);
            std::fflush(m_out);
            return kExitOk;
        }
        if (IsVersion(word)) {
            std::string text = VersionText(m_program);
            // Without /proc (a bare chroot or sandbox), the file the kernel
            // started.
            if (const auto started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
                text.empty() && started != nullptr) {
                text = VersionText(m_program, started);
            }
            if (text.empty()) {
                std::fprintf(m_err, "%s: this build carries no version block\n", m_program.c_str());
                return kExitFailure;
            }
            std::fputs(text.c_str(), m_out);
            std::fflush(m_out);
            return kExitOk;
        }
        if (const Entry* entry = Find(word)) {
            Values values;
            const int wanted = entry->values == kOptionalValue ? 1 : entry->values;
            while (static_cast<int>(values.size()) < wanted && i + 1 < argc &&
                   argv[i + 1] != nullptr && !IsOptionWord(argv[i + 1])) {
                values.emplace_back(argv[++i]);
            }
            if (entry->values != kOptionalValue && static_cast<int>(values.size()) < wanted) {
                return Refuse(
                    "option " + word + " needs " +
                    (wanted == 1 ? std::string("a value") : std::to_string(wanted) + " values"));
            }
            if (!entry->take(values)) {
                if (values.empty()) {
                    return Refuse("unexpected argument: " + word);
                }
                std::string shown;
                for (const std::string& v : values) {
                    shown += (shown.empty() ? "" : " ") + v;
                }
                return Refuse("invalid value for " + word + ": " + shown);
            }
            continue;
        }
        if (word.size() > 1 && word[0] == '-') {
            return Refuse("unknown option: " + word);
        }
        if (operands >= m_mostOperands || !m_operand) {
            return Refuse("unexpected argument: " + word);
        }
        ++operands;
        if (!m_operand(word)) {
            return Refuse("unknown word: " + word);
        }
    }
    return std::nullopt;
}

int CProgramOptions::Refuse(const std::string& reason) const {
    std::fprintf(m_err, "%s: %s\n", m_program.c_str(), reason.c_str());
    std::fputs(m_usage.c_str(), m_err);
    std::fflush(m_err);
    return kExitUsage;
}

std::string CProgramOptions::VersionText(const std::string& program, const std::string& file) {
    VersionBlock block;
    if (!ReadVersionBlock(file, block)) {
        return "";
    }
    std::string text = program;
    if (auto product = block.strings.find("ProductName"); product != block.strings.end()) {
        text += " (" + product->second + ")";
    }
    text += " " + FormatVersion(block.fileMS, block.fileLS) + "\n";
    if (auto copyright = block.strings.find("LegalCopyright"); copyright != block.strings.end()) {
        text += copyright->second + "\n";
    }
    return text;
}
