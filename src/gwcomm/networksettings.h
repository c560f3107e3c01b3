// The keys of section [NETWORK] of "ampwarden.ini" that the network UPS link
// reads beyond the CONFIG items (ip, netport, netver, loadver): the listen
// address, the anonymous and instant-command permissions, the client
// bounds, login time-out and brake on guessed passwords of the server, the
// UPS name, the search's
// broadcast address and the remote link's user name. Their rows, with
// ranges and defaults, are in the settings table; none is carried by an
// item or written by the service.
#pragma once

#include <string>

#include "contracts/export.h"
#include "gwcomm/remotedriver.h"
#include "gwcomm/upsserver.h"

// Each reads its keys from the settings file; a missing key leaves the
// field as it is (or, for the broadcast address, gives the default); a value
// the table refuses gives the key's default, with a watch-log line.
AW_EXPORT void ReadServerFileSettings(UpsServerSettings& settings, const std::string& file);
// The accounts file's accounts (nutaccount.h), from [NETWORK] usersfile or
// kServerAccountsFileName beside the settings file; a file that may not be
// used gives none, with an error line in the watch log.
AW_EXPORT void ReadServerAccounts(UpsServerSettings& settings, const std::string& file);
inline constexpr const char* kServerAccountsFileName = "ampwarden.users";
AW_EXPORT void ReadRemoteFileSettings(RemoteSettings& settings, const std::string& file);
AW_EXPORT std::string ReadSearchBroadcast(const std::string& file);

// The server's whole configuration as the UPS module builds it: the port and
// access code of the CONFIG items, the rest from the file.
AW_EXPORT UpsServerSettings ServerSettingsFor(int netPort, const std::string& accessCode,
                                              const std::string& file);
