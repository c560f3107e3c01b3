// NutAccount: one account of the network UPS server, as NUT's upsd.users
// knows them: a user name and its password, whether it may log in as a
// monitoring computer (a primary, fed by the UPS and allowed to take it
// down last, or a secondary), whether it may change variables (SET), and
// which instant commands it may run. The accounts file holds only a crypt(3)
// hash of each password; the installation's shared access code is one
// account with no name, which any user name may use.
//
// The accounts file ("ampwarden.users" in the program directory unless
// [NETWORK] usersfile names another) is read by the server alone: it must be
// a regular file owned by root or by the service's own user, that no other
// account can read or change. Its form:
//
//   [alice]                      # a user name: letters, digits, "_-.@"
//       password = $6$...        # openssl passwd -6, or mkpasswd
//       upsmon primary           # or: upsmon secondary
//       actions = SET            # may change the writable variables
//       instcmds = test.battery.start.quick beeper.toggle   # or ALL
//   [bob]
//       password = $y$...
//       admin                    # SET and every instant command
//
// Lines may repeat (instcmds add up); "#" starts a comment. FSD is never
// granted to the network, whatever the file says.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"

struct NutAccount {
    enum class Monitor { kNone, kSecondary, kPrimary };

    std::string name;    // empty: any user name
    std::string secret;  // the password itself (the shared access code), or
    std::string hash;    // its crypt(3) hash (the accounts file)
    Monitor monitor = Monitor::kNone;
    bool maySet = false;
    bool allCommands = false;
    std::vector<std::string> commands;

    // Whether password is this account's, in time that does not tell how
    // much of it was right.
    AW_EXPORT bool Accepts(const std::string& password) const;
    // Whether it may run the instant command.
    AW_EXPORT bool MayRun(const std::string& command) const;
};

// Reads an accounts file into accounts. True when it was read whole (a
// missing file is no accounts and true); false when it may not be used (not
// a regular file, readable or writable by others, owned by another user, or
// a line it cannot read, including a password that is not a crypt(3) hash):
// error then says why, with the line, and accounts is left empty.
AW_EXPORT bool ReadNutAccounts(const std::string& path, std::vector<NutAccount>& accounts,
                               std::string& error);
