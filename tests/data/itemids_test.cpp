// Guards the item ids of the channel: no two items of include/contracts/
// items.h share an id. Several people add items at once, and a merge that
// keeps both of two new items of one id compiles and passes every other
// test while one of them is read as the other (a countdown's start time as
// its seconds left). The voice channel's items (kVoiceItem*) are numbered
// apart and may repeat the main channel's.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

TEST(ItemIds, NoTwoItemsOfTheChannelShareAnId) {
    std::ifstream in(AW_SOURCE_DIR "/include/contracts/items.h");
    ASSERT_TRUE(in) << "items.h not found";
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    const std::regex item(R"(constexpr\s+UINT\s+(kItem\w+)\s*=\s*(\d+)\s*;)");
    std::map<unsigned long, std::string> seen;
    for (std::sregex_iterator it(source.begin(), source.end(), item), end; it != end; ++it) {
        const std::string name = (*it)[1];
        const unsigned long id = std::stoul((*it)[2]);
        const auto [at, fresh] = seen.emplace(id, name);
        EXPECT_TRUE(fresh) << name << " has the id " << id << " of " << at->second;
    }
    EXPECT_GT(seen.size(), 200u) << "the items were not read";
}

}  // namespace
