// Guards the version block: every program and library carries the build's
// version and product name, read back by COvFileVersion from the file; files
// without a block, cut short or of the other ELF class and byte order give
// empty values, never a read past their end.
#include "ovshell/ovfileversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ovapi/elfnote.h"
#include "support/tempdir.h"

namespace {

TEST(FileVersion, ProgramsAndLibrariesCarryTheBuildVersion) {
    for (const char* file : {AW_TEST_PROGRAM, AW_TEST_LIBRARY}) {
        SCOPED_TRACE(file);
        COvFileVersion version;
        ASSERT_EQ(version.Open(file), 1);
        EXPECT_STREQ(version.GetProductName(), "Ampwarden");
        EXPECT_STRNE(version.GetLegalCopyright(), "");
        EXPECT_STREQ(version.GetFileVersion(), AW_TEST_VERSION);
        EXPECT_STREQ(version.GetProductVersion(), AW_TEST_VERSION);
        EXPECT_EQ(version.GetTranslation() >> 16, 0x0409u);
    }
    COvFileVersion program;
    program.Open(AW_TEST_PROGRAM);
    EXPECT_STREQ(program.GetStringValue("InternalName"), "Powerdown");
    EXPECT_STREQ(program.GetStringValue("NoSuchKey"), "");
}

TEST(FileVersion, FilesWithoutAReadableBlockGiveEmptyValues) {
    TempDir dir("fver");
    ASSERT_TRUE(dir.ok());
    const std::string real = ReadText(AW_TEST_PROGRAM);
    ASSERT_GT(real.size(), 4096u);
    WriteText(dir.file("text"), "not a program\n");
    WriteText(dir.file("header-only"), real.substr(0, 64));
    // Cut inside the block itself: its segment and the section headers at
    // the end of the file are then both out of reach.
    const std::size_t block = real.find(std::string("ProductName\0", 12));
    ASSERT_NE(block, std::string::npos);
    WriteText(dir.file("cut"), real.substr(0, block + 5));
    for (const std::string& file : {dir.file("text"), dir.file("header-only"), dir.file("cut"),
                                    dir.file("missing"), dir.path()}) {
        SCOPED_TRACE(file);
        COvFileVersion version;
        EXPECT_EQ(version.Open(file.c_str()), 0);
        EXPECT_STREQ(version.GetProductName(), "");
        EXPECT_STREQ(version.GetFileVersion(), "");
    }
}

TEST(FileVersion, AGetterBeforeOpenReadsTheRunningProgram) {
    // Test programs carry no block of their own: the running one answers "".
    COvFileVersion version;
    EXPECT_STREQ(version.GetFileVersion(), "");
    EXPECT_STREQ(version.GetProductName(), "");
}

// A minimal 32-bit big-endian ELF file with one note segment.
std::string BigEndianElf32(const std::string& owner, std::uint32_t type,
                           const std::vector<std::uint8_t>& desc) {
    std::string f(52 + 32, '\0');
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        f[at] = static_cast<char>(v >> 8);
        f[at + 1] = static_cast<char>(v);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            f[at + i] = static_cast<char>(v >> (24 - 8 * i));
        }
    };
    f[0] = 0x7F;
    f[1] = 'E';
    f[2] = 'L';
    f[3] = 'F';
    f[4] = 1;  // 32-bit
    f[5] = 2;  // big-endian
    f[6] = 1;
    put32(0x1C, 52);  // program headers right after the file header
    put16(0x2A, 32);
    put16(0x2C, 1);
    std::string note(12, '\0');
    std::string name = owner + '\0';
    while (name.size() % 4 != 0) {
        name += '\0';
    }
    std::string body(desc.begin(), desc.end());
    while (body.size() % 4 != 0) {
        body += '\0';
    }
    put32(52, 4);  // PT_NOTE
    put32(52 + 4, static_cast<std::uint32_t>(f.size()));
    put32(52 + 16, static_cast<std::uint32_t>(12 + name.size() + body.size()));
    std::size_t at = f.size();
    f += note + name + body;
    put32(at, static_cast<std::uint32_t>(owner.size() + 1));
    put32(at + 4, static_cast<std::uint32_t>(desc.size()));
    put32(at + 8, type);
    return f;
}

TEST(FileVersion, ReadsBothElfClassesAndByteOrders) {
    std::vector<std::uint8_t> desc = {0,   0,   0,   1,   0,   2,   0,   3,   0,   4, 0,   5,   0,
                                      2,   0,   3,   0,   4,   0,   5,   4,   9,   0, 0,   'P', 'r',
                                      'o', 'd', 'u', 'c', 't', 'N', 'a', 'm', 'e', 0, 'X', 0,   0};
    TempDir dir("fver");
    ASSERT_TRUE(dir.ok());
    WriteText(dir.file("be32"), BigEndianElf32("Ampwarden", 0x4157, desc));
    COvFileVersion version;
    ASSERT_EQ(version.Open(dir.file("be32").c_str()), 1);
    EXPECT_STREQ(version.GetFileVersion(), "2.3.4.5");
    EXPECT_STREQ(version.GetProductName(), "X");
    EXPECT_EQ(version.GetTranslation(), 0x04090000u);

    // A note of another owner, or a size field that points past the end.
    WriteText(dir.file("other"), BigEndianElf32("Ampwardem", 0x4157, desc));
    EXPECT_EQ(version.Open(dir.file("other").c_str()), 0);
    std::string lying = BigEndianElf32("Ampwarden", 0x4157, desc);
    lying[52 + 16] = 0x7F;  // the segment's file size, high byte
    WriteText(dir.file("lying"), lying);
    EXPECT_EQ(version.Open(dir.file("lying").c_str()), 0);
}

}  // namespace
