// The pager page's rules.
#include "gwconfig/pagerpagemodel.h"

#include <climits>

#include "contracts/items.h"
#include "gwconfig/gwconfigstrings.h"
#include "ovcomm/modemlist.h"

namespace {

constexpr int kSmsByGsmModem = 0;

std::vector<CPagerPageModel::Row> PagerRows() {
    // The flag items of the failure, overload and disconnection rows are
    // the keys isbpoverload, isbpfailure and isbppower: the page has always
    // kept them there, so stored settings keep their meaning.
    return {
        {"AC fail", kItemIsBpVolt, kItemBpVolt, kItemBpVoltCancel, true},
        {"Battery Volt low", kItemIsBpBat, kItemBpBat, kItemBpBatCancel, true},
        {"UPS Bypass", kItemIsBpBypass, kItemBpBypass, kItemBpBypassCancel, false},
        {"UPS Overheat", kItemIsBpHot, kItemBpHot, kItemBpHotCancel, false},
        {"UPS Fail", kItemIsBpOverload, kItemBpFailure, kItemBpFailureCancel, false},
        {"UPS Overload", kItemIsBpFailure, kItemBpOverload, kItemBpOverloadCancel, false},
        {"UPS disconnect", kItemIsBpPower, kItemBpCommStop, kItemBpCommStopCancel, false},
        {"UPS Testing", kItemIsBpTest, kItemBpTest, kItemBpTestCancel, false},
    };
}

// A code as typed; a code that cannot be edited now goes back as it was.
bool Code(const std::string& text, bool editable, int snap, int* value, std::string* message) {
    std::optional<int> parsed = ParseIntegerField(text, 0, INT_MAX, editable ? message : nullptr);
    if (parsed) {
        *value = *parsed;
        return true;
    }
    *value = snap;
    return !editable;
}

}  // namespace

CPagerPageModel::CPagerPageModel(int upsType, std::vector<int> serialPorts)
    : m_upsType(upsType == 1 ? 1 : 0), m_ports(std::move(serialPorts)), m_rows(PagerRows()) {
    Load(CSettingsSnapshot());
}

void CPagerPageModel::Load(const CSettingsSnapshot& s) {
    m_upsPort = CModemList::UpsSerialPort(s.IntOrDefault(kItemLink), s.IntOrDefault(kItemComm));
    m_snapEnabled = s.IntOrDefault(kItemIsBp) != 0;
    m_snapPort = s.IntOrDefault(kItemBpCom);
    m_enabled = m_snapEnabled;
    for (Row& row : m_rows) {
        row.on = s.IntOrDefault(row.flagItem) != 0;
        row.snapCode = s.IntOrDefault(row.codeItem);
        row.snapCancel = s.IntOrDefault(row.cancelItem);
        row.code = std::to_string(row.snapCode);
        row.cancel = std::to_string(row.snapCancel);
    }
    const bool gsm =
        s.IntOrDefault(kItemIsSms) == 1 && s.IntOrDefault(kItemIsSmsMode) == kSmsByGsmModem;
    m_ports.Forget();
    m_ports.Apply(m_upsPort, gsm ? s.IntOrDefault(kItemMobileCom) : 0, m_snapPort);
}

void CPagerPageModel::ApplyExclusions(int gsmPort) {
    m_ports.Apply(m_upsPort, gsmPort, m_snapPort);
}

PageSave CPagerPageModel::Save() {
    const int port = m_ports.Chosen();
    if (m_enabled && port == 0) {
        return PageSave::Refuse(TranslatedConfigText(kStrNoPagerPort));
    }
    if (m_enabled && m_upsPort > 0 && port == m_upsPort) {
        return PageSave::Refuse(TranslatedConfigText(kStrPagerPortHeldByUps));
    }
    std::vector<int> codes;
    std::vector<int> cancels;
    for (const Row& row : m_rows) {
        const bool editable = Shown(row) && CodesEnabled(row);
        int code = 0;
        int cancel = 0;
        std::string message;
        if (!Code(row.code, editable, row.snapCode, &code, &message) ||
            !Code(row.cancel, editable, row.snapCancel, &cancel, &message)) {
            return PageSave::Refuse(message);
        }
        codes.push_back(code);
        cancels.push_back(cancel);
    }
    COvfDataGroup group;
    group.Add(static_cast<short>(m_enabled), kItemIsBp);
    group.Add(port > 0 ? port : m_snapPort, kItemBpCom);
    for (const Row& row : m_rows) {
        group.Add(static_cast<short>(row.on), row.flagItem);
    }
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        group.Add(codes[i], m_rows[i].codeItem);
    }
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        group.Add(cancels[i], m_rows[i].cancelItem);
    }
    group.Add(1, kItemCmdPagerSettings);
    PageSave save;
    save.groups.push_back(group);
    return save;
}
