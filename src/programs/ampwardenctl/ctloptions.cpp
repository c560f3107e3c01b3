// Reading the command line.
#include "ctloptions.h"

#include "ovapi/programoptions.h"

std::optional<int> ParseCtlOptions(const std::vector<std::string>& args, const std::string& usage,
                                   CtlOptions* o, std::FILE* out, std::FILE* err) {
    CProgramOptions options("ampwardenctl", usage);
    options.SetStreams(out, err);
    auto value = [](std::optional<std::string>* field) {
        return [field](const CProgramOptions::Values& values) {
            *field = values.front();
            return true;
        };
    };
    options.Flag("--json", &o->json)
        .Flag("--csv", &o->csv)
        .Flag("--follow", &o->follow)
        .Flag("-f", &o->follow)
        .Option("--from", 1, value(&o->from))
        .Option("--to", 1, value(&o->to))
        .Option("--level", 1, value(&o->level))
        .Option("--code", 1, value(&o->code))
        .Operands(kCtlMostWords, [o](const std::string& word) {
            o->words.push_back(word);
            return true;
        });
    std::vector<const char*> argv{"ampwardenctl"};
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    argv.push_back(nullptr);
    return options.Parse(static_cast<int>(args.size()) + 1, argv.data());
}
