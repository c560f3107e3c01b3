// awhidpower: tells udev whether a hidraw node is a UPS of the USB HID
// power-device class, by the report descriptor the kernel keeps for it in
// sysfs, so that the package's rule opens such nodes to the access group and
// no other: a keyboard is a hidraw node too, and what it types must stay its
// user's.
#include <clocale>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "gwcomm/hidreportdescriptor.h"
#include "ovapi/programoptions.h"

namespace {

const char* const kUsage =
    "usage: awhidpower NODE\n"
    "       awhidpower --descriptor FILE\n"
    "Says whether the hidraw node NODE (hidraw3 or /dev/hidraw3) is a UPS of the\n"
    "USB HID power-device class: its report descriptor, read from\n"
    "/sys/class/hidraw/NODE/device/report_descriptor, has an application\n"
    "collection of the power-device usage page (0x84). The udev rules of\n"
    "Ampwarden run it to give the group ampwarden such nodes, and no other.\n"
    "  --descriptor FILE  read the report descriptor from FILE instead\n"
    "  --help, -h  print this help;  --version  print the version\n"
    "Exit status: 0 a power device; 1 not one, or its descriptor cannot be read or\n"
    "is not valid (said on standard error); 2 a word it does not know.\n";

constexpr std::size_t kMostDescriptor = 4096;

// hidraw3 or /dev/hidraw3: the node's name, or empty.
std::string NodeName(const std::string& word) {
    const std::string prefix = "/dev/";
    std::string name = word.rfind(prefix, 0) == 0 ? word.substr(prefix.size()) : word;
    if (name.rfind("hidraw", 0) != 0 || name.size() == 6) {
        return {};
    }
    for (std::size_t i = 6; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return {};
        }
    }
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_NUMERIC, "C");
    std::string node;
    std::string file;
    CProgramOptions options("awhidpower", kUsage);
    options.Text("--descriptor", &file);
    options.Operands(1, [&node](const std::string& word) {
        node = NodeName(word);
        return !node.empty();
    });
    if (std::optional<int> status = options.Parse(argc, argv)) {
        return *status;
    }
    if (node.empty() == file.empty()) {
        return options.Refuse("give a hidraw node or --descriptor FILE");
    }
    const std::string path =
        file.empty() ? "/sys/class/hidraw/" + node + "/device/report_descriptor" : file;
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> bytes(kMostDescriptor);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount() > 0 ? in.gcount() : 0));
    if (!in.eof() && !bytes.empty()) {
        std::fprintf(stderr, "awhidpower: %s: longer than a report descriptor can be\n",
                     path.c_str());
        return kExitFailure;
    }
    if (bytes.empty()) {
        std::fprintf(stderr, "awhidpower: %s: cannot be read\n", path.c_str());
        return kExitFailure;
    }
    CHidReportDescriptor descriptor;
    if (!descriptor.Parse(bytes.data(), bytes.size())) {
        std::fprintf(stderr, "awhidpower: %s: not a valid report descriptor: %s\n", path.c_str(),
                     descriptor.Error().c_str());
        return kExitFailure;
    }
    return descriptor.IsPowerDevice() ? kExitOk : kExitFailure;
}
