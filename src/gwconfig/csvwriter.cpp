// RFC 4180 CSV.
#include "gwconfig/csvwriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

std::string CsvField(const std::string& text) {
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

std::string CsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        line += (i > 0 ? "," : "") + CsvField(fields[i]);
    }
    return line + "\r\n";
}

CCsvFile::CCsvFile(std::string path) : m_path(std::move(path)) {}

CCsvFile::~CCsvFile() {
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
    if (!m_temp.empty()) {
        unlink(m_temp.c_str());
    }
}

bool CCsvFile::Open() {
    std::string pattern = m_path + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        return false;
    }
    // A report is the user's file: the usual mode of a new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    m_temp = pattern;
    m_file = fdopen(fd, "w");
    if (m_file == nullptr) {
        close(fd);
        return false;
    }
    return true;
}

bool CCsvFile::Write(const std::vector<std::string>& fields) {
    if (m_file == nullptr || m_failed) {
        return false;
    }
    const std::string line = CsvLine(fields);
    m_failed = std::fwrite(line.data(), 1, line.size(), m_file) != line.size();
    return !m_failed;
}

bool CCsvFile::Finish() {
    if (m_file == nullptr) {
        return false;
    }
    bool ok = !m_failed && std::fflush(m_file) == 0 && fsync(fileno(m_file)) == 0;
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    if (ok && std::rename(m_temp.c_str(), m_path.c_str()) == 0) {
        m_temp.clear();
        return true;
    }
    return false;
}
