// CWarnDefinitionTable: T_WarnDef, the warning definitions: which receiver
// is warned through which channel for which event, with what text. The
// warning engine and the session agent read the definitions; the receiver
// dialogs and ampwardenctl list, add, rename and delete receivers (a
// receiver is the set of rows that share a wd_userid); the channel pages
// and the service's default sounds rewrite a channel's texts.
//
// Every text is escaped for the quote that encloses it, so a name such as
// O'Brien is stored as typed. The writers change one statement's rows;
// a change of several is the caller's CDbTransaction.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"

class COvDB;

// One row (wd_id aside).
struct AW_EXPORT WarnDefinitionRow {
    int eventId = 0;     // et_id
    int warnType = 0;    // wt_id, the channel
    int active = 0;      // wd_active: whether this warning is sent
    std::string user;    // wd_user
    std::string target;  // wd_target: number, address, or pop-up level
    std::string desc;    // wd_desc: the text, or the sound or voice file
    std::string memo;    // wd_memo: SMS message, e-mail body
    int userId = 0;      // wd_userid: the receiver
    bool operator==(const WarnDefinitionRow&) const = default;
};

// One receiver's channel as the receivers' list shows it: the distinct
// (channel, address, name, receiver) of the rows, with the channel's name
// from T_Warn_Type.
struct AW_EXPORT ReceiverListRow {
    int channel = 0;      // wt_id
    std::string type;     // wt_desc
    std::string user;     // wd_user
    std::string contact;  // wd_target
    int userId = 0;       // wd_userid
    bool operator==(const ReceiverListRow&) const = default;
};

class AW_EXPORT CWarnDefinitionTable {
public:
    explicit CWarnDefinitionTable(COvDB& db) : m_db(db) {}

    // The definitions of the channels given (all channels when none), in
    // wd_id order; wd_userid is not read (userId stays 0). false when the
    // query failed (*rows as it was).
    bool Definitions(std::vector<WarnDefinitionRow>* rows, const std::vector<int>& channels = {});
    static std::string DefinitionsStatement(const std::vector<int>& channels = {});

    // The receivers' list, in wd_userid order, every row as it is stored.
    bool Receivers(std::vector<ReceiverListRow>* rows);
    // Whether channel has any row (a receiver, or the "SYSTEM" rows).
    bool HasRows(int channel, bool* any);

    bool Insert(const WarnDefinitionRow& row);
    // Renames the receiver userId and changes its address, on all its rows.
    bool Rename(int userId, const std::string& user, const std::string& contact);
    // Removes all rows of the receiver userId.
    bool DeleteReceiver(int userId);
    // Sets the text and the switch of the rows of event on channel, for all
    // receivers at once.
    bool SetText(int channel, int eventId, const std::string& desc, int active);
    static std::string SetTextStatement(int channel, int eventId, const std::string& desc,
                                        int active);

private:
    COvDB& m_db;
};
