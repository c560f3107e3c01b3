// A hostile local user for access tests: a child process that gives up root
// for uid and gid 65534 (nobody, in no group, or only in the groups given:
// a member of the access group) and runs an attack, then keeps whatever the
// attack opened or locked until the object goes. The tests run
// as root (here and in CI); without root there is nobody to become, and
// RequireRoot() says so.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

inline constexpr uid_t kStrangerUid = 65534;

// The attack runs as the stranger and returns what it found ("" when all
// went as the stranger wanted, else a word about what stopped it, which the
// test may expect).
class Stranger {
public:
    explicit Stranger(const std::function<std::string()>& attack,
                      const std::vector<gid_t>& groups = {}) {
        int result[2];
        int hold[2];
        if (pipe(result) != 0 || pipe(hold) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(result[0]);
            close(hold[1]);
            std::string said = "could not become the stranger";
            if (setgroups(groups.size(), groups.data()) == 0 &&
                setresgid(kStrangerUid, kStrangerUid, kStrangerUid) == 0 &&
                setresuid(kStrangerUid, kStrangerUid, kStrangerUid) == 0 &&
                geteuid() == kStrangerUid) {
                said = attack();
            }
            said += '\n';
            (void)!write(result[1], said.data(), said.size());
            char c;
            while (read(hold[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        close(result[1]);
        close(hold[0]);
        hold_ = hold[1];
        char c;
        while (read(result[0], &c, 1) == 1 && c != '\n') {
            said_ += c;
        }
        close(result[0]);
        ran_ = true;
    }
    ~Stranger() { Leave(); }
    Stranger(const Stranger&) = delete;
    Stranger& operator=(const Stranger&) = delete;

    // What the attack returned.
    const std::string& said() const { return said_; }
    bool ran() const { return ran_; }
    // Ends the child, and with it everything it held.
    void Leave() {
        if (hold_ >= 0) {
            close(hold_);
            hold_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    static bool IsRoot() { return geteuid() == 0; }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    std::string said_;
    bool ran_ = false;
};

#define AW_REQUIRE_ROOT_FOR_STRANGER()                                                        \
    do {                                                                                      \
        if (!Stranger::IsRoot()) {                                                            \
            GTEST_SKIP() << "needs root to become another local user (uid 65534) in a child"; \
        }                                                                                     \
    } while (0)
