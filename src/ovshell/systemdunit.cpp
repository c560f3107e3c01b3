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

namespace {

std::string SandboxLines(const std::vector<std::string>& writePaths) {
    std::string lines;
    lines += "\n# Sandbox. Programs of the shutdown sequence start in the user's session\n";
    lines += "# (the service takes the user's identity: SETUID, SETGID; it reads the\n";
    lines += "# session's environment from /proc: SYS_PTRACE), through logind and the\n";
    lines += "# system bus; files of the access group owned by its members need\n";
    lines += "# DAC_OVERRIDE, CHOWN and FOWNER.\n";
    lines += "ProtectSystem=strict\n";
    lines += "ReadWritePaths=";
    for (size_t i = 0; i < writePaths.size(); ++i) {
        lines += (i == 0 ? "" : " ") + writePaths[i];
    }
    lines += "\n";
    lines += "ProtectHome=read-only\n";
    lines += "PrivateTmp=yes\n";
    lines += "PrivateMounts=yes\n";
    lines += "NoNewPrivileges=yes\n";
    // Serial UPSs and modems (ttyS, ttyUSB, ttyACM), the simulator's
    // pseudo-terminals, USB HID bridges and their reset, the sound channel.
    lines += "DevicePolicy=closed\n";
    lines += "DeviceAllow=char-tty* rw\n";
    lines += "DeviceAllow=/dev/ptmx rw\n";
    lines += "DeviceAllow=char-pts rw\n";
    lines += "DeviceAllow=char-hidraw rw\n";
    lines += "DeviceAllow=char-usb_device rw\n";
    lines += "DeviceAllow=char-alsa rw\n";
    lines +=
        "CapabilityBoundingSet=CAP_SETUID CAP_SETGID CAP_KILL CAP_CHOWN CAP_FOWNER "
        "CAP_DAC_OVERRIDE CAP_DAC_READ_SEARCH CAP_SYS_PTRACE CAP_NET_BIND_SERVICE\n";
    lines += "ProtectKernelTunables=yes\n";
    lines += "ProtectKernelModules=yes\n";
    lines += "ProtectKernelLogs=yes\n";
    lines += "ProtectControlGroups=yes\n";
    lines += "ProtectClock=yes\n";
    lines += "ProtectHostname=yes\n";
    lines += "RestrictRealtime=yes\n";
    lines += "RestrictSUIDSGID=yes\n";
    lines += "RestrictNamespaces=yes\n";
    lines += "LockPersonality=yes\n";
    lines += "MemoryDenyWriteExecute=yes\n";
    lines += "SystemCallArchitectures=native\n";
    lines += "SystemCallFilter=@system-service\n";
    lines += "SystemCallErrorNumber=EPERM\n";
    // Netlink for the interface list of the network search.
    lines += "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK\n";
    // Programs the service starts in the user's session run outside it.
    lines += "Environment=AMPWARDEN_SANDBOXED=1\n";
    return lines;
}

}  // namespace

SystemdUnitOptions PackagedUnitOptions() {
    SystemdUnitOptions options;
    // The logon entry of the console is written by the service when the
    // setting asks for it.
    options.sandboxWritePaths = {"/etc/ampwarden", "/var/lib/ampwarden", "/var/log/ampwarden",
                                 "-/etc/xdg/autostart"};
    options.documentation = "man:AwService(8)";
    return options;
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
    if (!options.documentation.empty()) {
        unit += "Documentation=" + options.documentation + "\n";
    }
    unit += "\n[Service]\n";
    unit += "Type=notify\n";
    unit += "NotifyAccess=main\n";
    unit += "ExecStart=" + quoted + "  -service\n";
    // systemctl reload: the settings are checked first; a refused value
    // fails the reload and leaves the service as it is.
    unit += "ExecReload=" + quoted + " reload\n";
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
    if (!options.sandboxWritePaths.empty()) {
        unit += SandboxLines(options.sandboxWritePaths);
    }
    unit += "\n[Install]\n";
    unit += "WantedBy=multi-user.target\n";
    return unit;
}
