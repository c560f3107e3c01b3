// CBasePageModel: the "Base setting" page without its widgets: the link to
// the UPS (a local port or a remote UPS), the remote UPS's address and
// password, whether other computers may monitor this UPS and with which
// code, and whether the console starts at logon; the link test and the
// network search start from it.
//
// A remote UPS may be read over TLS only (NETWORK remotetls), its server's
// certificate checked against a file of authorities (remotecafile; empty:
// the system's) and for a name (remotecertname; empty: the address); these
// go in a group of their own, closed by 273, as they live in [NETWORK].
//
// Port codes: 300 automatic, 301 USB, 302 USB HID (a UPS of the USB
// power-device class only), n >= 1 serial port COMn. The list offers AUTO,
// USB with USB HID, and the serial ports as the SETING keys of the settings
// file allow, never a port that the GSM or pager modem holds.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "gwconfig/pagemodel.h"

// What the page depends on besides the snapshot, read once when it opens.
struct AW_EXPORT BasePageFacts {
    bool offerAuto = false;        // SETING AUTO
    bool offerUsb = true;          // SETING USB
    bool offerCom = false;         // SETING COM
    bool autoRemote = true;        // SETING AutoRemote: monitoring allowed on an automatic port
    bool usbRemote = true;         // SETING USBRemote
    bool comRemote = true;         // SETING COMRemote
    std::vector<int> serialPorts;  // the ports that exist, rising

    // From the settings file, and the serial ports of this machine.
    static BasePageFacts Read(const std::string& settingsFile);
};

struct AW_EXPORT PortEntry {
    int code = 0;
    std::string text;  // "AUTO", "USB", "COM3"
    bool operator==(const PortEntry&) const = default;
};

class AW_EXPORT CBasePageModel : public CPageModel {
public:
    static constexpr int kPortAutomatic = 300;
    static constexpr int kPortUsb = 301;
    static constexpr int kPortUsbHid = 302;
    static constexpr int kLinkUsb = 1;
    static constexpr int kLinkRemote = 2;
    static constexpr int kLinkSerial = 3;
    static constexpr int kTestCodeUsb = 5;

    explicit CBasePageModel(BasePageFacts facts = {});

    void Load(const CSettingsSnapshot& snapshot) override;
    PageSave Save() override;

    // The link choice.
    bool Remote() const { return m_remote; }
    void SetRemote(bool remote);
    const std::vector<PortEntry>& Ports() const { return m_ports; }
    int Selected() const { return m_selected; }  // -1: none
    void Select(int index);
    int SelectedCode() const;  // -1 when nothing is selected

    std::string address;   // the remote UPS, dotted
    std::string password;  // for the remote UPS
    std::string authCode;  // what other computers must present
    bool autoStart = false;
    std::string caFile;    // authorities of the remote server's certificate
    std::string certName;  // the name that certificate must carry

    bool RemoteTls() const { return m_remoteTls; }
    void SetRemoteTls(bool on) { m_remoteTls = on; }

    bool AuthChecked() const { return m_authChecked; }
    void SetAuthChecked(bool checked);

    // Enabling rules.
    bool AddressEnabled() const { return m_remote; }
    bool PasswordEnabled() const { return m_remote; }
    bool SearchEnabled() const { return m_remote; }
    bool TestEnabled() const { return !m_remote; }
    bool AuthEnabled() const { return !m_remote && AuthAllowed(); }
    bool AuthCodeEnabled() const { return AuthEnabled() && m_authChecked; }
    bool RemoteTlsEnabled() const { return m_remote; }
    bool CaFileEnabled() const { return m_remote && m_remoteTls; }
    bool CertNameEnabled() const { return m_remote && m_remoteTls; }

    // The warning shown when the chosen port is a modem's; empty otherwise.
    std::string PortWarning() const;

    // The link test's request for the chosen port (771: 5 for USB, else the
    // code), or nothing with the message when no port is chosen.
    std::optional<COvfDataGroup> TestRequest(std::string* message) const;
    void TestStarted() { m_testRan = true; }
    bool TestRan() const { return m_testRan; }
    // What Cancel sends: the closing item alone after a test (the service
    // then takes its stored link again), else nothing.
    std::optional<COvfDataGroup> CancelGroup() const;

    std::optional<int> GsmModemPort() const { return m_gsmPort; }
    std::optional<int> PagerModemPort() const { return m_pagerPort; }

private:
    // The remote link's TLS settings that changed, closed by 273 (empty
    // when none did or the UPS is local); nothing, with the message, for a
    // value the service would not take.
    std::optional<COvfDataGroup> TlsGroup(std::string* message) const;
    bool AuthAllowed() const;
    void ApplyRule();
    bool IsModemPort(int code) const;

    BasePageFacts m_facts;
    std::vector<PortEntry> m_ports;
    int m_selected = -1;
    bool m_remote = false;
    bool m_authChecked = false;
    bool m_testRan = false;
    bool m_remoteTls = false;
    std::optional<int> m_gsmPort;
    std::optional<int> m_pagerPort;

    // As the snapshot had them.
    int m_link = kLinkUsb;
    int m_port = 0;
    std::string m_address;
    std::string m_password;
    std::string m_authCode;
    bool m_auth = false;
    bool m_autoStart = false;
    bool m_tls = false;
    std::string m_caFile;
    std::string m_certName;
};
