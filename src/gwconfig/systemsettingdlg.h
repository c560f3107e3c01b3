// CSystemSettingDlg: "System Setting": a tab per page of the model, OK saving
// them in order (a refusal shows its message, selects its page and keeps
// the dialog open), Cancel applying the base page's cancel rule.
#pragma once

#include <memory>

#include "contracts/export.h"
#include "gwconfig/configdialog.h"
#include "gwconfig/systemsettingmodel.h"

class CBasePage;
class CCrisisPage;
class CHistoryPage;
class CNetworkPage;
class CPolarityPage;
class CShutdownPage;
class QTabWidget;

class AW_EXPORT CSystemSettingDlg : public CConfigDialog {
    Q_OBJECT
public:
    // Takes the snapshot, the UPS type and the settings file's facts now.
    explicit CSystemSettingDlg(QWidget* parent = nullptr);
    // For tests: the model's facts and snapshot given.
    CSystemSettingDlg(std::unique_ptr<CSystemSettingModel> model, const CSettingsSnapshot& snapshot,
                      QWidget* parent = nullptr);

    CSystemSettingModel& Model() { return *m_pModel; }
    QTabWidget* Tabs() const { return m_pTabs; }
    // The page of a tab, null when the dialog has no such tab.
    QWidget* Page(SettingTab tab) const;

    void accept() override;
    void reject() override;

private:
    void Build(const CSettingsSnapshot& snapshot);
    void TabChanged(int index);

    std::unique_ptr<CSystemSettingModel> m_pModel;
    QTabWidget* m_pTabs = nullptr;
    CBasePage* m_pBase = nullptr;
    CShutdownPage* m_pShutdown = nullptr;
    CCrisisPage* m_pCrisis = nullptr;
    CPolarityPage* m_pPolarity = nullptr;
    CHistoryPage* m_pHistory = nullptr;
    CNetworkPage* m_pNetwork = nullptr;
};
