// Reading the command line.
#include "ctloptions.h"

#include <utility>

namespace {

struct ValueOption {
    const char* name;
    std::optional<std::string> CtlOptions::*field;
};

constexpr ValueOption kValueOptions[] = {
    {"--from", &CtlOptions::from},
    {"--to", &CtlOptions::to},
    {"--level", &CtlOptions::level},
    {"--code", &CtlOptions::code},
};

struct FlagOption {
    const char* name;
    const char* shortName;
    bool CtlOptions::*field;
};

constexpr FlagOption kFlagOptions[] = {
    {"--help", "-h", &CtlOptions::help},     {"--version", nullptr, &CtlOptions::version},
    {"--json", nullptr, &CtlOptions::json},  {"--csv", nullptr, &CtlOptions::csv},
    {"--follow", "-f", &CtlOptions::follow},
};

}  // namespace

bool ParseCtlOptions(const std::vector<std::string>& args, CtlOptions* options,
                     std::string* message) {
    bool wordsOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (wordsOnly || arg.empty() || arg[0] != '-' || arg == "-") {
            options->words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            wordsOnly = true;
            continue;
        }
        bool known = false;
        for (const FlagOption& f : kFlagOptions) {
            if (arg == f.name || (f.shortName != nullptr && arg == f.shortName)) {
                options->*f.field = true;
                known = true;
            }
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        for (const ValueOption& v : kValueOptions) {
            if (name != v.name) {
                continue;
            }
            known = true;
            if (equals != std::string::npos) {
                options->*v.field = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                options->*v.field = args[++i];
            } else {
                *message = "the option " + name + " needs a value";
                return false;
            }
        }
        if (!known) {
            *message = "unknown option: " + arg;
            return false;
        }
    }
    return true;
}
