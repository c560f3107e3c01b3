// IUpsByteLink: the byte line a Megatec UPS is spoken to over, whatever
// carries it (a serial port, a USB HID bridge, a fixture in tests). Replies
// are lines ended by '\r'. Used by one thread at a time.
#pragma once

#include <cstddef>
#include <string>

class IUpsByteLink {
public:
    virtual ~IUpsByteLink() = default;
    // Sends every byte: 1, or 0 when the link failed.
    virtual int Send(const std::string& bytes) = 0;
    // Reads one line up to its '\r' within timeoutMs: 1 and the line without
    // the '\r'; 0 when no '\r' came in time (what arrived is dropped); -1 when
    // the line was longer than maxLength (read to its end and dropped).
    virtual int ReadLine(std::string& line, std::size_t maxLength, int timeoutMs) = 0;
    // Drops whatever has arrived and not been read.
    virtual void Drain() = 0;
    // For log lines: "/dev/ttyS0", "USB 0665:5161" ...
    virtual std::string Describe() const = 0;
};
