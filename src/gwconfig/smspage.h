// CSmsPage: the "SMS" page's widgets, bound to its model. "Send test"
// sends one test message through the web gateway to a number the user
// gives.
#pragma once

#include <QWidget>

#include "contracts/export.h"

class CSendTestRunner;
class CSmsPageModel;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class AW_EXPORT CSmsPage : public QWidget {
    Q_OBJECT
public:
    CSmsPage(CSmsPageModel& model, QWidget* parent = nullptr);

    void Refresh();
    CSendTestRunner* TestRunner() const { return m_pRunner; }

private:
    void SendTest();
    QLineEdit* Bind(const char* name, std::string CSmsPageModel::*field, bool masked = false);

    CSmsPageModel& m_model;
    QCheckBox* m_pEnable;
    QRadioButton* m_pModem;
    QRadioButton* m_pInternet;
    QComboBox* m_pPort;
    QLineEdit* m_pBaud;
    QLineEdit* m_pCentre;
    QCheckBox* m_pDefault;
    QCheckBox* m_pAutoDial;
    QLineEdit* m_pDialNumber;
    QLineEdit* m_pDialUser;
    QLineEdit* m_pDialPassword;
    QLineEdit* m_pGateway;
    QLineEdit* m_pUserCode;
    QLineEdit* m_pGatewayPassword;
    QLineEdit* m_pExtend;
    QPushButton* m_pTest;
    CSendTestRunner* m_pRunner;
};
