// The words and options of one ampwardenctl command line, read through the
// programs' one command-line reader (ovapi/programoptions.h): options may
// stand anywhere among the words; --help and --version answer at once.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

struct CtlOptions {
    std::vector<std::string> words;  // the command and its arguments
    bool json = false;
    bool csv = false;
    bool follow = false;
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> level;
    std::optional<std::string> code;
};

// The most words a command line holds (receivers add CHANNEL NAME CONTACT).
inline constexpr int kCtlMostWords = 5;

// Reads args (without the program's name) into options. nullopt: the
// command goes on; else the status to end with at once, its text (the
// usage, the version, or the reason and the usage) written to out or err.
std::optional<int> ParseCtlOptions(const std::vector<std::string>& args, const std::string& usage,
                                   CtlOptions* options, std::FILE* out, std::FILE* err);
