// CProgramOptions: the command line of every program of the system, read the
// same way in each, as a Linux user expects:
//   --help, -h   the program's usage on standard output, exit status 0
//   --version    the build's version, from the program's own version block
//                (versionblock.h, as COvFileVersion reads it), status 0
// Every other word is matched exactly (case included) against the program's
// table of options and operands. A word it does not know, an option without
// its value, a value it refuses or an operand too many ends the program with
// a one-line reason and the usage on standard error and exit status 2. The
// table only records what it was given: a program acts after Parse says it
// may go on, so nothing acts on a word it does not know.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contracts/export.h"

// Exit statuses shared by the programs.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;  // a word of the command line was refused
// The program asked about is not running (the LSB status convention that
// systemd follows).
inline constexpr int kExitNotRunning = 3;

class AW_EXPORT CProgramOptions {
public:
    using Values = std::vector<std::string>;
    // Takes an option's values; false refuses them.
    using Take = std::function<bool(const Values& values)>;
    // An option's value count: one value when the next word is there and no
    // option of the table, else none.
    static constexpr int kOptionalValue = -1;

    // program: the name that starts every message; usage: the complete text
    // that --help prints (and a refusal repeats), ending in a newline.
    CProgramOptions(std::string program, std::string usage);

    // An option followed by `values` words (0: a flag). A word that is
    // itself an option of the table (or --help, --version) is never taken as
    // a value: "--sqlite --help" lacks its value rather than naming a file.
    CProgramOptions& Option(std::string word, int values, Take take);
    CProgramOptions& Flag(std::string word, bool* on);
    CProgramOptions& Text(std::string word, std::string* value);
    // The words that are no option, at most `most` of them, handed in order
    // to take, which refuses one by returning false. Without this call every
    // such word is refused.
    CProgramOptions& Operands(int most, std::function<bool(const std::string& word)> take);

    // Reads argv[1] to argv[argc - 1]. nullopt: the program goes on with what
    // the table took. Otherwise the status to end with at once (0 after
    // --help or --version, 2 after a refusal), the text printed already.
    std::optional<int> Parse(int argc, const char* const* argv);

    // A refusal the table cannot express (an option missing, two that
    // exclude each other): "program: reason" and the usage on standard error.
    // Returns kExitUsage.
    int Refuse(const std::string& reason) const;

    const std::string& Usage() const { return m_usage; }
    // "<program> (<product>) <file version>\n<copyright>\n" from the version
    // block of file; "" when it carries none.
    static std::string VersionText(const std::string& program,
                                   const std::string& file = "/proc/self/exe");

    // Where the texts go (tests): standard output and standard error.
    void SetStreams(FILE* out, FILE* err) {
        m_out = out;
        m_err = err;
    }

private:
    struct Entry {
        std::string word;
        int values;
        Take take;
    };
    const Entry* Find(const std::string& word) const;
    bool IsOptionWord(const std::string& word) const;

    std::string m_program;
    std::string m_usage;
    std::vector<Entry> m_options;
    int m_mostOperands = 0;
    std::function<bool(const std::string&)> m_operand;
    FILE* m_out = stdout;
    FILE* m_err = stderr;
};
