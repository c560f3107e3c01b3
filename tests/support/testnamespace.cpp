// Gives every test process a namespace of its own and removes, when the
// process ends normally, the shared-memory objects left under it. CTest runs
// each case of a test binary as a process of its own, all with the namespace
// of the binary; without this, cases running at the same time would share
// their channels and tables, and the objects of a killed member or service
// would stay in memory until the machine restarts. Linked into every test
// binary; a process that was not started by CTest (a child a test starts, or
// a listing of the cases) keeps the namespace it was given.
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

std::string& Own() {
    static std::string* own = new std::string;  // read at exit
    return *own;
}

pid_t g_owner = 0;

void RemoveLeftovers() {
    // A forked child that exits through exit() runs this too; the objects
    // are still its parent's.
    if (getpid() != g_owner || Own().empty()) {
        return;
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
        if (entry.path().filename().string().starts_with(Own())) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
}

struct OwnNamespace {
    OwnNamespace() {
        const char* given = std::getenv("AW_TEST_NAMESPACE");
        const char* ns = std::getenv("AMPWARDEN_NAMESPACE");
        if (given == nullptr || ns == nullptr || std::strcmp(given, ns) != 0) {
            return;
        }
        Own() = std::string(ns) + std::to_string(getpid()) + "_";
        setenv("AMPWARDEN_NAMESPACE", Own().c_str(), 1);
        // The processes it starts are its own, not new test processes.
        unsetenv("AW_TEST_NAMESPACE");
        g_owner = getpid();
        std::atexit(RemoveLeftovers);
    }
};

// Before the test files' own statics, some of which read the namespace.
__attribute__((init_priority(101))) const OwnNamespace g_ownNamespace;

}  // namespace
