// Guards the programs' command-line reader where the programs' own tests do
// not reach: what an option with an optional value takes, that an option
// word is never swallowed as another option's value, that handlers see
// every word in order and none after --help, and that a file without a
// version block gives no version text.
#include "ovapi/programoptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads args with a table of an optional-value option, a two-value option
// and up to two operands; what the handlers saw goes into *taken.
std::optional<int> Parse(const std::vector<const char*>& args, std::string* taken) {
    CProgramOptions options("prog", "usage: prog\n");
    FILE* sink = tmpfile();
    options.SetStreams(sink, sink);
    options.Option("--config", CProgramOptions::kOptionalValue,
                   [&](const CProgramOptions::Values& v) {
                       *taken += "config(" + (v.empty() ? "" : v[0]) + ")";
                       return true;
                   });
    options.Option("--pair", 2, [&](const CProgramOptions::Values& v) {
        *taken += "pair(" + v[0] + "," + v[1] + ")";
        return v[0] != "bad";
    });
    options.Operands(2, [&](const std::string& w) {
        *taken += "word(" + w + ")";
        return w != "nope";
    });
    std::vector<const char*> argv{"prog"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::optional<int> status = options.Parse(static_cast<int>(argv.size()), argv.data());
    fclose(sink);
    return status;
}

TEST(ProgramOptions, TakesWhatTheTableSays) {
    struct Case {
        std::vector<const char*> args;
        std::optional<int> status;
        std::string taken;
    };
    const Case cases[] = {
        {{}, std::nullopt, ""},
        {{"--config"}, std::nullopt, "config()"},
        {{"--config", "a.ini", "b"}, std::nullopt, "config(a.ini)word(b)"},
        {{"--config", "--pair", "x", "y"}, std::nullopt, "config()pair(x,y)"},
        {{"--pair", "x", "--help"}, 2, ""},
        {{"--pair", "bad", "y"}, 2, "pair(bad,y)"},
        {{"a", "b", "c"}, 2, "word(a)word(b)"},
        {{"nope"}, 2, "word(nope)"},
        {{"a", "--help", "--bogus"}, 0, "word(a)"},
        {{"--bogus", "--help"}, 2, ""},
        {{"-"}, std::nullopt, "word(-)"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char* a : c.args) {
            shown += std::string(" ") + a;
        }
        SCOPED_TRACE(shown);
        std::string taken;
        EXPECT_EQ(Parse(c.args, &taken), c.status);
        EXPECT_EQ(taken, c.taken);
    }
}

TEST(ProgramOptions, AFileWithoutAVersionBlockGivesNoVersionText) {
    // Test programs carry no block of their own.
    EXPECT_EQ(CProgramOptions::VersionText("prog"), "");
    EXPECT_EQ(CProgramOptions::VersionText("prog", "/nonexistent"), "");
}

}  // namespace
