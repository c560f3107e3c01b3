// CNetworkPageModel: the "UPS server" page without its widgets: the
// addresses the server that lets other computers monitor this UPS listens
// on (IPv4 and IPv6), and the certificate and key with which it offers
// STARTTLS. The server's accounts are not on the page: their file
// (ampwarden.users) holds password hashes that only root reads and edits.
// Saving sends what changed with the closing item 273; the service writes
// the keys and opens the link and its server again with them.
#pragma once

#include <string>

#include "contracts/export.h"
#include "gwconfig/pagemodel.h"

class AW_EXPORT CNetworkPageModel : public CPageModel {
public:
    CNetworkPageModel() { Load(CSettingsSnapshot()); }

    void Load(const CSettingsSnapshot& snapshot) override;
    PageSave Save() override;

    std::string listen;    // as typed: addresses separated by blanks or commas
    std::string certFile;  // PEM chain; empty: no TLS
    std::string keyFile;   // its key

private:
    // As the snapshot had them.
    std::string m_listen;
    std::string m_certFile;
    std::string m_keyFile;
};

// Whether text lists addresses the server can listen on: one or more IPv4
// or IPv6 addresses, none twice, separated by blanks or commas.
AW_EXPORT bool ListenAddressesValid(const std::string& text);
