// The unit text.
#include "ovshell/systemdunit.h"

std::string SystemdQuotedPath(const std::string& program) {
    std::string quoted = "\"";
    for (char c : program) {
        unsigned char u = static_cast<unsigned char>(c);
        // systemd refuses an executable whose name holds these.
        if (u < 0x20 || u == 0x7F || c == '"' || c == '\\' || c == '\'') {
            return "";
        }
        if (c == '%') {
            quoted += c;
        }
        quoted += c;
    }
    return quoted + "\"";
}

std::string SystemdUnitText(const std::string& name, const std::string& program,
                            const SystemdUnitOptions& options) {
    std::string quoted = SystemdQuotedPath(program);
    if (quoted.empty() || program.empty()) {
        return "";
    }
    std::string unit;
    unit += "[Unit]\n";
    unit += "Description=Ampwarden UPS monitoring service (" + name + ")\n";
    unit += "\n[Service]\n";
    unit += "Type=notify\n";
    unit += "NotifyAccess=main\n";
    unit += "ExecStart=" + quoted + "  -service\n";
    unit += "Restart=on-failure\n";
    unit += "RestartSec=5\n";
    unit += "WatchdogSec=" + std::to_string(options.watchdogSec) + "\n";
    unit += "TimeoutStopSec=" + std::to_string(options.stopTimeoutSec) + "\n";
    // SIGTERM to the service alone: it finishes a shutdown sequence that is
    // under way (and the programs that sequence waits for) before it ends.
    unit += "KillMode=mixed\n";
    if (!options.runtimeDirectory.empty()) {
        unit += "RuntimeDirectory=" + options.runtimeDirectory + "\n";
        // Readable by all: any user's console tests the service's marker.
        unit += "RuntimeDirectoryMode=0755\n";
        unit += "RuntimeDirectoryPreserve=yes\n";
    }
    unit += "\n[Install]\n";
    unit += "WantedBy=multi-user.target\n";
    return unit;
}
