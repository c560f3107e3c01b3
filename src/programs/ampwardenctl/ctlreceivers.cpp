// Listing, adding and removing receivers.
#include "ctlreceivers.h"

#include "ctlchannels.h"
#include "ctljson.h"
#include "ctltable.h"
#include "gwconfig/receivermodel.h"
#include "gwconfig/warnchannels.h"

std::string ReceiversListing(const std::vector<ReceiverListRow>& rows, ListFormat format) {
    std::string text;
    std::vector<TableRow> cells;
    for (const ReceiverListRow& r : rows) {
        if (format == ListFormat::kJson) {
            CJsonObject json;
            json.Number("id", r.userId)
                .Text("channel", WordOfChannel(r.channel))
                .Text("type", r.type)
                .Text("name", r.user)
                .Text("contact", r.contact);
            text += json.Str() + "\n";
        } else {
            cells.push_back(
                {std::to_string(r.userId), WordOfChannel(r.channel), r.user, r.contact});
        }
    }
    return format == ListFormat::kJson ? text
                                       : TextTable({"ID", "Channel", "Name", "Contact"}, cells);
}

std::vector<ReceiverListRow> FindReceivers(const std::vector<ReceiverListRow>& rows,
                                           const std::string& key) {
    std::vector<ReceiverListRow> found;
    for (const ReceiverListRow& r : rows) {
        if (std::to_string(r.userId) == key || r.user == key) {
            found.push_back(r);
        }
    }
    return found;
}

bool AddReceiver(COvDB& db, const std::string& channelWord, const std::string& name,
                 const std::string& contact, const std::string& code, int upsType,
                 const CSettingsSnapshot& snapshot, int* userId, std::string* message) {
    CWarnDefTable table(db);
    std::vector<WarnTypeName> types;
    std::vector<ReceiverListRow> rows;
    int highest = 0;
    if (!table.WarnTypes(&types) || !table.ListReceivers(&rows, &highest)) {
        *message = "the event database cannot be read";
        return false;
    }
    CReceiverModel model(types, highest + 1);
    const int channel = ChannelOfWord(channelWord);
    int index = -1;
    for (std::size_t i = 0; i < model.Channels().size(); ++i) {
        if (model.Channels()[i].channel == channel) {
            index = static_cast<int>(i);
        }
    }
    if (index < 0) {
        *message = "receivers are warned by " + ReceiverChannelWords() + ", not by \"" +
                   channelWord + "\"";
        return false;
    }
    model.Select(index);
    model.user = name;
    model.number = contact;
    model.code = code;
    if (channel == kChannelWebhook) {
        // The contact as it is stored: the URL, and ",ntfy" for an ntfy topic.
        const WebhookTarget target = ParseWebhookContact(contact);
        model.number = target.url;
        model.format = target.format;
    }
    if (!model.Validate(message) || !model.Store(table, upsType, snapshot, message)) {
        return false;
    }
    *userId = model.UserId();
    return true;
}
