// CAboutDlg: "About Ampwarden", shared by the session agent and the
// console: the animated logo.gif of the program directory beside the ABOUT
// texts of the settings file, the maker's mail address and web site as
// links, and the running program's version, translated after it is set
// up. Empty texts leave their lines out.
#pragma once

#include <QDialog>
#include <string>

#include "contracts/export.h"
#include "ovgui/aboutinfo.h"

class CHyperLink;
class CPictureEx;
class QLabel;

class AW_EXPORT CAboutDlg : public QDialog {
    Q_OBJECT
public:
    // Reads the settings file and logo of the program directory.
    explicit CAboutDlg(QWidget* parent = nullptr);
    CAboutDlg(const AboutInfo& info, const std::string& logoFile, QWidget* parent = nullptr);

    CPictureEx* Logo() const { return m_pLogo; }
    CHyperLink* CompanyEmailLink() const { return m_pCompanyEmail; }
    CHyperLink* CompanyServiceLink() const { return m_pCompanyService; }
    QLabel* ProductLine() const { return m_pProduct; }
    // "Version 0.1.0.0": the running program's (null when it has none).
    QLabel* VersionLine() const { return m_pVersion; }

private:
    void Build(const AboutInfo& info, const std::string& logoFile);

    CPictureEx* m_pLogo = nullptr;
    QLabel* m_pProduct = nullptr;
    QLabel* m_pVersion = nullptr;
    CHyperLink* m_pCompanyEmail = nullptr;
    CHyperLink* m_pCompanyService = nullptr;
};
