// The e-mail page's rules.
#include "gwconfig/emailpagemodel.h"

#include "contracts/items.h"
#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/mailaddress.h"
#include "gwconfig/settingtext.h"

void CEmailPageModel::Load(const CSettingsSnapshot& s) {
    enabled = s.IntOrDefault(kItemIsEmail) != 0;
    server = s.TextOrDefault(kItemSmtpAddr);
    sender = s.TextOrDefault(kItemSendEmaill);
    auth = s.IntOrDefault(kItemIsAttestation) != 0;
    user = s.TextOrDefault(kItemEmailUser);
    password = s.TextOrDefault(kItemEmailPwd);
}

PageSave CEmailPageModel::Save() {
    if (enabled && !IsMailAddress(sender)) {
        return PageSave::Refuse(TranslatedConfigText(kStrEmailAddressError));
    }
    std::string message;
    if (!CheckSettingText(kItemSmtpAddr, server, kStrFieldSmtpServer, &message) ||
        !CheckSettingText(kItemSendEmaill, sender, kStrFieldSender, &message) ||
        !CheckSettingText(kItemEmailUser, user, kStrFieldUserName, &message) ||
        !CheckSettingText(kItemEmailPwd, password, kStrFieldPassword, &message)) {
        return PageSave::Refuse(message);
    }
    COvfDataGroup group;
    group.Add(static_cast<short>(enabled), kItemIsEmail);
    group.Add(server.c_str(), kItemSmtpAddr);
    group.Add(sender.c_str(), kItemSendEmaill);
    group.Add(static_cast<short>(auth), kItemIsAttestation);
    group.Add(user.c_str(), kItemEmailUser);
    group.Add(password.c_str(), kItemEmailPwd);
    group.Add(1, kItemCmdEmailSettings);
    PageSave save;
    save.groups.push_back(group);
    return save;
}
