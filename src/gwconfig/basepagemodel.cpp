// The base page's rules.
#include "gwconfig/basepagemodel.h"

#include <algorithm>

#include "contracts/items.h"
#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/ipv4text.h"
#include "gwconfig/settingtext.h"
#include "ovapi/settingstable.h"
#include "ovcomm/serialports.h"

namespace {

// The service reads the address, the password and the code back with this
// many bytes; a longer value would be stored cut.
constexpr int kShortTextBytes = 25;

bool Flag(SettingKey key, const std::string& file) {
    return ReadSetting(*FindSetting(key), file).number != 0;
}

}  // namespace

BasePageFacts BasePageFacts::Read(const std::string& settingsFile) {
    BasePageFacts facts;
    facts.offerAuto = Flag(SettingKey::kSetingAuto, settingsFile);
    facts.offerUsb = Flag(SettingKey::kSetingUsb, settingsFile);
    facts.offerCom = Flag(SettingKey::kSetingCom, settingsFile);
    facts.autoRemote = Flag(SettingKey::kSetingAutoRemote, settingsFile);
    facts.usbRemote = Flag(SettingKey::kSetingUsbRemote, settingsFile);
    facts.comRemote = Flag(SettingKey::kSetingComRemote, settingsFile);
    if (facts.offerCom) {
        CUIntArray ports;
        EnumerateSerialPorts(ports);
        facts.serialPorts.assign(ports.begin(), ports.end());
    }
    return facts;
}

CBasePageModel::CBasePageModel(BasePageFacts facts) : m_facts(std::move(facts)) {
    Load(CSettingsSnapshot());
}

void CBasePageModel::Load(const CSettingsSnapshot& s) {
    m_link = s.IntOrDefault(kItemLink);
    m_port = s.IntOrDefault(kItemComm);
    m_address = s.TextOrDefault(kItemIp);
    m_auth = s.IntOrDefault(kItemIsNetControl) != 0;
    m_authCode = s.TextOrDefault(kItemLoadVer);
    m_password = s.TextOrDefault(kItemNetVer);
    m_autoStart = s.IntOrDefault(kItemIsStarPm) != 0;
    m_tls = s.Int(kItemNetRemoteTls, 0) == 1;
    m_caFile = s.Text(kItemNetRemoteCaFile);
    m_certName = s.Text(kItemNetRemoteCertName);
    m_gsmPort.reset();
    m_pagerPort.reset();
    if (s.Int(kItemIsSms) == 1 && s.Int(kItemIsSmsMode) == 0 && s.Has(kItemMobileCom)) {
        m_gsmPort = s.Int(kItemMobileCom);
    }
    if (s.Int(kItemIsBp) == 1 && s.Has(kItemBpCom)) {
        m_pagerPort = s.Int(kItemBpCom);
    }

    m_ports.clear();
    if (m_facts.offerAuto) {
        m_ports.push_back({kPortAutomatic, "AUTO"});
    }
    if (m_facts.offerUsb) {
        m_ports.push_back({kPortUsb, "USB"});
        m_ports.push_back({kPortUsbHid, "USB HID"});
    }
    if (m_facts.offerCom) {
        for (int n : m_facts.serialPorts) {
            if (n > 0 && !IsModemPort(n)) {
                m_ports.push_back({n, "COM" + std::to_string(n)});
            }
        }
    }

    address = m_address;
    password = m_password;
    authCode = m_authCode;
    autoStart = m_autoStart;
    m_remoteTls = m_tls;
    caFile = m_caFile;
    certName = m_certName;
    m_authChecked = m_auth;
    m_testRan = false;
    m_remote = m_link == kLinkRemote;
    if (m_remote) {
        m_selected = m_ports.empty() ? -1 : 0;
    } else {
        auto it = std::find_if(m_ports.begin(), m_ports.end(),
                               [&](const PortEntry& e) { return e.code == m_port; });
        m_selected = it == m_ports.end() ? -1 : static_cast<int>(it - m_ports.begin());
    }
    ApplyRule();
}

void CBasePageModel::SetRemote(bool remote) {
    m_remote = remote;
    ApplyRule();
}

void CBasePageModel::Select(int index) {
    m_selected = index >= 0 && index < static_cast<int>(m_ports.size()) ? index : -1;
    ApplyRule();
}

int CBasePageModel::SelectedCode() const {
    return m_selected >= 0 ? m_ports[static_cast<std::size_t>(m_selected)].code : -1;
}

void CBasePageModel::SetAuthChecked(bool checked) {
    m_authChecked = checked && AuthEnabled();
}

bool CBasePageModel::AuthAllowed() const {
    switch (SelectedCode()) {
        case kPortAutomatic:
            return m_facts.autoRemote;
        case kPortUsb:
        case kPortUsbHid:
            return m_facts.usbRemote;
        default:
            return m_facts.comRemote;
    }
}

void CBasePageModel::ApplyRule() {
    // Where remote monitoring is not allowed for the chosen port, it is off;
    // where it is, the box keeps what the user (or the snapshot) said.
    if (!m_remote && !AuthAllowed()) {
        m_authChecked = false;
    }
}

bool CBasePageModel::IsModemPort(int code) const {
    return (m_gsmPort && *m_gsmPort == code) || (m_pagerPort && *m_pagerPort == code);
}

std::string CBasePageModel::PortWarning() const {
    int code = SelectedCode();
    return code >= 0 && IsModemPort(code) ? ConfigText(kStrPortInUse) : "";
}

std::optional<COvfDataGroup> CBasePageModel::TestRequest(std::string* message) const {
    int code = SelectedCode();
    if (code < 0) {
        if (message != nullptr) {
            *message = TranslatedConfigText(kStrNoUpsPort);
        }
        return std::nullopt;
    }
    COvfDataGroup group;
    // A stale answer of an earlier test must not read as this test's: the
    // result starts as "not connected" until the UPS module answers.
    group.Add(1, kItemLinkTestResult);
    group.Add(code == kPortUsb ? kTestCodeUsb : code, kItemLinkTest);
    return group;
}

std::optional<COvfDataGroup> CBasePageModel::CancelGroup() const {
    if (!m_testRan) {
        return std::nullopt;
    }
    COvfDataGroup group;
    group.Add(1, kItemCmdBaseSettings);
    return group;
}

std::optional<COvfDataGroup> CBasePageModel::TlsGroup(std::string* message) const {
    COvfDataGroup group;
    if (!m_remote) {
        return group;  // the fields are not offered for a local UPS
    }
    if ((caFile != m_caFile &&
         !CheckSettingForm(kItemNetRemoteCaFile, caFile, kStrFieldCaFile, message)) ||
        (certName != m_certName &&
         !CheckSettingForm(kItemNetRemoteCertName, certName, kStrFieldCertName, message))) {
        return std::nullopt;
    }
    if (m_remoteTls != m_tls) {
        group.Add(m_remoteTls ? 1 : 0, kItemNetRemoteTls);
    }
    if (caFile != m_caFile) {
        group.Add(caFile.c_str(), kItemNetRemoteCaFile);
    }
    if (certName != m_certName) {
        group.Add(certName.c_str(), kItemNetRemoteCertName);
    }
    if (group.GetSize() > 0) {
        group.Add(1, kItemCmdNetworkSettings);
    }
    return group;
}

PageSave CBasePageModel::Save() {
    COvfDataGroup group;
    bool changed = false;
    int link = kLinkRemote;
    std::string message;
    if (!m_remote) {
        const int code = SelectedCode();
        if (code >= 0 && m_gsmPort && code == *m_gsmPort) {
            return PageSave::Refuse(TranslatedConfigText(kStrPortHeldByGsmModem));
        }
        if (code >= 0 && m_pagerPort && code == *m_pagerPort) {
            return PageSave::Refuse(TranslatedConfigText(kStrPortHeldByModem));
        }
        if (authCode != m_authCode &&
            !CheckStoredText(authCode, kShortTextBytes, kStrFieldAuthorization, &message)) {
            return PageSave::Refuse(message);
        }
        link = code == kPortUsb ? kLinkUsb : kLinkSerial;
        if (m_authChecked != m_auth) {
            group.Add(static_cast<short>(m_authChecked ? 1 : 0), kItemIsNetControl);
        }
        if (authCode != m_authCode) {
            group.Add(authCode.c_str(), kItemLoadVer);
        }
        // Without a chosen port (the stored one is not offered) the port
        // stays as stored: nothing would be right to send for it.
        if (m_link == kLinkRemote) {
            changed = true;
        } else if (code < 0) {
        } else if (m_link == kLinkSerial) {
            if (code != m_port) {
                group.Add(code, kItemComm);
            }
        } else if (code <= kPortAutomatic || code == kPortUsbHid) {
            // From USB (kind 1, whose port goes unsaid) to a port that must
            // be said.
            group.Add(code, kItemComm);
        }
    } else {
        std::uint32_t ip = 0;
        if (!ParseIpv4(address, &ip) || ip == 0) {
            return PageSave::Refuse(TranslatedConfigText(kStrRemoteAddressInvalid));
        }
        const bool sendPassword = m_link != kLinkRemote || password != m_password;
        if (sendPassword &&
            !CheckStoredText(password, kShortTextBytes, kStrFieldRemotePassword, &message)) {
            return PageSave::Refuse(message);
        }
        if (sendPassword) {
            group.Add(password.c_str(), kItemNetVer);
        }
        const std::string dotted = Ipv4Text(ip);
        if (dotted != m_address) {
            group.Add(dotted.c_str(), kItemIp);
        }
    }
    const std::optional<COvfDataGroup> tls = TlsGroup(&message);
    if (!tls) {
        return PageSave::Refuse(message);
    }

    PageSave save;
    if (autoStart != m_autoStart) {
        COvfDataGroup start;
        start.Add(static_cast<short>(autoStart ? 1 : 0), kItemIsStarPm);
        save.groups.push_back(start);
    }
    if (group.GetSize() > 0 || changed) {
        group.Add(static_cast<short>(link), kItemLink);
        group.Add(1, kItemCmdBaseSettings);
        save.groups.push_back(group);
    }
    // After the link's: the service opens the link again once it has
    // written these, so the last opening has both.
    if (tls->GetSize() > 0) {
        save.groups.push_back(*tls);
    }
    return save;
}
