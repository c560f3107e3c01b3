// CEmailPage: the "Email" page's widgets, bound to its model; the password
// is shown masked. "Send test" mails one test warning to an address the
// user gives, with the page's values as they stand.
#pragma once

#include <QWidget>

#include "contracts/export.h"

class CEmailPageModel;
class CSendTestRunner;
class QCheckBox;
class QLineEdit;
class QPushButton;

class AW_EXPORT CEmailPage : public QWidget {
    Q_OBJECT
public:
    CEmailPage(CEmailPageModel& model, QWidget* parent = nullptr);

    void Refresh();
    CSendTestRunner* TestRunner() const { return m_pRunner; }

private:
    void SendTest();

    CEmailPageModel& m_model;
    QCheckBox* m_pEnable;
    QLineEdit* m_pServer;
    QLineEdit* m_pSender;
    QCheckBox* m_pAuth;
    QLineEdit* m_pUser;
    QLineEdit* m_pPassword;
    QPushButton* m_pTest;
    CSendTestRunner* m_pRunner;
};
