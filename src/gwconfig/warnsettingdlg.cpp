// The Warn parameter setting dialog.
#include "gwconfig/warnsettingdlg.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "contracts/items.h"
#include "gwconfig/broadcastpage.h"
#include "gwconfig/configmessage.h"
#include "gwconfig/emailpage.h"
#include "gwconfig/gwconfiglibrary.h"
#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/pagerpage.h"
#include "gwconfig/popuppage.h"
#include "gwconfig/smspage.h"
#include "gwconfig/soundpage.h"
#include "gwconfig/soundresourcemodel.h"
#include "gwconfig/warndeftable.h"
#include "ovapi/watch.h"

namespace {

constexpr const char* kModule = "GwConfig.dll";

CWarnSettingDlg::Parts PartsOfThisInstallation() {
    CWarnSettingDlg::Parts parts;
    parts.model =
        std::make_unique<CWarnSettingModel>(WarnSettingFacts::Read(CGwConfigLibrary::UpsType()));
    parts.snapshot = CGwConfigLibrary::Snapshot();
    parts.modems = &CTelephonePage::EnumerateVoiceModems;
    parts.soundFolder = SoundFolder();
    parts.voiceFolder = VoiceFolder();
    parts.database = CGwConfigLibrary::Database();
    return parts;
}

// The values of snapshot with those of group put over them.
CSettingsSnapshot Overlay(const CSettingsSnapshot& snapshot, const COvfDataGroup& group) {
    COvfDataGroup values;
    const COvfDataGroup& old = snapshot.Group();
    for (int i = 0; i < old.GetSize(); ++i) {
        if (group.GetIndex(old.GetID(i)) < 0) {
            values.Add(old.GetAt(i));
        }
    }
    values.Add(group);
    return CSettingsSnapshot(values);
}

}  // namespace

CWarnSettingDlg::CWarnSettingDlg(QWidget* parent)
    : CConfigDialog("Warn parameter setting", Kind::kTopLevel, parent),
      m_parts(PartsOfThisInstallation()) {
    Build();
}

CWarnSettingDlg::CWarnSettingDlg(Parts parts, QWidget* parent)
    : CConfigDialog("Warn parameter setting", Kind::kTopLevel, parent), m_parts(std::move(parts)) {
    Build();
}

void CWarnSettingDlg::Build() {
    CWarnSettingModel& model = *m_parts.model;
    model.Load(m_parts.snapshot);
    m_current = m_parts.snapshot;
    m_pTabs = new QTabWidget(this);
    m_pTabs->setObjectName("tabs");
    for (WarnTab tab : WarnSettingTabs()) {
        QWidget* page = nullptr;
        switch (tab) {
            case WarnTab::kPager:
                page = m_pPager = new CPagerPage(model.Pager(), m_pTabs);
                break;
            case WarnTab::kBroadcast:
                page = m_pBroadcast = new CBroadcastPage(model.Broadcast(), m_pTabs);
                break;
            case WarnTab::kEmail:
                page = m_pEmail = new CEmailPage(model.Email(), m_pTabs);
                break;
            case WarnTab::kSms:
                page = m_pSms = new CSmsPage(model.Sms(), m_pTabs);
                break;
            case WarnTab::kSound:
                page = m_pSound = new CSoundPage(model.Sound(), m_parts.soundFolder, m_pTabs);
                break;
            case WarnTab::kTelephone:
                page = m_pTelephone = new CTelephonePage(model.Telephone(), m_parts.voiceFolder,
                                                         m_parts.modems, m_pTabs);
                break;
            case WarnTab::kPopup:
                page = m_pPopup = new CPopupPage(model.Popup(), m_pTabs);
                break;
        }
        m_pTabs->addTab(page, QString::fromUtf8(TranslatedConfigText(WarnTabLabel(tab))));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTabs);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CWarnSettingDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CWarnSettingDlg::reject);
    connect(m_pTabs, &QTabWidget::currentChanged, this, &CWarnSettingDlg::TabChanged);
    TabChanged(0);
    Translate();
    resize(sizeHint().expandedTo(QSize(600, 520)));
}

QWidget* CWarnSettingDlg::Page(WarnTab tab) const {
    switch (tab) {
        case WarnTab::kPager:
            return m_pPager;
        case WarnTab::kBroadcast:
            return m_pBroadcast;
        case WarnTab::kEmail:
            return m_pEmail;
        case WarnTab::kSms:
            return m_pSms;
        case WarnTab::kSound:
            return m_pSound;
        case WarnTab::kTelephone:
            return m_pTelephone;
        case WarnTab::kPopup:
            return m_pPopup;
    }
    return nullptr;
}

void CWarnSettingDlg::TabChanged(int index) {
    // Only the page shown takes input.
    for (int i = 0; i < m_pTabs->count(); ++i) {
        m_pTabs->widget(i)->setEnabled(i == index);
    }
    const WarnTab tab = WarnSettingTabs()[static_cast<std::size_t>(index)];
    Model().EnterPage(tab);
    if (tab == WarnTab::kPager) {
        m_pPager->Refresh();
    } else if (tab == WarnTab::kSms) {
        m_pSms->Refresh();
    }
}

void CWarnSettingDlg::keyPressEvent(QKeyEvent* event) {
    // A stray Esc must not throw away the settings of seven pages.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    CConfigDialog::keyPressEvent(event);
}

bool CWarnSettingDlg::Send(const COvfDataGroup& group) {
    if (!CGwConfigLibrary::Send(group)) {
        return false;
    }
    // The receivers' rows follow what the service was given.
    m_current = Overlay(m_current, group);
    return true;
}

void CWarnSettingDlg::Rewrite(int channel) {
    if (m_parts.database == nullptr) {
        return;
    }
    CWarnDefTable table(*m_parts.database);
    bool rewritten = false;
    if (!table.RewriteChannel(channel, Model().UpsType(), m_current, &rewritten)) {
        WatchLine(kModule, kWatchWarning, "the warning rows of channel %d were not rewritten",
                  channel);
        ShowConfigMessage(this, QString::fromUtf8(TranslatedConfigText(kStrDatabaseWriteFailed)),
                          ConfigMessageKind::kWarning);
        return;
    }
    if (rewritten) {
        COvfDataGroup reload;
        reload.Add(1, kItemSoundReload);
        CGwConfigLibrary::Send(reload);
    }
}

void CWarnSettingDlg::accept() {
    CWarnSettingModel::Outcome outcome =
        Model().Save([this](const COvfDataGroup& group) { return Send(group); },
                     [this](int channel) { Rewrite(channel); });
    if (!outcome.accepted) {
        m_pTabs->setCurrentWidget(Page(outcome.refusedBy));
        ShowConfigMessage(this, QString::fromStdString(outcome.refusal),
                          ConfigMessageKind::kWarning);
        return;
    }
    QDialog::accept();
}
