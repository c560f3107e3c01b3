// CReceiverModel: the "Add User Warn" dialog without its widgets: the
// channel of a receiver (pager, SMS, e-mail, telephone, webhook or command;
// chosen when adding, fixed when modifying), the name, the contact, for a
// pager the information code keyed after the number, and for a webhook the
// format of its body (ovwarn/webhooktarget.h keeps it after the URL).
//
// A contact goes into a modem's dial command or an e-mail's envelope, so
// only what the channel can take passes: a number of digits, "*", "#" and
// a leading "+"; one e-mail address; an http:// or https:// URL; a command
// line that splits into words (it is run without a shell). The name "SYSTEM" is the rows of the
// channels without receivers and is never given to a receiver.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/wintypes.h"
#include "gwconfig/settingssnapshot.h"
#include "gwconfig/warndeftable.h"
#include "ovwarn/webhooktarget.h"

class AW_EXPORT CReceiverModel {
public:
    enum class Mode { kAdd, kModify };

    // The longest name, in characters (the table holds 255 bytes).
    static constexpr int kNameMost = 50;
    // The warning engine carries a number in 24 bytes and an address in 64,
    // each with its terminating zero.
    static constexpr std::size_t kNumberBytes = 23;
    static constexpr std::size_t kAddressBytes = 63;
    // A URL or a command line, as the warning engine carries it.
    static constexpr std::size_t kReceiverBytes = 1023;

    // Add mode: types is the warning-types query's answer; the channels
    // without receivers (4, 5, 6) are left out, and the first is chosen.
    CReceiverModel(const std::vector<WarnTypeName>& types, int userId);
    // Modify mode: the receiver's channel, name and contact (a pager's
    // contact is split at its first "," into number and code, a webhook's
    // into URL and format).
    CReceiverModel(const std::vector<WarnTypeName>& types, int userId, int channel,
                   const std::string& user, const std::string& contact);

    Mode GetMode() const { return m_mode; }
    int UserId() const { return m_userId; }

    const std::vector<WarnTypeName>& Channels() const { return m_channels; }
    int Selected() const { return m_selected; }
    void Select(int index);  // add mode only
    int Channel() const;
    bool ChannelEnabled() const { return m_mode == Mode::kAdd; }
    // The contact's label (a string id) and whether the code is asked for.
    UINT ContactLabel() const;
    bool CodeShown() const { return Channel() == kPager; }
    bool FormatShown() const;
    // Whether "Send test" is offered: for a webhook and a command.
    bool TestShown() const { return FormatShown() || IsCommand(); }
    bool IsCommand() const;

    std::string user;
    std::string number;                           // the contact: number or address
    std::string code;                             // a pager's information code
    WebhookFormat format = WebhookFormat::kJson;  // a webhook's body

    // The contact as stored: for a pager "number,code" when a code is given.
    std::string Contact() const;
    // OK: the checks in order; false with the message of the first that fails.
    bool Validate(std::string* message) const;
    // Then writes the receiver: adding, its rows for the channel (made from
    // the snapshot's settings and, for SMS and e-mail, the catalogue's event
    // types), all or none; modifying, the name and contact on all its rows.
    // false with the message when the database did not take it (the table
    // is as it was).
    bool Store(CWarnDefTable& table, int upsType, const CSettingsSnapshot& snapshot,
               std::string* message) const;

private:
    static constexpr int kPager = 1;

    Mode m_mode;
    int m_userId;
    std::vector<WarnTypeName> m_channels;
    int m_selected = -1;
};
