// CSV as RFC 4180 has it, for the spreadsheets the admins' reports are made
// in: fields separated by commas, lines ended by CR LF, and a field that
// holds a comma, a double quote, a CR or an LF (or starts or ends with a
// blank) enclosed in double quotes with each double quote doubled.
//
// CCsvFile writes beside the target and renames onto it at Finish, so a
// failed export leaves no half-written file and an older file as it was.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "contracts/export.h"

AW_EXPORT std::string CsvField(const std::string& text);
// The fields joined, with the line's CR LF.
AW_EXPORT std::string CsvLine(const std::vector<std::string>& fields);

class AW_EXPORT CCsvFile {
public:
    explicit CCsvFile(std::string path);
    // Removes the unfinished file.
    ~CCsvFile();
    CCsvFile(const CCsvFile&) = delete;
    CCsvFile& operator=(const CCsvFile&) = delete;

    bool Open();
    bool Write(const std::vector<std::string>& fields);
    // Flushes, syncs and renames onto the target. false when any step failed.
    bool Finish();

private:
    std::string m_path;
    std::string m_temp;
    std::FILE* m_file = nullptr;
    bool m_failed = false;
};
