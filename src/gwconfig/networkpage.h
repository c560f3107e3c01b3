// CNetworkPage: the "UPS server" page's widgets, bound to its model: the
// addresses to listen on, the certificate and key files (each with its
// Browse button), and where the server's accounts are kept instead.
#pragma once

#include <QWidget>

#include "contracts/export.h"

class CNetworkPageModel;
class QLineEdit;

class AW_EXPORT CNetworkPage : public QWidget {
    Q_OBJECT
public:
    CNetworkPage(CNetworkPageModel& model, QWidget* parent = nullptr);

    void Refresh();

private:
    // A PEM file for field, chosen in a file dialog.
    void Browse(std::string& field);

    CNetworkPageModel& m_model;
    QLineEdit* m_pListen;
    QLineEdit* m_pCertFile;
    QLineEdit* m_pKeyFile;
};
