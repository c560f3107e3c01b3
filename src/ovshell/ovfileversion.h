// COvFileVersion: reads the version block that the build embeds in every
// program and library of the system (an ELF note, cmake/versionnote.c.in,
// decoded by ovapi/versionblock.h): the product name, copyright and the
// file and product versions.
#pragma once

#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"
#include "ovapi/versionblock.h"

class AW_EXPORT COvFileVersion {
public:
    COvFileVersion() = default;

    // Loads the version block of file (null: the running program). 1 on
    // success; 0 when the file cannot be read, is no ELF file or carries no
    // (readable) block, and then every getter gives "".
    int Open(const char* file);

    // The string values "ProductName" and "LegalCopyright"; "" when missing.
    const char* GetProductName();
    const char* GetLegalCopyright();
    // Any other string value of the block by its key; "" when missing.
    const char* GetStringValue(const char* key);
    // The fixed versions as "%u.%u.%u.%u" (major, minor, patch, tweak); ""
    // when the block is missing.
    const char* GetFileVersion();
    const char* GetProductVersion();
    // The first translation: language in the high 16 bits, code page in the
    // low 16; 0 when the block is missing.
    DWORD GetTranslation();

    // A getter called before Open opens the running program first. Each
    // returned pointer stays valid until the next getter call.

private:
    void EnsureOpen();
    const char* Result(std::string text);

    bool m_opened = false;
    bool m_loaded = false;
    VersionBlock m_block;
    std::string m_result;
};
