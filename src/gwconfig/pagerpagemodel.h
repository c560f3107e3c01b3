// CPagerPageModel: the "Pager BP" page without its widgets: whether pager
// calls are made, the port of the pager modem, and for each condition
// whether it is paged with which code (and which code when it ends).
//
// The port list leaves out the UPS's port (on a serial link) and the GSM
// modem's (while SMS goes through it); the SMS page's current choice is
// applied again whenever this page is entered. With UPS type 1 only the
// mains and battery rows are shown; the others go back as the snapshot had
// them.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/wintypes.h"
#include "gwconfig/modemportlist.h"
#include "gwconfig/pagemodel.h"

class AW_EXPORT CPagerPageModel : public CPageModel {
public:
    struct Row {
        const char* label;  // the check box's text
        UINT flagItem;
        UINT codeItem;
        UINT cancelItem;
        bool typeOne;  // shown for a contact-signal UPS
        bool on = false;
        std::string code;    // as typed
        std::string cancel;  // as typed
        int snapCode = 0;
        int snapCancel = 0;
    };

    explicit CPagerPageModel(int upsType = 0, std::vector<int> serialPorts = {});

    void Load(const CSettingsSnapshot& snapshot) override;
    PageSave Save() override;

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on) { m_enabled = on; }

    CModemPortList& Ports() { return m_ports; }
    const CModemPortList& Ports() const { return m_ports; }
    // The GSM modem's port as the SMS page has it now (0: none): left out
    // of the list.
    void ApplyExclusions(int gsmPort);
    // The pager modem's port that the SMS page must leave out: the chosen
    // port while the page is enabled, else 0.
    int HeldPort() const { return m_enabled ? m_ports.Chosen() : 0; }
    int UpsPort() const { return m_upsPort; }

    std::vector<Row>& Rows() { return m_rows; }
    const std::vector<Row>& Rows() const { return m_rows; }
    bool Shown(const Row& row) const { return m_upsType != 1 || row.typeOne; }
    // Enabling rules: the list and the boxes follow the page's switch; a
    // row's codes also its box.
    bool PortsEnabled() const { return m_enabled; }
    bool RowEnabled(const Row&) const { return m_enabled; }
    bool CodesEnabled(const Row& row) const { return m_enabled && row.on; }

private:
    int m_upsType;
    CModemPortList m_ports;
    std::vector<Row> m_rows;
    bool m_enabled = false;
    int m_upsPort = 0;
    // As the snapshot had them.
    bool m_snapEnabled = false;
    int m_snapPort = 0;
};
