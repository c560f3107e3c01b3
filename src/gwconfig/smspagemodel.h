// CSmsPageModel: the "SMS" page without its widgets: whether warnings go
// out as text messages, and by which route: a GSM modem on a serial port
// (its speed and service centre), or an SMS gateway on the internet (its
// address and login, and a dial-up connection made first when asked).
//
// The "Default" box beside the service centre is the dialogs' own: it is
// kept in the settings file (WARNING SMSCenterDefault), read when the page
// opens and written when it saves; while it is checked the centre goes to
// the service empty, so the modem uses its SIM card's centre.
//
// The port list leaves out the UPS's port (on a serial link) and the pager
// modem's (while pager calls are on); the pager page's current choice is
// applied again whenever this page is entered.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"
#include "gwconfig/modemportlist.h"
#include "gwconfig/pagemodel.h"

struct AW_EXPORT SmsWebTestValues {
    std::string gateway;
    std::string userCode;
    std::string password;
    std::string extend;
};

class AW_EXPORT CSmsPageModel : public CPageModel {
public:
    static constexpr int kModeGsmModem = 0;
    static constexpr int kModeInternet = 1;

    // settingsFile: where the "Default" box is kept (empty: not kept).
    explicit CSmsPageModel(std::vector<int> serialPorts = {}, std::string settingsFile = {});

    void Load(const CSettingsSnapshot& snapshot) override;
    // Writes the "Default" box to the settings file, then hands out the
    // group.
    PageSave Save() override;

    bool enabled = false;
    int mode = kModeGsmModem;
    std::string baud;  // as typed
    std::string centre;
    bool centreDefault = false;
    bool autoDial = false;
    std::string dialNumber;
    std::string dialUser;
    std::string dialPassword;
    std::string gateway;
    std::string userCode;
    std::string gatewayPassword;
    std::string extend;

    CModemPortList& Ports() { return m_ports; }
    const CModemPortList& Ports() const { return m_ports; }
    // The pager modem's port as the pager page has it now (0: none).
    void ApplyExclusions(int pagerPort);
    // The GSM modem's port that the pager page must leave out: the chosen
    // port while SMS is on and goes through the modem, else 0.
    int HeldPort() const { return enabled && mode == kModeGsmModem ? m_ports.Chosen() : 0; }
    int UpsPort() const { return m_upsPort; }

    // Enabling rules.
    bool ModeEnabled() const { return enabled; }
    bool ModemEnabled() const { return enabled && mode == kModeGsmModem; }
    bool CentreEnabled() const { return ModemEnabled() && !centreDefault; }
    bool InternetEnabled() const { return enabled && mode == kModeInternet; }
    bool DialEnabled() const { return InternetEnabled() && autoDial; }
    bool TestEnabled() const { return InternetEnabled(); }

    SmsWebTestValues TestValues() const { return {gateway, userCode, gatewayPassword, extend}; }

private:
    CModemPortList m_ports;
    std::string m_settingsFile;
    int m_upsPort = 0;
    int m_snapPort = 0;
};
