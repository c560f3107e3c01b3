// Guards the service's state directory: made on first use for this user
// alone, its files replaced whole and read back; a file or directory that
// is not this user's alone (a link planted under the name, a file others
// may write, a directory others may write) is never read or written
// through.
#include "ovapi/statedirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/tempdir.h"

namespace {

class StateDirectoryTest : public ::testing::Test {
protected:
    ProgramHome m_home{"state"};
    std::string Dir() const { return m_home.file("state"); }
};

TEST_F(StateDirectoryTest, IsMadeForThisUserAloneAndKeepsWhatIsWritten) {
    ASSERT_TRUE(WriteStateFile("warned-crises", "1058\n"));
    struct stat st {};
    ASSERT_EQ(stat(Dir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(stat((Dir() + "/warned-crises").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_TRUE(WriteStateFile("warned-crises", "1065\n"));
    std::string text;
    ASSERT_TRUE(ReadStateFile("warned-crises", &text));
    EXPECT_EQ(text, "1065\n");
    EXPECT_FALSE(ReadStateFile("missing", &text));
}

TEST_F(StateDirectoryTest, ALinkPlantedUnderTheNameIsNeitherReadNorWrittenThrough) {
    ASSERT_TRUE(WriteStateFile("other", "x"));
    const std::string target = m_home.file("elsewhere");
    WriteText(target, "not the service's\n");
    ASSERT_EQ(symlink(target.c_str(), (Dir() + "/warned-crises").c_str()), 0);
    std::string text;
    EXPECT_FALSE(ReadStateFile("warned-crises", &text));
    ASSERT_TRUE(WriteStateFile("warned-crises", "1058\n"));
    EXPECT_EQ(ReadText(target), "not the service's\n") << "the link was replaced, not followed";
    ASSERT_TRUE(ReadStateFile("warned-crises", &text));
    EXPECT_EQ(text, "1058\n");
}

TEST_F(StateDirectoryTest, WhatOthersMayWriteIsNotUsed) {
    ASSERT_TRUE(WriteStateFile("warned-crises", "1058\n"));
    ASSERT_EQ(chmod((Dir() + "/warned-crises").c_str(), 0644), 0);
    std::string text;
    EXPECT_FALSE(ReadStateFile("warned-crises", &text)) << "a file others may read";
    ASSERT_EQ(chmod(Dir().c_str(), 0777), 0);
    EXPECT_FALSE(WriteStateFile("warned-crises", "1058\n")) << "a directory others may write";
    EXPECT_EQ(StateDirectory(), "");
}

}  // namespace
