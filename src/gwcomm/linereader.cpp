// Reading one '\r'-ended line.
#include "gwcomm/linereader.h"

#include <vector>

int ReadMegatecLine(const std::function<int(BYTE*, DWORD, DWORD*, DWORD)>& waitForCr,
                    std::string& line, std::size_t maxLength, int timeoutMs) {
    // One byte more than the longest line, for its '\r'.
    std::vector<BYTE> buffer(maxLength + 1);
    DWORD got = 0;
    const int found = waitForCr(buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                                static_cast<DWORD>(timeoutMs < 0 ? 0 : timeoutMs));
    if (found == 0) {
        line.clear();
        return 0;
    }
    if (got == 0 || buffer[got - 1] != '\r') {
        // The buffer filled before the '\r': the line was longer than allowed.
        line.clear();
        return -1;
    }
    line.assign(reinterpret_cast<const char*>(buffer.data()), got - 1);
    return 1;
}
