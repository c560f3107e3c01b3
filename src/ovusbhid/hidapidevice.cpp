// hidapi (hidraw) backend of the USB link.
#include "ovusbhid/hidapidevice.h"

#include <fcntl.h>
#include <hidapi.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ovusbhid/hidreportlength.h"

namespace {

// hidapi of this generation cannot read a device's report lengths; they come
// from the descriptor in sysfs, and when that cannot be read, the 8-byte
// reports of the serial bridges these UPSes use are assumed.
constexpr int kBridgeReportLength = 9;
constexpr std::size_t kMaxDescriptor = 4096;

int ReportLengthOf(const std::string& hidrawPath) {
    const std::string name = std::filesystem::path(hidrawPath).filename().string();
    std::ifstream in("/sys/class/hidraw/" + name + "/device/report_descriptor", std::ios::binary);
    BYTE descriptor[kMaxDescriptor];
    in.read(reinterpret_cast<char*>(descriptor), sizeof descriptor);
    const int length = HidOutputReportLength(descriptor, static_cast<std::size_t>(in.gcount()));
    return length > 0 ? length : kBridgeReportLength;
}
constexpr int kReadSliceMs = 10;
constexpr const char* kHidrawPrefix = "/dev/hidraw";

// hidapi keeps its last enumeration and open error in one global: calls that
// may set it run one at a time across every device object.
std::mutex& GlobalHidapiMutex() {
    static std::mutex mutex;
    return mutex;
}

void InitHidapiOnce() {
    static std::once_flag once;
    std::call_once(once, [] { hid_init(); });
}

}  // namespace

CHidapiDevice::CHidapiDevice() {
    InitHidapiOnce();
}

CHidapiDevice::~CHidapiDevice() {
    Close();
}

std::vector<HidDeviceInfo> CHidapiDevice::Enumerate() {
    std::vector<HidDeviceInfo> found;
    std::lock_guard global(GlobalHidapiMutex());
    hid_device_info* list = hid_enumerate(0, 0);
    for (hid_device_info* d = list; d != nullptr; d = d->next) {
        if (d->path != nullptr) {
            found.push_back({d->path, d->vendor_id, d->product_id});
        }
    }
    hid_free_enumeration(list);
    return found;
}

int CHidapiDevice::Open(const std::string& path) {
    std::lock_guard lock(m_mutex);
    if (m_device != nullptr) {
        hid_close(m_device);
        m_device = nullptr;
    }
    // hidapi 0.13 frees uninitialised memory when the node it opens is not a
    // hidraw device, so only hidraw character devices are handed to it.
    struct stat st {};
    if (path.rfind(kHidrawPrefix, 0) != 0 || stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        return 0;
    }
    std::lock_guard global(GlobalHidapiMutex());
    m_device = hid_open_path(path.c_str());
    m_outputLength = m_device != nullptr ? ReportLengthOf(path) : 0;
    return m_device != nullptr ? 1 : 0;
}

void CHidapiDevice::Close() {
    std::lock_guard lock(m_mutex);
    if (m_device != nullptr) {
        hid_close(m_device);
        m_device = nullptr;
    }
}

int CHidapiDevice::OutputReportLength() {
    std::lock_guard lock(m_mutex);
    return m_device != nullptr ? m_outputLength : 0;
}

int CHidapiDevice::ReadReport(BYTE* buffer, int size, int timeoutMs) {
    if (size < 2) {
        return -1;
    }
    int waited = 0;
    for (;;) {
        int n = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_device == nullptr) {
                return -1;
            }
            // hidapi hands the report without the id byte of unnumbered
            // reports; put it back so callers see one layout.
            n = hid_read_timeout(m_device, buffer + 1, static_cast<size_t>(size - 1),
                                 std::min(kReadSliceMs, std::max(timeoutMs - waited, 0)));
        }
        if (n < 0) {
            return -1;
        }
        if (n > 0) {
            buffer[0] = 0;
            return n + 1;
        }
        waited += kReadSliceMs;
        if (waited >= timeoutMs) {
            return 0;
        }
    }
}

int CHidapiDevice::WriteReport(const BYTE* report, int length, int /*timeoutMs*/) {
    std::lock_guard lock(m_mutex);
    if (m_device == nullptr) {
        return -1;
    }
    return hid_write(m_device, report, static_cast<size_t>(length)) == length ? 1 : -1;
}

std::string CHidapiDevice::UsbNodeOf(const std::string& hidrawPath) {
    namespace fs = std::filesystem;
    const std::string name = fs::path(hidrawPath).filename().string();
    if (name.rfind("hidraw", 0) != 0) {
        return {};
    }
    std::error_code ec;
    fs::path dir = fs::canonical("/sys/class/hidraw/" + name + "/device", ec);
    if (ec) {
        return {};
    }
    // Walk up from the HID device through its USB interface to the USB
    // device, the first directory that has a bus and a device number.
    for (; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        std::ifstream bus(dir / "busnum");
        std::ifstream dev(dir / "devnum");
        int busnum = 0;
        int devnum = 0;
        if (bus >> busnum && dev >> devnum) {
            char node[64];
            std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", busnum, devnum);
            return node;
        }
    }
    return {};
}

int CHidapiDevice::Reset(const std::string& path) {
    const std::string node = UsbNodeOf(path);
    if (node.empty()) {
        return 0;
    }
    const int fd = open(node.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    const int result = ioctl(fd, USBDEVFS_RESET, 0);
    close(fd);
    return result == 0 ? 1 : 0;
}
