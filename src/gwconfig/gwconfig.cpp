// The entry points of the configuration dialogs.
#include "gwconfig/gwconfig.h"

#include "gwconfig/configmessage.h"
#include "gwconfig/eventlogdlg.h"
#include "gwconfig/gwconfiglibrary.h"
#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/historychartdlg.h"
#include "gwconfig/scheduledlg.h"
#include "gwconfig/systemsettingdlg.h"
#include "gwconfig/warnsettingdlg.h"
#include "gwconfig/warnuserdlg.h"
#include "ovapi/settingstable.h"

namespace {

void Begin() {
    CGwConfigLibrary::Setup setup = CGwConfigLibrary::Acquire();
    if (!setup.firstUse) {
        return;
    }
    if (!setup.engineJoined) {
        // Untranslated, as the engine's own report always was.
        ShowConfigMessage(nullptr, QString::fromUtf8(ConfigText(kStrEngineFailed)),
                          ConfigMessageKind::kError);
        return;
    }
    CGwConfigLibrary::SetUpsType(CGwConfig::ConfiguredUpsType());
    if (!setup.databaseConnected) {
        ShowConfigMessage(nullptr, QString::fromUtf8(TranslatedConfigText(kStrDatabaseFailed)),
                          ConfigMessageKind::kWarning);
    }
}

}  // namespace

CGwConfig::CGwConfig() {
    Begin();
}

CGwConfig::~CGwConfig() {
    CGwConfigLibrary::Release();
}

CGwConfig::CGwConfig(const CGwConfig&) {
    Begin();
}

CGwConfig& CGwConfig::operator=(const CGwConfig&) {
    return *this;
}

void CGwConfig::ShowSystemConfigDlg() {
    CSystemSettingDlg dialog(m_pParent);
    dialog.exec();
}

void CGwConfig::ShowWarnSettingDlg() {
    CWarnSettingDlg dialog(m_pParent);
    dialog.exec();
}

void CGwConfig::ShowWarnUserDlg() {
    if (CGwConfigLibrary::Database() != nullptr) {
        CWarnUserDlg dialog(m_pParent);
        dialog.exec();
    }
}

void CGwConfig::ShowEventDlg() {
    if (CGwConfigLibrary::Database() != nullptr) {
        CEventLogDlg dialog(m_pParent);
        dialog.exec();
    }
}

void CGwConfig::ShowScheduleDlg() {
    if (CGwConfigLibrary::Database() != nullptr) {
        CScheduleDlg dialog(m_pParent);
        dialog.exec();
    }
}

void CGwConfig::ShowHistoryDlg() {
    CHistoryChartDlg dialog(m_pParent);
    dialog.exec();
}

void CGwConfig::SetUpsType(int type) {
    CGwConfigLibrary::SetUpsType(type);
}

int CGwConfig::ConfiguredUpsType() {
    const std::string file = SettingsFilePath();
    return file.empty() ? 0 : ReadSetting(*FindSetting(SettingKey::kUpsType), file).number;
}

void CGwConfig::GetWinName(std::vector<std::string>* names) const {
    if (names == nullptr) {
        return;
    }
    for (const std::string& title : CGwConfigLibrary::OpenTitles()) {
        names->push_back(title);
    }
}
