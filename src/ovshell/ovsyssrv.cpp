// The service shell over systemd.
#include "ovshell/ovsyssrv.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "ovapi/programoptions.h"
#include "ovapi/runmarker.h"
#include "ovapi/systemdnotify.h"
#include "ovapi/watch.h"
#include "ovshell/systemdunit.h"

extern char** environ;

bool COvSysSrv::m_bInstance = false;

namespace {

const char* const kModule = "OvShell.dll";
constexpr std::size_t kMaxName = 31;
// How long stop and remove wait for a service that is stopping: past the
// unit's stop time-out, after which systemd has killed it anyway.
constexpr int kStopWaitSeconds = 150;

COvSysSrv* g_instance = nullptr;
std::atomic<int> g_stopFd{-1};
struct sigaction g_oldTerm {};
struct sigaction g_oldInt {};
struct sigaction g_oldHup {};
std::atomic<int> g_reloadFd{-1};

void OnReloadSignal(int) {
    int saved = errno;
    int fd = g_reloadFd.load();
    if (fd >= 0) {
        std::uint64_t one = 1;
        ssize_t ignored = write(fd, &one, sizeof one);
        (void)ignored;
    }
    errno = saved;
}

void OnStopSignal(int) {
    int saved = errno;
    int fd = g_stopFd.load();
    if (fd >= 0) {
        std::uint64_t one = 1;
        ssize_t ignored = write(fd, &one, sizeof one);
        (void)ignored;
    }
    errno = saved;
}

std::vector<std::string> ReadCommandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> words;
    std::string word;
    while (std::getline(in, word, '\0')) {
        words.push_back(word);
    }
    return words;
}

// What systemd says of a unit that runs or is about to.
bool ActiveStateRuns(const std::string& state) {
    return state == "active" || state == "activating" || state == "deactivating" ||
           state == "reloading";
}

// Writes text to path through a temporary file and a rename.
bool WriteFileAtomically(const std::string& path, const std::string& text) {
    std::string temporary = path + ".new";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return false;
    }
    fchmod(fd, 0644);
    std::size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool MakeDirectories(const std::string& dir) {
    std::string path;
    std::stringstream parts(dir);
    std::string part;
    if (!dir.empty() && dir[0] == '/') {
        path = "/";
    }
    while (std::getline(parts, part, '/')) {
        if (part.empty()) {
            continue;
        }
        path += part + "/";
        if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

}  // namespace

COvSysSrv::COvSysSrv(const char* name) : m_platform(PlatformInfo::Current()) {
    m_name = name != nullptr ? name : "";
    if (m_name.size() > kMaxName) {
        m_name.resize(kMaxName);
    }
    if (const char* root = std::getenv("AMPWARDEN_SYSTEMD_ROOT")) {
        m_unitRoot = root;
    }
    if (g_instance != nullptr) {
        WatchLine(kModule, kWatchError,
                  "a second COvSysSrv (%s) in one process: signals reach the first only",
                  m_name.c_str());
    } else {
        g_instance = this;
    }
    m_bInstance = true;
    // The design's five help lines stay as they were; the words are exact.
    m_commands = {
        {{"install"}, "install: Install service", [this] { return InstallService() == 1 ? 0 : 1; }},
        {{"remove"}, "remove:  remove service", [this] { return RemoveServices() == 1 ? 0 : 1; }},
        {{"start"}, "start:   start service", [this] { return StartSysService() == 1 ? 0 : 1; }},
        {{"stop"}, "stop:    stop service", [this] { return StopCommand(); }},
        {{"service", "-service"},
         "service: run as the systemd service (the unit's \"-service\")",
         nullptr},
        {{"help", "?"},
         "help, ?: print this help (also --help, -h)",
         [this] {
             Print(Usage());
             return 0;
         }},
    };
}

COvSysSrv::~COvSysSrv() {
    m_ending.store(true);
    if (m_stopFd >= 0) {
        std::uint64_t one = 1;
        ssize_t ignored = write(m_stopFd, &one, sizeof one);
        (void)ignored;
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_stopFd >= 0) {
        sigaction(SIGTERM, &g_oldTerm, nullptr);
        sigaction(SIGINT, &g_oldInt, nullptr);
        g_stopFd.store(-1);
        close(m_stopFd);
    }
    if (m_reloadFd >= 0) {
        sigaction(SIGHUP, &g_oldHup, nullptr);
        g_reloadFd.store(-1);
        close(m_reloadFd);
    }
    if (g_instance == this) {
        g_instance = nullptr;
        m_bInstance = false;
    }
}

int COvSysSrv::InitInstance() {
    std::vector<std::string> words = ReadCommandLine();
    std::vector<const char*> argv;
    for (const std::string& w : words) {
        argv.push_back(w.c_str());
    }
    return InitInstance(static_cast<int>(argv.size()), argv.data());
}

int COvSysSrv::InitInstance(int argc, const char* const* argv) {
    m_exitStatus = kExitOk;
    if (!m_platform.IsNtFamily()) {
        ServiceStart();
        return 1;
    }
    const Command* chosen = nullptr;
    auto choose = [&](const std::string& word) {
        const Command* command = FindCommand(word);
        if (command == nullptr || chosen != nullptr) {
            return false;
        }
        chosen = command;
        return true;
    };
    CProgramOptions options(m_name, Usage());
    options.SetStreams(m_out, m_err);
    options.Operands(1, choose);
    for (const Command& command : m_commands) {
        for (const std::string& word : command.words) {
            if (word[0] == '-') {
                options.Option(word, 0, [&choose, word](const CProgramOptions::Values&) {
                    return choose(word);
                });
            }
        }
    }
    if (std::optional<int> status = options.Parse(argc, argv)) {
        m_exitStatus = *status;
        return 0;
    }
    if (chosen != nullptr && chosen->run) {
        m_exitStatus = chosen->run();
        return 0;
    }
    m_service = chosen != nullptr;
    ServiceStart();
    return 1;
}

void COvSysSrv::AddCommand(std::vector<std::string> words, std::string help,
                           std::function<int()> run) {
    // The usage lists the design's commands, the program's, then "service"
    // and "help" (the last two of the table).
    m_commands.insert(m_commands.end() - 2,
                      Command{std::move(words), std::move(help), std::move(run)});
}

const COvSysSrv::Command* COvSysSrv::FindCommand(const std::string& word) const {
    for (const Command& command : m_commands) {
        for (const std::string& w : command.words) {
            if (w == word) {
                return &command;
            }
        }
    }
    return nullptr;
}

std::string COvSysSrv::Usage() const {
    std::string text = "usage: " + m_name + " [COMMAND]\n";
    if (!m_description.empty()) {
        text += m_description + "\n";
    }
    text += "Without a command it runs in the foreground.\nParm Help:\n";
    for (const Command& command : m_commands) {
        text += command.help + "\n";
    }
    text +=
        "--version: print the version\n"
        "Exit status: 0 done; 1 the command failed; 2 a word it does not know;\n"
        "3 the service is not running (stop, status).\n";
    return text;
}

void COvSysSrv::Print(const char* text) {
    if (m_out != nullptr) {
        std::fputs(text, m_out);
        std::fflush(m_out);
    }
}

std::string COvSysSrv::UnitRootValue() const {
    return m_unitRoot;
}

std::string COvSysSrv::UnitPath() const {
    std::string root = UnitRootValue();
    while (!root.empty() && root.back() == '/') {
        root.pop_back();
    }
    return root + "/etc/systemd/system/" + UnitName();
}

std::string COvSysSrv::PackagedUnitPath() const {
    std::string root = UnitRootValue();
    while (!root.empty() && root.back() == '/') {
        root.pop_back();
    }
    for (const char* dir : {"/lib/systemd/system/", "/usr/lib/systemd/system/"}) {
        std::string path = root + dir + UnitName();
        if (access(path.c_str(), F_OK) == 0) {
            return path;
        }
    }
    return {};
}

std::string COvSysSrv::ProgramPath() const {
    if (!m_programPath.empty()) {
        return m_programPath;
    }
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return "";
    }
    std::string program(path, static_cast<std::size_t>(n));
    // A program replaced while it runs (an upgrade) keeps its name.
    const std::string deleted = " (deleted)";
    if (program.size() > deleted.size() &&
        program.compare(program.size() - deleted.size(), deleted.size(), deleted) == 0) {
        program.resize(program.size() - deleted.size());
    }
    return program;
}

bool COvSysSrv::SystemdRunning() const {
    if (m_booted.has_value()) {
        return *m_booted;
    }
    return ServiceManagerRunning();
}

int COvSysSrv::Systemctl(const std::vector<std::string>& args, std::string* out) const {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<std::string> words = {m_systemctl};
    if (RootRedirected()) {
        words.push_back("--root=" + UnitRootValue());
    }
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, m_systemctl.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[512];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(pipeFds[0]);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (out != nullptr) {
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
            output.pop_back();
        }
        *out = output;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string COvSysSrv::UnitProperty(const char* property) const {
    std::string value;
    if (Systemctl({"show", "-p", property, "--value", UnitName()}, &value) != 0) {
        return "";
    }
    return value;
}

int COvSysSrv::InstallService() {
    if (std::string packaged = PackagedUnitPath(); !packaged.empty()) {
        if (Systemctl({"enable", UnitName()}) != 0) {
            Print(("Unable to enable " + packaged + "\n").c_str());
            return 0;
        }
        Print(("Enabled " + packaged + "\n").c_str());
        return 1;
    }
    std::string program = ProgramPath();
    if (program.empty()) {
        Print("Unable to get appname\n");
        return 0;
    }
    std::string unit = SystemdUnitText(m_name, program);
    if (unit.empty()) {
        Print("Unable to get appname\n");
        return 0;
    }
    std::string path = UnitPath();
    std::string dir = path.substr(0, path.rfind('/'));
    if (!MakeDirectories(dir) || !WriteFileAtomically(path, unit)) {
        std::string text = "Unable to write " + path + ": " + std::strerror(errno) + "\n";
        Print(text.c_str());
        return 0;
    }
    Print(("Wrote " + path + "\n").c_str());
    if (!RootRedirected() && SystemdRunning()) {
        Systemctl({"daemon-reload"});
    }
    if (Systemctl({"enable", UnitName()}) != 0) {
        Print(
            ("The unit was written but not enabled: run \"systemctl enable " + UnitName() + "\"\n")
                .c_str());
        return 0;
    }
    return 1;
}

int COvSysSrv::RemoveServices() {
    if (!RootRedirected() && SystemdRunning()) {
        // Ask it to stop, and again each second while it is stopping.
        Systemctl({"stop", "--no-block", UnitName()});
        for (int waited = 0; waited < kStopWaitSeconds; ++waited) {
            std::string state = UnitProperty("ActiveState");
            if (state != "deactivating") {
                break;
            }
            usleep(static_cast<useconds_t>(m_pollMs) * 1000);
            Systemctl({"stop", "--no-block", UnitName()});
        }
    }
    std::string path = UnitPath();
    if (std::string packaged = PackagedUnitPath();
        !packaged.empty() && access(path.c_str(), F_OK) != 0) {
        // The package's unit goes with the package.
        Systemctl({"disable", UnitName()});
        Print(("Disabled " + packaged + "\n").c_str());
        return 1;
    }
    if (access(path.c_str(), F_OK) != 0) {
        Print("OpenService failed.\n");
        return 0;
    }
    Systemctl({"disable", UnitName()});
    if (unlink(path.c_str()) != 0) {
        Print(("Unable to delete " + path + ": " + std::strerror(errno) + "\n").c_str());
        return 0;
    }
    if (!RootRedirected() && SystemdRunning()) {
        Systemctl({"daemon-reload"});
    }
    Print(("Removed " + path + "\n").c_str());
    return 1;
}

void COvSysSrv::SetDirectControl(std::function<bool()> running, std::function<bool()> stop) {
    m_directRunning = std::move(running);
    m_directStop = std::move(stop);
}

int COvSysSrv::StartSysService() {
    if (RootRedirected()) {
        Print("OpenSCManager failed.\n");
        return 0;
    }
    if (!SystemdRunning()) {
        return StartInBackground();
    }
    std::string load = UnitProperty("LoadState");
    if (load.empty()) {
        Print("OpenSCManager failed.\n");
        return 0;
    }
    if (load != "loaded") {
        Print("OpenService failed.\n");
        return 0;
    }
    // Type=notify: this returns once the service reported READY=1 (or
    // failed); the text is printed either way, as the unit was found.
    Systemctl({"start", UnitName()});
    Print("Start Service Successed\n");
    return 1;
}

int COvSysSrv::StartInBackground() {
    if (ProgramRuns()) {
        Print("Start Service Successed\n");
        return 1;
    }
    std::string program = ProgramPath();
    if (program.empty()) {
        Print("Unable to get appname\n");
        return 0;
    }
    // Twice forked, so that the program is nobody's child here and needs
    // nobody to reap it; the pipe reports whether the exec worked.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return 0;
    }
    pid_t child = fork();
    if (child == 0) {
        setsid();
        pid_t grandchild = fork();
        if (grandchild == 0) {
            int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                if (null > 2) {
                    close(null);
                }
            }
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            signal(SIGTERM, SIG_DFL);
            signal(SIGINT, SIG_DFL);
            char* argv[] = {program.data(), nullptr};
            execv(program.c_str(), argv);
            int error = errno;
            ssize_t ignored = write(report[1], &error, sizeof error);
            (void)ignored;
            _exit(127);
        }
        _exit(grandchild > 0 ? 0 : 1);
    }
    close(report[1]);
    int status = 1;
    if (child > 0) {
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    int error = 0;
    ssize_t n = child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0
                    ? read(report[0], &error, sizeof error)
                    : -1;
    close(report[0]);
    if (n != 0) {
        Print(("Unable to start " + program + "\n").c_str());
        return 0;
    }
    Print("Start Service Successed\n");
    return 1;
}

bool COvSysSrv::ProgramRuns() const {
    return m_directRunning ? m_directRunning() : CRunMarker::Exists(("Global\\" + m_name).c_str());
}

std::string COvSysSrv::SystemdView() const {
    if (RootRedirected() || !SystemdRunning()) {
        return "";
    }
    std::string text;
    if (Systemctl({"show", "-p", "LoadState", "-p", "ActiveState", "-p", "SubState", "-p",
                   "UnitFileState", UnitName()},
                  &text) != 0) {
        return "unknown (systemctl cannot be run)";
    }
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (std::size_t equals = line.find('='); equals != std::string::npos) {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    if (values["LoadState"] != "loaded") {
        return UnitName() + " is not installed";
    }
    std::string view = values["ActiveState"] + " (" + values["SubState"] + ")";
    if (!values["UnitFileState"].empty()) {
        view += ", " + values["UnitFileState"];
    }
    return view;
}

int COvSysSrv::StopSysService() {
    return StopCommand() == kExitOk ? 1 : 0;
}

int COvSysSrv::StopCommand() {
    std::function<bool()> running;
    // Under a redirected unit root no manager is asked: only a program that
    // runs by itself can be stopped.
    if (!RootRedirected() && SystemdRunning()) {
        std::string load = UnitProperty("LoadState");
        if (load.empty()) {
            Print(m_name + ": systemd cannot be reached, nothing was stopped\n");
            return kExitFailure;
        }
        if (load == "loaded" && ActiveStateRuns(UnitProperty("ActiveState"))) {
            if (Systemctl({"stop", "--no-block", UnitName()}) != 0) {
                Print(m_name + ": systemctl refused to stop " + UnitName() + "\n");
                return kExitFailure;
            }
            running = [this] { return ActiveStateRuns(UnitProperty("ActiveState")); };
        }
    }
    if (!running) {
        // No unit runs it: it may still run outside systemd (started by hand).
        if (!ProgramRuns()) {
            Print(m_name + " is not running.\n");
            return kExitNotRunning;
        }
        if (!m_directStop || !m_directStop()) {
            Print(m_name + ": the running program could not be asked to stop\n");
            return kExitFailure;
        }
        running = [this] { return ProgramRuns(); };
    }
    Print("Stopping " + m_name + ".");
    bool stopped = !running();
    for (int waited = 0; !stopped && waited < kStopWaitSeconds; ++waited) {
        Print(".");
        usleep(static_cast<useconds_t>(m_pollMs) * 1000);
        stopped = !running();
    }
    Print(stopped ? "\n" + m_name + " stopped.\n" : "\nFailed to stop " + m_name + ".\n");
    return stopped ? kExitOk : kExitFailure;
}

void COvSysSrv::ServiceStart() {
    if (m_stopFd >= 0) {
        return;
    }
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0) {
        WatchLine(kModule, kWatchError,
                  "stop event not created: %s; SIGTERM ends the program at once", strerror(errno));
        return;
    }
    uint64_t usec = 0;
    if (m_service && ServiceWatchdogUsec(&usec)) {
        m_watchdogMs = static_cast<int>(usec / 2000);
        if (m_watchdogMs <= 0) {
            m_watchdogMs = 1;
        }
    }
    if (g_instance == this) {
        g_stopFd.store(m_stopFd);
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, &g_oldTerm);
        sigaction(SIGINT, &action, &g_oldInt);
        // SIGHUP asks for a reload (systemctl reload), never the end.
        m_reloadFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_reloadFd >= 0) {
            g_reloadFd.store(m_reloadFd);
            struct sigaction hup {};
            hup.sa_handler = OnReloadSignal;
            sigemptyset(&hup.sa_mask);
            hup.sa_flags = SA_RESTART;
            sigaction(SIGHUP, &hup, &g_oldHup);
        }
    }
    m_thread = std::thread([this] { Thread(); });
}

void COvSysSrv::Thread() {
    pollfd events[2] = {{m_stopFd, POLLIN, 0}, {m_reloadFd, POLLIN, 0}};
    while (!m_ending.load()) {
        int timeout = m_watchdogMs > 0 ? m_watchdogMs : -1;
        int n = poll(events, m_reloadFd >= 0 ? 2 : 1, timeout);
        if (m_ending.load()) {
            break;
        }
        if (n == 0) {
            if (m_keepAlive.load()) {
                NotifyWatchdog();
            }
            continue;
        }
        if (n < 0) {
            continue;
        }
        if (m_reloadFd >= 0 && (events[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            ssize_t ignored = read(m_reloadFd, &count, sizeof count);
            (void)ignored;
            std::function<void()> handler;
            {
                std::lock_guard<std::mutex> guard(m_handlerLock);
                handler = m_reloadHandler;
            }
            WatchLine(kModule, kWatchProgress, "reload requested");
            if (handler) {
                handler();
            }
        }
        if ((events[0].revents & POLLIN) == 0) {
            continue;
        }
        std::uint64_t count = 0;
        ssize_t ignored = read(m_stopFd, &count, sizeof count);
        (void)ignored;
        m_stopRequested.store(true);
        std::function<void()> handler;
        {
            std::lock_guard<std::mutex> guard(m_handlerLock);
            handler = m_stopHandler;
            m_handlerCalled = static_cast<bool>(handler);
        }
        WatchLine(kModule, kWatchProgress, "stop requested");
        if (handler) {
            handler();
        }
    }
}

void COvSysSrv::SetReloadHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> guard(m_handlerLock);
    m_reloadHandler = std::move(handler);
}

void COvSysSrv::SetStopHandler(std::function<void()> handler) {
    bool callNow = false;
    {
        std::lock_guard<std::mutex> guard(m_handlerLock);
        m_stopHandler = std::move(handler);
        callNow = m_stopRequested.load() && !m_handlerCalled && m_stopHandler;
        m_handlerCalled = m_handlerCalled || callNow;
    }
    if (callNow) {
        m_stopHandler();
    }
}

namespace {

// One line of STATUS=: a line break would end the field.
std::string StatusLine(const std::string& status) {
    std::string line = status;
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return line;
}

}  // namespace

void COvSysSrv::ReportRunning(const std::string& status) {
    if (m_service) {
        NotifyServiceManager("READY=1\nSTATUS=" + StatusLine(status));
    }
}

void COvSysSrv::ReportStatus(const std::string& status) {
    if (m_service) {
        NotifyServiceManager("STATUS=" + StatusLine(status));
    }
}

void COvSysSrv::ReportStopping() {
    if (m_service) {
        NotifyServiceManager("STOPPING=1");
    }
}

void COvSysSrv::ExtendStopTimeout(int ms) {
    if (m_service && ms > 0) {
        NotifyServiceManager("EXTEND_TIMEOUT_USEC=" +
                             std::to_string(static_cast<unsigned long long>(ms) * 1000ULL));
    }
}

void COvSysSrv::NotifyWatchdog() {
    if (m_service && m_watchdogMs > 0) {
        NotifyServiceManager("WATCHDOG=1");
    }
}
