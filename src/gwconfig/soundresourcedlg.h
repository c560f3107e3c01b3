// CSoundResourceDlg: "Sound Resource", the file of one event: the event's
// text, the file's name and "Browse", which looks for it in the folder the
// service plays from. OK refuses a name that is not a sound of that folder.
#pragma once

#include "contracts/export.h"
#include "gwconfig/configdialog.h"
#include "gwconfig/soundresourcemodel.h"

class QLineEdit;
class QPushButton;

class AW_EXPORT CSoundResourceDlg : public CConfigDialog {
    Q_OBJECT
public:
    CSoundResourceDlg(CSoundResourceModel model, QWidget* parent = nullptr);

    const CSoundResourceModel& Model() const { return m_model; }
    QLineEdit* FileEdit() const { return m_pFile; }
    QPushButton* BrowseButton() const { return m_pBrowse; }

    void accept() override;

private:
    void Browse();

    CSoundResourceModel m_model;
    QLineEdit* m_pInfo;
    QLineEdit* m_pFile;
    QPushButton* m_pBrowse;
};
