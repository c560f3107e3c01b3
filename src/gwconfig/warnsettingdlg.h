// CWarnSettingDlg: "Warn parameter setting": a tab per warning channel, in
// the model's order. Entering the pager or SMS page applies the other
// modem's port again; OK saves the pages in order (a refusal shows its
// message, selects its page and keeps the dialog open) and rewrites the
// receivers' rows of the pager, sound and telephone channels after their
// pages have sent, with item 258 for the warning engine. Esc does not close
// the dialog; Cancel does.
#pragma once

#include <QKeyEvent>
#include <memory>

#include "contracts/export.h"
#include "gwconfig/configdialog.h"
#include "gwconfig/telephonepage.h"
#include "gwconfig/warnsettingmodel.h"

class CBroadcastPage;
class CEmailPage;
class COvDB;
class CPagerPage;
class CPopupPage;
class CSmsPage;
class CSoundPage;
class QTabWidget;

class AW_EXPORT CWarnSettingDlg : public CConfigDialog {
    Q_OBJECT
public:
    // What the dialog works with; the default constructor takes this
    // installation's.
    struct Parts {
        std::unique_ptr<CWarnSettingModel> model;
        CSettingsSnapshot snapshot;
        CTelephonePage::ModemSource modems;
        std::string soundFolder;
        std::string voiceFolder;
        COvDB* database = nullptr;  // the receivers' rows; null: not rewritten
    };

    explicit CWarnSettingDlg(QWidget* parent = nullptr);
    CWarnSettingDlg(Parts parts, QWidget* parent = nullptr);

    CWarnSettingModel& Model() { return *m_parts.model; }
    QTabWidget* Tabs() const { return m_pTabs; }
    QWidget* Page(WarnTab tab) const;

    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Build();
    void TabChanged(int index);
    void Rewrite(int channel);
    bool Send(const COvfDataGroup& group);

    Parts m_parts;
    // The service's values as this dialog has sent them.
    CSettingsSnapshot m_current;
    QTabWidget* m_pTabs = nullptr;
    CPagerPage* m_pPager = nullptr;
    CBroadcastPage* m_pBroadcast = nullptr;
    CEmailPage* m_pEmail = nullptr;
    CSmsPage* m_pSms = nullptr;
    CSoundPage* m_pSound = nullptr;
    CTelephonePage* m_pTelephone = nullptr;
    CPopupPage* m_pPopup = nullptr;
};
