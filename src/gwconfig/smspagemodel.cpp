// The SMS page's rules.
#include "gwconfig/smspagemodel.h"

#include "contracts/items.h"
#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/settingtext.h"
#include "ovapi/profile.h"
#include "ovapi/settingstable.h"
#include "ovapi/watch.h"
#include "ovcomm/modemlist.h"
#include "ovsms/phonenumber.h"

namespace {

constexpr const char* kModule = "GwConfig.dll";

}  // namespace

CSmsPageModel::CSmsPageModel(std::vector<int> serialPorts, std::string settingsFile)
    : m_ports(std::move(serialPorts)), m_settingsFile(std::move(settingsFile)) {
    Load(CSettingsSnapshot());
}

void CSmsPageModel::Load(const CSettingsSnapshot& s) {
    m_upsPort = CModemList::UpsSerialPort(s.IntOrDefault(kItemLink), s.IntOrDefault(kItemComm));
    enabled = s.IntOrDefault(kItemIsSms) != 0;
    mode = s.IntOrDefault(kItemIsSmsMode) == kModeInternet ? kModeInternet : kModeGsmModem;
    m_snapPort = s.IntOrDefault(kItemMobileCom);
    baud = std::to_string(s.IntOrDefault(kItemComBaud));
    centre = s.TextOrDefault(kItemNoteCenter);
    autoDial = s.IntOrDefault(kItemIsLinkNet) != 0;
    dialNumber = s.TextOrDefault(kItemDialTel);
    dialUser = s.TextOrDefault(kItemDialUser);
    dialPassword = s.TextOrDefault(kItemDialPass);
    gateway = s.TextOrDefault(kItemUrl);
    userCode = s.TextOrDefault(kItemUrlUser);
    gatewayPassword = s.TextOrDefault(kItemUrlPass);
    extend = s.TextOrDefault(kItemUrlExt);
    centreDefault =
        !m_settingsFile.empty() &&
        ReadSetting(*FindSetting(SettingKey::kSmsCenterDefault), m_settingsFile).number != 0;
    const bool pager = s.IntOrDefault(kItemIsBp) == 1;
    m_ports.Forget();
    m_ports.Apply(m_upsPort, pager ? s.IntOrDefault(kItemBpCom) : 0, m_snapPort);
}

void CSmsPageModel::ApplyExclusions(int pagerPort) {
    m_ports.Apply(m_upsPort, pagerPort, m_snapPort);
}

PageSave CSmsPageModel::Save() {
    const int port = m_ports.Chosen();
    if (ModemEnabled() && port == 0) {
        return PageSave::Refuse(TranslatedConfigText(kStrNoGsmPort));
    }
    if (ModemEnabled() && m_upsPort > 0 && port == m_upsPort) {
        return PageSave::Refuse(TranslatedConfigText(kStrGsmPortHeldByUps));
    }
    std::string message;
    const SettingLimits bauds = SettingLimitsOf(kItemComBaud);
    std::optional<int> speed = ParseIntegerField(baud, bauds.lowest, bauds.highest, &message);
    if (!speed) {
        return PageSave::Refuse(message);
    }
    const std::string sentCentre = centreDefault ? std::string() : centre;
    // The centre goes into a modem command.
    if (CentreEnabled() && !sentCentre.empty() && !IsPhoneNumber(sentCentre.c_str())) {
        return PageSave::Refuse(
            FormatConfigText(kStrNumberInvalid, TranslatedConfigText(kStrFieldSmsCentre)));
    }
    const std::pair<UINT, std::pair<const std::string*, UINT>> texts[] = {
        {kItemNoteCenter, {&sentCentre, kStrFieldSmsCentre}},
        {kItemDialTel, {&dialNumber, kStrFieldDialNumber}},
        {kItemDialUser, {&dialUser, kStrFieldDialUser}},
        {kItemDialPass, {&dialPassword, kStrFieldDialPassword}},
        {kItemUrl, {&gateway, kStrFieldGateway}},
        {kItemUrlUser, {&userCode, kStrFieldUserCode}},
        {kItemUrlPass, {&gatewayPassword, kStrFieldGatewayPassword}},
        {kItemUrlExt, {&extend, kStrFieldExtendOption}},
    };
    for (const auto& [item, field] : texts) {
        if (!CheckSettingText(item, *field.first, field.second, &message)) {
            return PageSave::Refuse(message);
        }
    }
    if (!m_settingsFile.empty()) {
        const SettingRow& row = *FindSetting(SettingKey::kSmsCenterDefault);
        if (OvWriteProfileString(row.section, row.key, centreDefault ? "1" : "0",
                                 m_settingsFile.c_str()) == 0) {
            // Only the box's look next time depends on it; the centre the
            // service uses goes in the group.
            WatchLine(kModule, kWatchWarning,
                      "the SMS centre's Default box could not be kept in %s",
                      m_settingsFile.c_str());
        }
    }
    COvfDataGroup group;
    group.Add(mode, kItemIsSmsMode);
    group.Add(static_cast<short>(enabled), kItemIsSms);
    group.Add(*speed, kItemComBaud);
    group.Add(static_cast<short>(autoDial), kItemIsLinkNet);
    group.Add(dialNumber.c_str(), kItemDialTel);
    group.Add(dialPassword.c_str(), kItemDialPass);
    group.Add(dialUser.c_str(), kItemDialUser);
    group.Add(gateway.c_str(), kItemUrl);
    group.Add(extend.c_str(), kItemUrlExt);
    group.Add(gatewayPassword.c_str(), kItemUrlPass);
    group.Add(userCode.c_str(), kItemUrlUser);
    group.Add(sentCentre.c_str(), kItemNoteCenter);
    group.Add(static_cast<short>(port > 0 ? port : m_snapPort), kItemMobileCom);
    group.Add(1, kItemCmdSmsSettings);
    PageSave save;
    save.groups.push_back(group);
    return save;
}
