// The UPS server page's rules.
#include "gwconfig/networkpagemodel.h"

#include <arpa/inet.h>

#include <algorithm>
#include <set>

#include "contracts/items.h"
#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/settingtext.h"
#include "ovapi/settingstable.h"

namespace {

// The value a missing key reads as.
std::string ReadDefault(UINT item) {
    const SettingRow* row = FindSetting(item);
    return row != nullptr && row->readDefault != nullptr ? row->readDefault : "";
}

}  // namespace

bool ListenAddressesValid(const std::string& text) {
    std::set<std::string> seen;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t,", at);
        if (start == std::string::npos) {
            break;
        }
        const std::size_t end = std::min(text.find_first_of(" \t,", start), text.size());
        const std::string word = text.substr(start, end - start);
        at = end;
        unsigned char bytes[16] = {};
        // The family's tag keeps 0.0.0.0 and :: apart.
        std::string key;
        if (inet_pton(AF_INET, word.c_str(), bytes) == 1) {
            key = "4" + std::string(reinterpret_cast<const char*>(bytes), 4);
        } else if (inet_pton(AF_INET6, word.c_str(), bytes) == 1) {
            key = "6" + std::string(reinterpret_cast<const char*>(bytes), 16);
        } else {
            return false;
        }
        if (!seen.insert(key).second) {
            return false;
        }
    }
    return !seen.empty();
}

void CNetworkPageModel::Load(const CSettingsSnapshot& s) {
    m_listen = s.Text(kItemNetListen, ReadDefault(kItemNetListen));
    m_certFile = s.Text(kItemNetCertFile);
    m_keyFile = s.Text(kItemNetKeyFile);
    listen = m_listen;
    certFile = m_certFile;
    keyFile = m_keyFile;
}

PageSave CNetworkPageModel::Save() {
    std::string message;
    if (listen != m_listen &&
        (!CheckSettingText(kItemNetListen, listen, kStrFieldListen, &message) ||
         !ListenAddressesValid(listen))) {
        return PageSave::Refuse(message.empty() ? TranslatedConfigText(kStrListenInvalid)
                                                : message);
    }
    const bool tlsChanged = certFile != m_certFile || keyFile != m_keyFile;
    if (tlsChanged) {
        if (!CheckSettingForm(kItemNetCertFile, certFile, kStrFieldCertFile, &message) ||
            !CheckSettingForm(kItemNetKeyFile, keyFile, kStrFieldKeyFile, &message)) {
            return PageSave::Refuse(message);
        }
        // The server offers no TLS with only one of them.
        if (certFile.empty() != keyFile.empty()) {
            return PageSave::Refuse(TranslatedConfigText(kStrCertNeedsKey));
        }
    }
    COvfDataGroup group;
    if (listen != m_listen) {
        group.Add(listen.c_str(), kItemNetListen);
    }
    if (certFile != m_certFile) {
        group.Add(certFile.c_str(), kItemNetCertFile);
    }
    if (keyFile != m_keyFile) {
        group.Add(keyFile.c_str(), kItemNetKeyFile);
    }
    PageSave save;
    if (group.GetSize() > 0) {
        group.Add(1, kItemCmdNetworkSettings);
        save.groups.push_back(group);
    }
    return save;
}
