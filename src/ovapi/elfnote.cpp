// The ELF note reader.
#include "ovapi/elfnote.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

// Notes larger than this are no version block; it also bounds what a hostile
// file can make us allocate.
constexpr std::uint64_t kMaxNoteArea = 1 << 20;
constexpr int kMaxHeaders = 4096;

class CFileView {
public:
    CFileView(const ElfReader& read, std::uint64_t size, bool big, bool wide)
        : m_read(read), m_size(size), m_big(big), m_wide(wide) {}

    bool Fits(std::uint64_t offset, std::uint64_t size) const {
        return offset <= m_size && size <= m_size - offset;
    }
    bool Bytes(std::uint64_t offset, std::size_t size, std::uint8_t* out) const {
        return Fits(offset, size) && m_read(offset, size, out);
    }
    bool U16(std::uint64_t offset, std::uint64_t& value) const { return Number(offset, 2, value); }
    bool U32(std::uint64_t offset, std::uint64_t& value) const { return Number(offset, 4, value); }
    // An address-sized field: 8 bytes in a 64-bit file, 4 in a 32-bit one.
    bool Word(std::uint64_t offset, std::uint64_t& value) const {
        return Number(offset, m_wide ? 8 : 4, value);
    }
    bool Wide() const { return m_wide; }
    bool Big() const { return m_big; }

private:
    bool Number(std::uint64_t offset, std::size_t size, std::uint64_t& value) const {
        std::uint8_t bytes[8];
        if (!Bytes(offset, size, bytes)) {
            return false;
        }
        value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            std::size_t shift = m_big ? (size - 1 - i) * 8 : i * 8;
            value |= static_cast<std::uint64_t>(bytes[i]) << shift;
        }
        return true;
    }

    const ElfReader& m_read;
    std::uint64_t m_size;
    bool m_big;
    bool m_wide;
};

std::uint64_t Align4(std::uint64_t n) {
    return (n + 3) & ~std::uint64_t{3};
}

// Walks the notes of one area of the file.
bool SearchArea(const CFileView& file, std::uint64_t offset, std::uint64_t size,
                const std::string& owner, std::uint32_t type, ElfNote& note) {
    if (size > kMaxNoteArea || !file.Fits(offset, size)) {
        return false;
    }
    std::vector<std::uint8_t> area(static_cast<std::size_t>(size));
    if (!file.Bytes(offset, area.size(), area.data())) {
        return false;
    }
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            std::size_t shift = file.Big() ? (3 - i) * 8 : i * 8;
            v |= static_cast<std::uint32_t>(area[at + i]) << shift;
        }
        return v;
    };
    std::size_t at = 0;
    while (area.size() - at >= 12) {
        std::uint64_t nameSize = u32(at);
        std::uint64_t descSize = u32(at + 4);
        std::uint32_t noteType = u32(at + 8);
        std::uint64_t nameAt = at + 12;
        std::uint64_t descAt = nameAt + Align4(nameSize);
        std::uint64_t end = descAt + Align4(descSize);
        if (Align4(nameSize) > area.size() || Align4(descSize) > area.size() || end > area.size()) {
            return false;
        }
        // The owner name is stored with its terminating zero.
        if (noteType == type && nameSize == owner.size() + 1 &&
            std::memcmp(&area[nameAt], owner.c_str(), nameSize) == 0) {
            note.desc.assign(area.begin() + static_cast<std::ptrdiff_t>(descAt),
                             area.begin() + static_cast<std::ptrdiff_t>(descAt + descSize));
            note.bigEndian = file.Big();
            return true;
        }
        at = static_cast<std::size_t>(end);
    }
    return false;
}

}  // namespace

bool FindElfNote(const ElfReader& read, std::uint64_t fileSize, const std::string& owner,
                 std::uint32_t type, ElfNote& note) {
    std::uint8_t ident[EI_NIDENT];
    if (fileSize < EI_NIDENT || !read(0, EI_NIDENT, ident) ||
        std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
        return false;
    }
    bool wide = ident[EI_CLASS] == ELFCLASS64;
    if (!wide && ident[EI_CLASS] != ELFCLASS32) {
        return false;
    }
    if (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB) {
        return false;
    }
    CFileView file(read, fileSize, ident[EI_DATA] == ELFDATA2MSB, wide);

    // Header fields: offsets differ between the two classes.
    std::uint64_t phoff = 0, shoff = 0, phentsize = 0, phnum = 0, shentsize = 0, shnum = 0;
    bool header =
        wide ? file.Word(0x20, phoff) && file.Word(0x28, shoff) && file.U16(0x36, phentsize) &&
                   file.U16(0x38, phnum) && file.U16(0x3A, shentsize) && file.U16(0x3C, shnum)
             : file.Word(0x1C, phoff) && file.Word(0x20, shoff) && file.U16(0x2A, phentsize) &&
                   file.U16(0x2C, phnum) && file.U16(0x2E, shentsize) && file.U16(0x30, shnum);
    if (!header) {
        return false;
    }

    // Program headers: type at 0; offset and size at 8/32 (64-bit) or 4/16.
    const std::uint64_t minPh = wide ? 56 : 32;
    if (phoff != 0 && phentsize >= minPh) {
        for (std::uint64_t i = 0; i < phnum && i < kMaxHeaders; ++i) {
            std::uint64_t at = phoff + i * phentsize;
            std::uint64_t phType = 0, offset = 0, size = 0;
            if (!file.U32(at, phType)) {
                break;
            }
            if (phType != PT_NOTE) {
                continue;
            }
            bool fields = wide ? file.Word(at + 8, offset) && file.Word(at + 32, size)
                               : file.Word(at + 4, offset) && file.Word(at + 16, size);
            if (fields && SearchArea(file, offset, size, owner, type, note)) {
                return true;
            }
        }
    }

    // Section headers (a file whose segments were rewritten may keep the
    // note only there): type at 4; offset and size at 24/32 or 16/20.
    const std::uint64_t minSh = wide ? 64 : 40;
    if (shoff != 0 && shentsize >= minSh) {
        for (std::uint64_t i = 0; i < shnum && i < kMaxHeaders; ++i) {
            std::uint64_t at = shoff + i * shentsize;
            std::uint64_t shType = 0, offset = 0, size = 0;
            if (!file.U32(at + 4, shType)) {
                break;
            }
            if (shType != SHT_NOTE) {
                continue;
            }
            bool fields = wide ? file.Word(at + 24, offset) && file.Word(at + 32, size)
                               : file.Word(at + 16, offset) && file.Word(at + 20, size);
            if (fields && SearchArea(file, offset, size, owner, type, note)) {
                return true;
            }
        }
    }
    return false;
}

bool FindElfNoteInFile(const std::string& path, const std::string& owner, std::uint32_t type,
                       ElfNote& note) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool found = false;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        ElfReader read = [fd](std::uint64_t offset, std::size_t size, std::uint8_t* out) {
            std::size_t done = 0;
            while (done < size) {
                ssize_t n = pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
                if (n <= 0) {
                    return false;
                }
                done += static_cast<std::size_t>(n);
            }
            return true;
        };
        found = FindElfNote(read, static_cast<std::uint64_t>(info.st_size), owner, type, note);
    }
    close(fd);
    return found;
}
