// Guards the reply lines of the Megatec links: lines split and joined as the
// bytes arrive in blocks, what follows a '\r' kept for the next read, an
// over-long line read to its end and refused, a partial line dropped at the
// time-out, and a waiting reader woken by bytes from another thread.
#include "gwcomm/megateclinebuffer.h"

#include <gtest/gtest.h>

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

TEST(MegatecLineBuffer, AWaitingReaderTakesALineThatArrivesInPieces) {
    CMegatecLineBuffer b;
    std::thread writer([&b] {
        for (const char* piece : {"(229", ".5 ", "00001001\r"}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Add(b, piece);
        }
    });
    std::string line;
    EXPECT_EQ(b.ReadLine(line, 64, 10000), 1);
    EXPECT_EQ(line, "(229.5 00001001");
    writer.join();
}

}  // namespace
