// CEmailPageModel: the "Email" page without its widgets: whether warnings
// go out by e-mail, the SMTP server, the sender's address, and the login
// that the server may ask for. The password is shown masked by the view
// and never written to a log.
#pragma once

#include <string>

#include "contracts/export.h"
#include "gwconfig/pagemodel.h"

// What a test message is sent with: the page's values as they stand.
struct AW_EXPORT EmailTestValues {
    std::string server;
    std::string sender;
    bool auth = false;
    std::string user;
    std::string password;
};

class AW_EXPORT CEmailPageModel : public CPageModel {
public:
    CEmailPageModel() { Load(CSettingsSnapshot()); }

    void Load(const CSettingsSnapshot& snapshot) override;
    // With e-mail on, the sender must be one address; sends all six values
    // with the closing item.
    PageSave Save() override;

    bool enabled = false;
    bool auth = false;
    std::string server;
    std::string sender;
    std::string user;
    std::string password;

    // Enabling rules.
    bool ServerEnabled() const { return enabled; }
    bool AuthEnabled() const { return enabled; }
    bool LoginEnabled() const { return enabled && auth; }
    bool TestEnabled() const { return enabled; }

    EmailTestValues TestValues() const { return {server, sender, auth, user, password}; }
};
