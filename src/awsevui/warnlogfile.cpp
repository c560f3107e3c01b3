// The agent's warning log model.
#include "awsevui/warnlogfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <cstring>

#include "gwwarn/warnchannel.h"
#include "ovapi/watch.h"

namespace {

const char* const kModule = "AwSevUI";
// More than this is not a log of this system (about 1.6 million records).
constexpr off_t kMostBytes = off_t{1} << 31;

bool ReadAll(int fd, std::vector<BYTE>& out, size_t size) {
    out.resize(size);
    size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, out.data() + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    out.resize(done);
    return true;
}

}  // namespace

CWarnLogFile::CWarnLogFile(std::string path) : m_log(std::move(path)) {}

std::string CWarnLogFile::Displayable(const std::string& text, bool* changed) {
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control) {
            c = QChar::ReplacementCharacter;
        }
    }
    std::string out = shown.toStdString();
    if (changed != nullptr) {
        *changed = out != text;
    }
    return out;
}

CWarnLogFile::Status CWarnLogFile::Load() {
    m_findings.clear();
    m_rows.Clear();
    const std::string path = m_log.Path();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) {
            return Status::kMissing;
        }
        WatchLine(kModule, kWatchWarning, "the warning log %s cannot be opened: %s", path.c_str(),
                  std::strerror(errno));
        return Status::kOpenFailed;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        WatchLine(kModule, kWatchWarning, "the warning log %s is not a file", path.c_str());
        return Status::kOpenFailed;
    }
    off_t size = st.st_size;
    if (size > kMostBytes) {
        m_findings.push_back("only the first " + std::to_string(kMostBytes) + " of " +
                             std::to_string(size) + " bytes are read");
        size = kMostBytes;
    }
    std::vector<BYTE> bytes;
    ReadAll(fd, bytes, static_cast<size_t>(size));
    close(fd);

    const size_t count = bytes.size() / CWarnResultLog::kRecordSize;
    if (const size_t rest = bytes.size() % CWarnResultLog::kRecordSize; rest != 0) {
        m_findings.push_back(std::to_string(rest) +
                             " bytes after the last whole record left out (a damaged or foreign "
                             "file, or a record being written)");
    }
    std::vector<WarnListRow> rows;
    rows.reserve(count);
    int unreadable = 0;
    for (size_t i = 0; i < count; ++i) {
        CWarnResultLog::Record record =
            CWarnResultLog::Decode(bytes.data() + i * CWarnResultLog::kRecordSize);
        bool a = false;
        bool b = false;
        bool c = false;
        WarnListRow row;
        row.type = LevelName(record.result);
        row.date = CWarnListModel::DateText(record.time);
        row.time = CWarnListModel::TimeText(record.time);
        row.from = Displayable(record.from, &a);
        row.text = Displayable(record.text, &b);
        row.status = Displayable(record.status, &c);
        unreadable += (a || b || c) ? 1 : 0;
        rows.push_back(std::move(row));
    }
    if (unreadable > 0) {
        m_findings.push_back(std::to_string(unreadable) +
                             " records hold text that is not UTF-8 or has control characters: "
                             "shown with replacement marks");
    }
    Renumber(rows);
    m_rows.SetRows(std::move(rows));
    for (const std::string& finding : m_findings) {
        WatchLine(kModule, kWatchWarning, "warning log %s: %s", path.c_str(), finding.c_str());
    }
    return Status::kRead;
}

bool CWarnLogFile::Clear() {
    if (m_log.Clear() == 0) {
        WatchLine(kModule, kWatchWarning, "the warning log %s cannot be cleared",
                  m_log.Path().c_str());
        return false;
    }
    m_rows.Clear();
    return true;
}

void CWarnLogFile::AddResult(int level, const SYSTEMTIME& time, const std::string& from,
                             const std::string& text, const std::string& status) {
    std::vector<WarnListRow> rows = m_rows.Rows();
    WarnListRow row;
    row.type = LevelName(level);
    row.date = CWarnListModel::DateText(time);
    row.time = CWarnListModel::TimeText(time);
    row.from = Displayable(from);
    row.text = Displayable(text);
    row.status = Displayable(status);
    rows.push_back(std::move(row));
    Renumber(rows);
    m_rows.SetRows(std::move(rows));
}

void CWarnLogFile::Renumber(std::vector<WarnListRow>& rows) const {
    const int count = static_cast<int>(rows.size());
    for (int i = 0; i < count; ++i) {
        rows[static_cast<size_t>(i)].number = CWarnListModel::NumberText(count - i);
    }
}
