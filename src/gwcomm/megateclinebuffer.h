// CMegatecLineBuffer: the bytes a Megatec link has received and not yet
// read, split into '\r'-ended reply lines. The link's reader thread appends
// what arrives; the driver's thread waits for a whole line in one sleep that
// the end of a line ends, so waiting for a reply costs one wake-up rather
// than one every few milliseconds, or one per block the port hands on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "contracts/export.h"

class AW_EXPORT CMegatecLineBuffer {
public:
    // At most this many unread bytes are kept; older ones are dropped, as a
    // serial port's receive ring overwrites them.
    static constexpr std::size_t kCapacity = 4096;

    // From the reader thread.
    void Append(const char* data, std::size_t length);
    // As IUpsByteLink::ReadLine: 1 and the line without its '\r'; 0 when no
    // '\r' came within timeoutMs (what arrived is dropped); -1 when the line
    // was longer than maxLength (read to its '\r' and dropped). Bytes after
    // the '\r' stay for the next call.
    int ReadLine(std::string& line, std::size_t maxLength, int timeoutMs);
    // Drops every unread byte.
    void Clear();

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::string m_pending;
    std::uint64_t m_lineEnds = 0;  // blocks with a '\r' ever appended: tells a waiter a line came
};
