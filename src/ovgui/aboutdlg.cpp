// The About box.
#include "ovgui/aboutdlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ovapi/processpath.h"
#include "ovapi/settingstable.h"
#include "ovgui/hyperlink.h"
#include "ovgui/pictureex.h"
#include "ovtranslate/translate.h"
#include "ovtranslate/translatewidgets.h"

namespace {

const char* const kLogoFile = "logo.gif";

QLabel* AddLine(QVBoxLayout* lines, const std::string& text) {
    if (text.empty()) {
        return nullptr;
    }
    auto* label = new QLabel(QString::fromStdString(text));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    lines->addWidget(label);
    return label;
}

CHyperLink* AddLink(QVBoxLayout* lines, const std::string& text) {
    if (text.empty()) {
        return nullptr;
    }
    auto* link = new CHyperLink();
    const QString value = QString::fromStdString(text);
    link->SetLink(value, value);
    lines->addWidget(link);
    return link;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    Build(AboutInfo::Read(SettingsFilePath()), ProgramFile(kLogoFile));
}

CAboutDlg::CAboutDlg(const AboutInfo& info, const std::string& logoFile, QWidget* parent)
    : QDialog(parent) {
    Build(info, logoFile);
}

void CAboutDlg::Build(const AboutInfo& info, const std::string& logoFile) {
    setObjectName(QStringLiteral("AboutDlg"));
    setWindowTitle(QStringLiteral("About Ampwarden"));
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    outer->addLayout(row);

    m_pLogo = new CPictureEx();
    m_pLogo->setFixedSize(104, 104);
    if (m_pLogo->Load(QString::fromStdString(logoFile))) {
        m_pLogo->Draw();
    }
    row->addWidget(m_pLogo, 0, Qt::AlignTop);

    auto* lines = new QVBoxLayout();
    lines->setSpacing(6);
    row->addLayout(lines, 1);
    m_pProduct = AddLine(lines, info.version.empty() ? std::string("Ampwarden") : info.version);
    QFont bold = m_pProduct->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_pProduct->setFont(bold);
    if (!info.programVersion.empty()) {
        m_pVersion =
            AddLine(lines, FormatText(GetTranslateText("Version %s"), {info.programVersion}));
    }
    AddLine(lines, info.companyName);
    m_pCompanyEmail = AddLink(lines, info.companyEmail);
    AddLine(lines, info.email);
    m_pCompanyService = AddLink(lines, info.companyService);
    AddLine(lines, info.copyright);
    AddLine(lines, info.technic);
    lines->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    outer->addWidget(buttons);
    setMinimumWidth(380);

    TranslateWindow(this);
}
