// The words and options of one ampwardenctl command line. Options may
// stand anywhere among the words, as "--name value" or "--name=value";
// "--" ends them, so that a receiver's name may start with a dash.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CtlOptions {
    std::vector<std::string> words;  // the command and its arguments
    bool help = false;
    bool version = false;
    bool json = false;
    bool csv = false;
    bool follow = false;
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> level;
    std::optional<std::string> code;
};

// false with the message for an option that is not one of the tool's or
// that lacks its value.
bool ParseCtlOptions(const std::vector<std::string>& args, CtlOptions* options,
                     std::string* message);
