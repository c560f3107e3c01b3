// The System Setting dialog.
#include "gwconfig/systemsettingdlg.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gwconfig/basepage.h"
#include "gwconfig/configevents.h"
#include "gwconfig/configmessage.h"
#include "gwconfig/crisispage.h"
#include "gwconfig/gwconfiglibrary.h"
#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/historypage.h"
#include "gwconfig/networkpage.h"
#include "gwconfig/polaritypage.h"
#include "gwconfig/scheduledlg.h"
#include "gwconfig/shutdownpage.h"
#include "ovapi/settingstable.h"

namespace {

std::unique_ptr<CSystemSettingModel> ModelOfThisInstallation() {
    const std::string file = SettingsFilePath();
    const bool view =
        ReadSetting(*FindSetting(SettingKey::kViewIsViewUpsSetting), file).number != 0;
    return std::make_unique<CSystemSettingModel>(CGwConfigLibrary::UpsType(), view,
                                                 BasePageFacts::Read(file));
}

}  // namespace

CSystemSettingDlg::CSystemSettingDlg(QWidget* parent)
    : CConfigDialog("System Setting", Kind::kTopLevel, parent),
      m_pModel(ModelOfThisInstallation()) {
    Build(CGwConfigLibrary::Snapshot());
}

CSystemSettingDlg::CSystemSettingDlg(std::unique_ptr<CSystemSettingModel> model,
                                     const CSettingsSnapshot& snapshot, QWidget* parent)
    : CConfigDialog("System Setting", Kind::kTopLevel, parent), m_pModel(std::move(model)) {
    Build(snapshot);
}

void CSystemSettingDlg::Build(const CSettingsSnapshot& snapshot) {
    m_pModel->Load(snapshot);
    m_pTabs = new QTabWidget(this);
    m_pTabs->setObjectName("tabs");
    for (SettingTab tab : m_pModel->Tabs()) {
        QWidget* page = nullptr;
        switch (tab) {
            case SettingTab::kBase:
                page = m_pBase = new CBasePage(m_pModel->Base(), m_pTabs);
                break;
            case SettingTab::kShutdown:
                page = m_pShutdown = new CShutdownPage(m_pModel->Shutdown(), m_pTabs);
                break;
            case SettingTab::kCrisis:
                page = m_pCrisis = new CCrisisPage(m_pModel->Crisis(), m_pTabs);
                break;
            case SettingTab::kPolarity:
                page = m_pPolarity = new CPolarityPage(m_pModel->Polarity(), m_pTabs);
                break;
            case SettingTab::kHistory:
                page = m_pHistory = new CHistoryPage(m_pModel->History(), m_pTabs);
                break;
            case SettingTab::kNetwork:
                page = m_pNetwork = new CNetworkPage(m_pModel->Network(), m_pTabs);
                break;
        }
        // Tab labels are the program's text, which window translation leaves.
        m_pTabs->addTab(page, QString::fromUtf8(TranslatedConfigText(SettingTabLabel(tab))));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The planned self-tests and turn-offs live in the database, beside
    // these settings.
    auto* schedules = new QPushButton("Schedules...", this);
    schedules->setObjectName("schedules");
    schedules->setEnabled(CGwConfigLibrary::Database() != nullptr);
    connect(schedules, &QPushButton::clicked, this, [this] {
        CScheduleDlg dialog(this, CConfigDialog::Kind::kNested);
        dialog.exec();
    });
    auto* row = new QHBoxLayout;
    row->addWidget(schedules);
    row->addWidget(buttons, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTabs);
    layout->addLayout(row);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSystemSettingDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSystemSettingDlg::reject);
    connect(m_pTabs, &QTabWidget::currentChanged, this, &CSystemSettingDlg::TabChanged);
    // Wide enough for every tab's label, in whichever language.
    setMinimumWidth(std::max(600, m_pTabs->tabBar()->sizeHint().width() + 40));
    if (m_pPolarity != nullptr) {
        connect(m_pBase, &CBasePage::linkChanged, this,
                [this] { m_pPolarity->SetListsEnabled(m_pModel->PolarityEnabled()); });
        m_pPolarity->SetListsEnabled(m_pModel->PolarityEnabled());
    }
    TabChanged(0);
    Translate();
}

QWidget* CSystemSettingDlg::Page(SettingTab tab) const {
    switch (tab) {
        case SettingTab::kBase:
            return m_pBase;
        case SettingTab::kShutdown:
            return m_pShutdown;
        case SettingTab::kCrisis:
            return m_pCrisis;
        case SettingTab::kPolarity:
            return m_pPolarity;
        case SettingTab::kHistory:
            return m_pHistory;
        case SettingTab::kNetwork:
            return m_pNetwork;
    }
    return nullptr;
}

void CSystemSettingDlg::TabChanged(int index) {
    // Only the page shown takes input.
    for (int i = 0; i < m_pTabs->count(); ++i) {
        m_pTabs->widget(i)->setEnabled(i == index);
    }
    if (m_pPolarity != nullptr && m_pTabs->widget(index) == m_pPolarity) {
        m_pPolarity->SetListsEnabled(m_pModel->PolarityEnabled());
    }
}

void CSystemSettingDlg::accept() {
    CSystemSettingModel::Outcome outcome =
        m_pModel->Save([](const COvfDataGroup& group) { return CGwConfigLibrary::Send(group); });
    if (!outcome.accepted) {
        m_pTabs->setCurrentWidget(Page(outcome.refusedBy));
        // A page may have put a value back (the mains-failure minutes).
        if (m_pCrisis != nullptr) {
            m_pCrisis->Refresh();
        }
        ShowConfigMessage(this, QString::fromStdString(outcome.refusal),
                          ConfigMessageKind::kWarning);
        return;
    }
    if (QWidget* host = parentWidget() != nullptr ? parentWidget()->window() : nullptr) {
        CWindowMessageEvent saved(WM_CONFIG_SAVED);
        QCoreApplication::sendEvent(host, &saved);
    }
    QDialog::accept();
}

void CSystemSettingDlg::reject() {
    m_pModel->Cancel([](const COvfDataGroup& group) { return CGwConfigLibrary::Send(group); });
    QDialog::reject();
}
