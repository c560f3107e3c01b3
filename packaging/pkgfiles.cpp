// awpkgfiles: writes the files of the system package that are derived from
// the code, so that each has one source: the systemd unit (the unit that
// "AwService install" writes, with the package's sandbox), the udev rules
// that open the USB UPS bridges of the USB link to the access group, and the
// AppStream metadata that names those bridges, so that software centres can
// offer the package when one is plugged in. The rules open the hidraw nodes
// of UPSes of the USB power-device class too, each by what its report
// descriptor says (the helper awhidpower reads it), never every hidraw node.
//
// It also writes the reference page of the settings file, ampwarden.ini(5),
// from the settings table, and refuses while a key has no meaning to print.
//
//   awpkgfiles unit NAME PROGRAM OUT
//   awpkgfiles udev OUT HELPER
//   awpkgfiles metainfo OUT
//   awpkgfiles settings-man OUT DATE VERSION
#include <cstdio>
#include <fstream>
#include <string>

#include "gwcomm/usbupslink.h"
#include "ovapi/settingsreference.h"
#include "ovapi/sharedaccess.h"
#include "ovshell/systemdunit.h"

namespace {

std::string UdevRules(const std::string& helper) {
    std::string rules =
        "# USB UPS bridges that Ampwarden's USB link talks to: their hidraw node\n"
        "# for the UPS's reports and their USB node for a reset, open to the\n"
        "# access group so that its members' tools may reach the UPS too.\n";
    const std::string group = AccessGroupName();
    for (const UsbBridgeId& id : MegatecUsbBridges()) {
        char ids[96];
        std::snprintf(ids, sizeof ids, "ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\"",
                      id.vendorId, id.productId);
        rules += "SUBSYSTEM==\"hidraw\", " + std::string(ids) + ", MODE=\"0660\", GROUP=\"" +
                 group + "\"\n";
        std::snprintf(ids, sizeof ids, "ATTR{idVendor}==\"%04x\", ATTR{idProduct}==\"%04x\"",
                      id.vendorId, id.productId);
        rules += "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", " + std::string(ids) +
                 ", MODE=\"0664\", GROUP=\"" + group + "\"\n";
    }
    rules +=
        "# UPSes of the USB HID power-device class, whatever their maker: a hidraw\n"
        "# node whose report descriptor describes a power device. Other hidraw nodes\n"
        "# (keyboards among them) are left as they are.\n";
    rules += "SUBSYSTEM==\"hidraw\", ACTION==\"add|change\", PROGRAM=\"" + helper +
             " %k\", MODE=\"0660\", GROUP=\"" + group + "\"\n";
    return rules;
}

std::string MetaInfo() {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<component type=\"generic\">\n"
        "  <id>org.ampwarden.ampwarden</id>\n"
        "  <metadata_license>FSFAP</metadata_license>\n"
        "  <name>Ampwarden</name>\n"
        "  <summary>UPS monitoring, warnings and orderly shutdown</summary>\n"
        "  <description>\n"
        "    <p>Watches the UPS that feeds this computer, warns people when its power\n"
        "    fails, and shuts the computer down in order when a crisis lasts.</p>\n"
        "  </description>\n"
        "  <provides>\n";
    for (const UsbBridgeId& id : MegatecUsbBridges()) {
        char alias[64];
        std::snprintf(alias, sizeof alias, "    <modalias>usb:v%04Xp%04Xd*</modalias>\n",
                      id.vendorId, id.productId);
        xml += alias;
    }
    xml += "  </provides>\n</component>\n";
    return xml;
}

bool Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    std::string text;
    std::string out;
    if (what == "unit" && argc == 5) {
        text = SystemdUnitText(argv[2], argv[3], PackagedUnitOptions());
        out = argv[4];
    } else if (what == "udev" && argc == 4) {
        text = UdevRules(argv[3]);
        out = argv[2];
    } else if (what == "metainfo" && argc == 3) {
        text = MetaInfo();
        out = argv[2];
    } else if (what == "settings-man" && argc == 5) {
        for (const SettingRow* row : SettingsWithoutMeaning()) {
            std::fprintf(stderr, "awpkgfiles: [%s] %s has no meaning in the settings table\n",
                         row->section, row->key);
        }
        if (!SettingsWithoutMeaning().empty()) {
            return 1;
        }
        text = SettingsReferencePage(argv[3], argv[4]);
        out = argv[2];
    } else {
        std::fprintf(stderr,
                     "usage: awpkgfiles unit NAME PROGRAM OUT | udev OUT HELPER | metainfo OUT | "
                     "settings-man OUT DATE VERSION\n");
        return 2;
    }
    if (text.empty() || !Write(out, text)) {
        std::fprintf(stderr, "awpkgfiles: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
