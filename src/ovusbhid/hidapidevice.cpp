// hidraw backend of the USB link, its devices found by hidapi (loaded at the
// first search).
#include "ovusbhid/hidapidevice.h"

#include <fcntl.h>
#include <hidapi.h>
#include <linux/hidraw.h>
#include <linux/usbdevice_fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "ovapi/sharedlibrary.h"
#include "ovapi/watch.h"
#include "ovusbhid/hidreportlength.h"

namespace {

// hidapi of this generation cannot read a device's report lengths; they come
// from the descriptor in sysfs, and when that cannot be read, the 8-byte
// reports of the serial bridges these UPSes use are assumed.
constexpr int kBridgeReportLength = 9;
constexpr std::size_t kMaxDescriptor = 4096;

std::vector<BYTE> DescriptorOf(const std::string& hidrawPath) {
    const std::string name = std::filesystem::path(hidrawPath).filename().string();
    if (hidrawPath.rfind("/dev/hidraw", 0) != 0 || name.find("..") != std::string::npos) {
        return {};
    }
    std::ifstream in("/sys/class/hidraw/" + name + "/device/report_descriptor", std::ios::binary);
    std::vector<BYTE> descriptor(kMaxDescriptor);
    in.read(reinterpret_cast<char*>(descriptor.data()),
            static_cast<std::streamsize>(descriptor.size()));
    descriptor.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return descriptor;
}

int ReportLengthOf(const std::string& hidrawPath) {
    const std::vector<BYTE> descriptor = DescriptorOf(hidrawPath);
    const int length = HidOutputReportLength(descriptor.data(), descriptor.size());
    return length > 0 ? length : kBridgeReportLength;
}

// hidapi's strings are wide; the system's are UTF-8.
std::string Utf8(const wchar_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        const auto c = static_cast<std::uint32_t>(*text);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x110000) {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
constexpr const char* kHidrawPrefix = "/dev/hidraw";

// hidapi keeps its last enumeration and open error in one global: calls that
// may set it run one at a time across every device object.
std::mutex& GlobalHidapiMutex() {
    static std::mutex mutex;
    return mutex;
}

// The library's soname (hidapi 0.x).
constexpr const char* kHidapiLibrary = "libhidapi-hidraw.so.0";

// The entry points of hidapi that the enumeration uses.
struct HidApi {
    decltype(&hid_init) init;
    decltype(&hid_enumerate) enumerate;
    decltype(&hid_free_enumeration) freeEnumeration;
};

// Loaded and set up at the first enumeration, and kept for the process's
// life: a service on a serial line or the network never maps hidapi and
// libudev. nullptr when it cannot be loaded (logged once).
const HidApi* LoadHidapi() {
    return LoadedOnce<HidApi>(
        [](HidApi& api, std::string& why) {
            void* library = OpenSharedLibrary(kHidapiLibrary, &why);
            if (library == nullptr ||
                !(ResolveEntry(library, "hid_init", api.init) &&
                  ResolveEntry(library, "hid_enumerate", api.enumerate) &&
                  ResolveEntry(library, "hid_free_enumeration", api.freeEnumeration))) {
                WatchLine("OvUsbHidComm.dll", kWatchError, "USB devices cannot be listed: %s",
                          library == nullptr ? why.c_str()
                                             : "hidapi lacks an entry point the link needs");
                return false;
            }
            api.init();
            return true;
        },
        nullptr);
}

}  // namespace

CHidapiDevice::CHidapiDevice() = default;

CHidapiDevice::~CHidapiDevice() {
    Close();
}

std::vector<HidDeviceInfo> CHidapiDevice::Enumerate() {
    std::vector<HidDeviceInfo> found;
    const HidApi* hidapi = LoadHidapi();
    if (hidapi == nullptr) {
        return found;
    }
    std::lock_guard global(GlobalHidapiMutex());
    hid_device_info* list = hidapi->enumerate(0, 0);
    for (hid_device_info* d = list; d != nullptr; d = d->next) {
        if (d->path != nullptr) {
            found.push_back({d->path, d->vendor_id, d->product_id, Utf8(d->manufacturer_string),
                             Utf8(d->product_string), Utf8(d->serial_number)});
        }
    }
    hidapi->freeEnumeration(list);
    return found;
}

int CHidapiDevice::Open(const std::string& path) {
    std::lock_guard lock(m_mutex);
    CloseLocked();
    struct stat st {};
    if (path.rfind(kHidrawPrefix, 0) != 0 || stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        return 0;
    }
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    // Only a hidraw node answers for its report descriptor.
    int descriptorSize = 0;
    if (ioctl(fd, HIDIOCGRDESCSIZE, &descriptorSize) != 0) {
        close(fd);
        return 0;
    }
    m_fd = fd;
    m_outputLength = ReportLengthOf(path);
    return 1;
}

int CHidapiDevice::OpenDescriptor(int fd, int outputReportLength) {
    std::lock_guard lock(m_mutex);
    CloseLocked();
    if (fd < 0) {
        return 0;
    }
    m_fd = fd;
    m_outputLength = outputReportLength;
    return 1;
}

void CHidapiDevice::Close() {
    std::lock_guard lock(m_mutex);
    CloseLocked();
}

void CHidapiDevice::CloseLocked() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

int CHidapiDevice::OutputReportLength() {
    std::lock_guard lock(m_mutex);
    return m_fd >= 0 ? m_outputLength : 0;
}

int CHidapiDevice::ReadReport(BYTE* buffer, int size, int timeoutMs) {
    int fd;
    {
        std::lock_guard lock(m_mutex);
        fd = m_fd;
    }
    if (size < 2 || fd < 0) {
        return -1;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p = {fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return -1;  // the device went away
        }
        if (ready == 0) {
            return 0;
        }
        // The node hands an unnumbered report without its id byte; put it
        // back so callers see one layout.
        const ssize_t n = read(fd, buffer + 1, static_cast<std::size_t>(size - 1));
        if (n > 0) {
            buffer[0] = 0;
            return static_cast<int>(n) + 1;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        return -1;
    }
}

int CHidapiDevice::WriteReport(const BYTE* report, int length, int /*timeoutMs*/) {
    int fd;
    {
        std::lock_guard lock(m_mutex);
        fd = m_fd;
    }
    if (fd < 0) {
        return -1;
    }
    ssize_t n;
    do {
        n = write(fd, report, static_cast<std::size_t>(length));
    } while (n < 0 && errno == EINTR);
    return n == length ? 1 : -1;
}

std::vector<BYTE> CHidapiDevice::ReportDescriptor(const std::string& path) {
    return DescriptorOf(path);
}

int CHidapiDevice::GetFeatureReport(BYTE* buffer, int size) {
    int fd;
    {
        std::lock_guard lock(m_mutex);
        fd = m_fd;
    }
    if (fd < 0 || buffer == nullptr || size < 1) {
        return -1;
    }
    int n;
    do {
        n = ioctl(fd, HIDIOCGFEATURE(size), buffer);
    } while (n < 0 && errno == EINTR);
    return n > 0 ? n : -1;
}

int CHidapiDevice::SetFeatureReport(const BYTE* report, int length) {
    int fd;
    {
        std::lock_guard lock(m_mutex);
        fd = m_fd;
    }
    if (fd < 0 || report == nullptr || length < 1) {
        return -1;
    }
    // The ioctl takes a writable buffer.
    std::vector<BYTE> copy(report, report + length);
    int n;
    do {
        n = ioctl(fd, HIDIOCSFEATURE(length), copy.data());
    } while (n < 0 && errno == EINTR);
    return n >= 0 ? 1 : -1;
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
