// Guards the reply lines of the Megatec links: lines split and joined as the
// bytes arrive in blocks, what follows a '\r' kept for the next read, an
// over-long line read to its end and refused, a partial line dropped at the
// time-out, and a waiting reader woken once by the end of a line that comes
// from another thread in pieces.
#include "gwcomm/megateclinebuffer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

void Add(CMegatecLineBuffer& b, const std::string& bytes) {
    b.Append(bytes.data(), bytes.size());
}

TEST(MegatecLineBuffer, SplitsBlocksIntoLines) {
    CMegatecLineBuffer b;
    std::string line;
    Add(b, "(230.0 x\r#230");
    EXPECT_EQ(b.ReadLine(line, 64, 0), 1);
    EXPECT_EQ(line, "(230.0 x");
    EXPECT_EQ(b.ReadLine(line, 64, 0), 0) << "no '\\r' yet";
    EXPECT_EQ(line, "");
    Add(b, ".0\r");
    EXPECT_EQ(b.ReadLine(line, 64, 0), 1);
    EXPECT_EQ(line, ".0") << "the partial line was dropped at the time-out";

    Add(b, std::string(65, 'x') + "\rOK\r");
    EXPECT_EQ(b.ReadLine(line, 64, 0), -1);
    EXPECT_EQ(b.ReadLine(line, 64, 0), 1);
    EXPECT_EQ(line, "OK");
    Add(b, std::string(64, 'y') + "\r");
    EXPECT_EQ(b.ReadLine(line, 64, 0), 1) << "exactly the longest line";

    Add(b, "stale\r");
    b.Clear();
    EXPECT_EQ(b.ReadLine(line, 64, 0), 0);
}

// A serial port hands a reply on in blocks: the waiting reader is woken
// once, by the block that ends the line, not by every block.
TEST(MegatecLineBuffer, AWaitingReaderWakesOnceForALineThatArrivesInPieces) {
    CMegatecLineBuffer b;
    const std::string reply = "(229.5 231.0 230.1 012 50.1 27.2 25.0 00001001";
    std::thread writer([&b, &reply] {
        for (std::size_t i = 0; i < reply.size(); i += 4) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Add(b, reply.substr(i, 4));
        }
        Add(b, "\r");
    });
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    std::string line;
    EXPECT_EQ(b.ReadLine(line, 64, 10000), 1);
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    EXPECT_EQ(line, reply);
    EXPECT_LT(after.ru_nvcsw - before.ru_nvcsw, 5) << "woken by each of 13 blocks";
    writer.join();
}

}  // namespace
