// The engine's settings from the stored items.
#include "gwwarn/warnsettings.h"

#include <cstdlib>

#include "contracts/items.h"
#include "gwwarn/warnchannel.h"
#include "ovapi/settingstable.h"

bool WarnSettingsValues::ChannelOn(int warnType) const {
    switch (warnType) {
        case kWarnTypePager:
            return pagerOn != 0;
        case kWarnTypeSms:
            return smsOn != 0;
        case kWarnTypeEmail:
            return emailOn != 0;
        case kWarnTypeSound:
            return soundOn != 0;
        case kWarnTypeNetMessage:
            return netOn != 0;
        case kWarnTypePopup:
            return popupOn != 0;
        case kWarnTypeVoice:
            return voiceOn != 0;
        // A webhook or command receiver is its own switch: it is warned
        // while it has active rows.
        case kWarnTypeWebhook:
        case kWarnTypeCommand:
            return true;
        default:
            return false;
    }
}

bool CWarnSettings::Apply(const COvfData& item) {
    std::lock_guard<std::mutex> lock(m_lock);
    WarnSettingsValues& v = m_values;
    switch (item.m_nID) {
        case kItemIsWindow:
            v.popupOn = item.Get_int();
            return true;
        case kItemIsSound:
            v.soundOn = item.Get_int();
            return true;
        case kItemIsBp:
            v.pagerOn = item.Get_int();
            return true;
        case kItemIsEmail:
            v.emailOn = item.Get_int();
            return true;
        case kItemIsSms:
            v.smsOn = item.Get_int();
            return true;
        case kItemIsBroadcast:
            v.netOn = item.Get_int();
            return true;
        case kItemIsTel:
            v.voiceOn = item.Get_int();
            return true;
        case kItemSmsRoute:
        case kItemIsSmsMode:
            v.smsRoute = item.Get_int();
            return true;
        case kItemBpCom:
            v.pagerPort = item.Get_int();
            return true;
        case kItemSmtpAddr:
            v.smtpServer = item.Get_string();
            return true;
        case kItemSendEmaill:
            v.mailbox = item.Get_string();
            return true;
        case kItemIsAttestation:
            v.smtpAuth = item.Get_int();
            return true;
        case kItemEmailUser:
            v.smtpUser = item.Get_string();
            return true;
        case kItemEmailPwd:
            v.smtpPassword = item.Get_string();
            return true;
        case kItemMobileCom:
            v.smsPort = item.Get_int();
            return true;
        case kItemComBaud:
            v.smsBaud = item.Get_int();
            return true;
        case kItemNoteCenter:
            v.smsCentre = item.Get_string();
            return true;
        case kItemUrl:
            v.smsUrl = item.Get_string();
            return true;
        case kItemUrlUser:
            v.smsUrlUser = item.Get_string();
            return true;
        case kItemUrlPass:
            v.smsUrlPassword = item.Get_string();
            return true;
        case kItemUrlExt:
            v.smsUrlExt = item.Get_string();
            return true;
        case kItemTelLine:
            v.voiceLine = item.Get_int();
            return true;
        case kItemIdleTime:
            v.idleCount = item.Get_UINT();
            return true;
        case kItemSoundDegree:
            v.soundOption = item.Get_int();
            return true;
        case kItemBroadcastNum:
            v.netOption = item.Get_int();
            return true;
        case kItemRecordEvents:
            v.recordEvents = item.Get_int();
            return true;
        case kItemAffairMax:
            // 0 would delete every row: the table's range starts at 1.
            if (item.Get_UINT() > 0) {
                v.affairMax = item.Get_UINT();
            }
            return true;
        case kItemIsBatTempPer:
            v.capacityThreshold = item.Get_int();
            return true;
        case kItemIsRuntimeMin:
            v.runtimeThreshold = item.Get_int();
            return true;
        case kItemUpsType:
            v.suppress = item.Get_int();
            return true;
        default:
            return false;
    }
}

CWarnSettings::CWarnSettings() {
    const SettingRow* row = FindSetting(kItemAffairMax);
    m_values.affairMax = row != nullptr && row->defaultText != nullptr
                             ? static_cast<UINT>(std::strtoul(row->defaultText, nullptr, 10))
                             : 0;
}

void CWarnSettings::ApplyAll(const COvfDataGroup& group) {
    for (int i = 0; i < group.GetSize(); ++i) {
        Apply(group.GetAt(i));
    }
}

WarnSettingsValues CWarnSettings::Snapshot() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_values;
}
