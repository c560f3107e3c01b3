// The recording backend writes each request in a single O_APPEND write, so
// requests of processes recording at once stay whole lines.
#include "ovpower/recordpowerbackend.h"

#include <fcntl.h>
#include <unistd.h>

#include "ovapi/watch.h"

int CRecordPowerBackend::Request(const PowerRequest& request) {
    std::string line = Describe(request);
    int fd = open(m_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        WatchLine("OvPower.dll", kWatchError, "cannot record the power request in %s\n",
                  m_file.c_str());
        return 0;
    }
    ssize_t written = write(fd, line.data(), line.size());
    bool ok = close(fd) == 0 && written == static_cast<ssize_t>(line.size());
    return ok ? 1 : 0;
}
