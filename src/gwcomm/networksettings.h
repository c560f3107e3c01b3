// The keys of section [NETWORK] of "ampwarden.ini" that the network UPS link
// reads beyond the CONFIG items (ip, netport, netver, loadver): none of them
// is carried by an item or written by the service; a missing key keeps the
// default of the settings structs.
//
//   listen         address the server listens on (default 0.0.0.0: all)
//   anonymous      1: clients may read without logging in (default 0)
//   instcmd        1: logged-in clients may run instant commands (default 0)
//   maxclients     connections the server holds (default 1024)
//   maxperaddress  connections of one address that have not logged in
//                  (default 16)
//   logintimeout   seconds a connection may take to log in (default 10)
//   upsname        the name of the UPS: the one this computer serves it under
//                  (default "ups"; letters, digits, "_", "-", "." only), or
//                  the remote server's UPS that this computer monitors
//                  (default: the server's first)
//   broadcast      address of the broadcast search (default 255.255.255.255)
//   username       the user name given to the remote server (default "monitor")
#pragma once

#include <string>

#include "contracts/export.h"
#include "gwcomm/remotedriver.h"
#include "gwcomm/upsserver.h"

// The section and its keys, named once here.
inline constexpr const char* kNetworkSection = "NETWORK";
inline constexpr const char* kNetKeyListen = "listen";
inline constexpr const char* kNetKeyAnonymous = "anonymous";
inline constexpr const char* kNetKeyInstCmd = "instcmd";
inline constexpr const char* kNetKeyMaxClients = "maxclients";
inline constexpr const char* kNetKeyMaxPerAddress = "maxperaddress";
inline constexpr const char* kNetKeyLoginTimeout = "logintimeout";
inline constexpr const char* kNetKeyBroadcast = "broadcast";
inline constexpr const char* kNetKeyUpsName = "upsname";
inline constexpr const char* kNetKeyUserName = "username";

// Each reads its keys from the settings file; a missing key leaves the
// field as it is (or, for the broadcast address, gives the default). Numbers
// out of their range (below 1, or a client count above 65536) keep the field.
AW_EXPORT void ReadServerFileSettings(UpsServerSettings& settings, const std::string& file);
AW_EXPORT void ReadRemoteFileSettings(RemoteSettings& settings, const std::string& file);
AW_EXPORT std::string ReadSearchBroadcast(const std::string& file);

// The server's whole configuration as the UPS module builds it: the port and
// access code of the CONFIG items, the rest from the file.
AW_EXPORT UpsServerSettings ServerSettingsFor(int netPort, const std::string& accessCode,
                                              const std::string& file);
