// CWarnSettingModel: the "Warn parameter setting" dialog without its
// widgets: its seven pages in tab order (pager, broadcast, e-mail, SMS,
// sound, telephone voice, pop-up), the ports the two modem pages keep from
// each other, and OK, which saves the pages in that order. A page that
// refuses stops the chain and keeps the dialog open; the pages before it
// have already sent their groups. A group that the channel does not take
// stops the chain in the same way. After the pager, sound and telephone
// pages have sent, the warning rows of that channel's receivers are
// rewritten from the new values.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"
#include "gwconfig/broadcastpagemodel.h"
#include "gwconfig/emailpagemodel.h"
#include "gwconfig/pagerpagemodel.h"
#include "gwconfig/popuppagemodel.h"
#include "gwconfig/smspagemodel.h"
#include "gwconfig/soundpagemodel.h"
#include "gwconfig/telephonepagemodel.h"

enum class WarnTab { kPager, kBroadcast, kEmail, kSms, kSound, kTelephone, kPopup };

// The tabs in order, and the string id of a tab's label.
AW_EXPORT const std::vector<WarnTab>& WarnSettingTabs();
AW_EXPORT UINT WarnTabLabel(WarnTab tab);

// What the dialog depends on besides the snapshot.
struct AW_EXPORT WarnSettingFacts {
    int upsType = 0;
    std::vector<int> serialPorts;  // the ports that exist, rising
    std::string settingsFile;      // where the SMS page keeps its "Default" box

    // This installation's: its settings file and this computer's ports.
    static WarnSettingFacts Read(int upsType);
};

class AW_EXPORT CWarnSettingModel {
public:
    using Sender = std::function<bool(const COvfDataGroup&)>;
    // Called after the page of a channel whose receivers' rows follow its
    // values has sent; the argument is the channel (wt_id).
    using Rewriter = std::function<void(int channel)>;

    explicit CWarnSettingModel(WarnSettingFacts facts);

    void Load(const CSettingsSnapshot& snapshot);

    CPagerPageModel& Pager() { return m_pager; }
    CBroadcastPageModel& Broadcast() { return m_broadcast; }
    CEmailPageModel& Email() { return m_email; }
    CSmsPageModel& Sms() { return m_sms; }
    CSoundPageModel& Sound() { return m_sound; }
    CTelephonePageModel& Telephone() { return m_telephone; }
    CPopupPageModel& Popup() { return m_popup; }
    int UpsType() const { return m_upsType; }

    // Entering the pager or the SMS page leaves out the port that the other
    // page holds now.
    void EnterPage(WarnTab tab);

    struct Outcome {
        bool accepted = true;
        WarnTab refusedBy = WarnTab::kPager;  // when not accepted
        std::string refusal;
    };
    Outcome Save(const Sender& send, const Rewriter& rewrite);

private:
    CPageModel& Page(WarnTab tab);

    int m_upsType;
    CPagerPageModel m_pager;
    CBroadcastPageModel m_broadcast;
    CEmailPageModel m_email;
    CSmsPageModel m_sms;
    CSoundPageModel m_sound;
    CTelephonePageModel m_telephone;
    CPopupPageModel m_popup;
};
