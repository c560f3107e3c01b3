// CBasePage: the "Base setting" page's widgets, bound to its model; the
// link test and the network search start here.
#pragma once

#include <QWidget>

#include "contracts/export.h"

class CBasePageModel;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class AW_EXPORT CBasePage : public QWidget {
    Q_OBJECT
public:
    CBasePage(CBasePageModel& model, QWidget* parent = nullptr);

    // Model -> controls, with the enabling rules.
    void Refresh();

    // What "Testing" and "search" do.
    void RunLinkTest();
    void RunSearch();

signals:
    // The link choice changed (the polarity page depends on it).
    void linkChanged();

private:
    CBasePageModel& m_model;
    QRadioButton* m_pRemote;
    QRadioButton* m_pLocal;
    QComboBox* m_pPort;
    QLineEdit* m_pAddress;
    QLineEdit* m_pPassword;
    QCheckBox* m_pAutoStart;
    QCheckBox* m_pAuth;
    QLineEdit* m_pAuthCode;
    QPushButton* m_pSearch;
    QPushButton* m_pTest;
    QCheckBox* m_pRemoteTls;
    QLineEdit* m_pCaFile;
    QPushButton* m_pBrowseCaFile;
    QLineEdit* m_pCertName;
};
