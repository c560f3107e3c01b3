// CNutLineBuffer: assembles the lines of the UPS management protocol from the
// bytes a socket delivers, holding at most a fixed number of bytes. A line
// longer than that is dropped as a whole (its rest is skipped up to the next
// line feed) and reported once, so a peer that sends endless lines costs a
// bounded amount of memory and never produces a truncated command.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "contracts/export.h"

class AW_EXPORT CNutLineBuffer {
public:
    // maxLine: the longest line kept, in bytes, without its line feed.
    explicit CNutLineBuffer(std::size_t maxLine);

    // Adds received bytes.
    void Append(const char* data, std::size_t length);

    // Takes the next complete line (without line feed) into line: 1 a line,
    // 0 no complete line yet, -1 a line was over the limit and dropped (in
    // its place among the lines; the next call goes on after it).
    int Next(std::string& line);

    // Bytes held: lines not yet taken and the start of the next one. After
    // Next has returned 0 this is at most maxLine.
    std::size_t Pending() const { return m_buffer.size() - m_start; }
    // Number of over-long lines dropped so far.
    std::size_t Dropped() const { return m_dropped; }

private:
    void Compact();

    std::size_t m_maxLine;
    std::string m_buffer;
    std::size_t m_start = 0;
    bool m_skipping = false;  // inside an over-long line
    // Where dropped lines stood (offsets into m_buffer), so that Next reports
    // each drop in its place among the lines.
    std::deque<std::size_t> m_drops;
    std::size_t m_dropped = 0;
};
