// COvEmailMsg: the e-mail sender, over CSmtpLink. Diagnostics go to the
// watch log under "OVWARND.dll"; the password is never logged.
#pragma once

#include <memory>
#include <string>

#include "contracts/export.h"

class CSendAbort;
class CSmtpLink;

// The sender address of a link whose mailbox is not set.
inline constexpr const char* kDefaultMailSender = "ampwarden@localhost";

// How a secret appears in a log line: "********" when one is set, "" for
// null or empty. For lines that list a sender's settings.
AW_EXPORT const char* MaskSecret(const char* secret);

class AW_EXPORT COvEmailMsg {
public:
    COvEmailMsg();
    // A copy gets a client of its own with the same server and mailbox.
    COvEmailMsg(const COvEmailMsg& other);
    COvEmailMsg& operator=(const COvEmailMsg& other);
    virtual ~COvEmailMsg();

    // Sets up the client: server as for CSmtpLink::SetSmtpServer, the sender
    // mailbox, user and password null when authentication is off. 1 (at once
    // when already initialised); 0 for a null server (error block naming
    // lpSmtpAddr) or an empty one ("smtp address do not empty!").
    int Init(const char* lpSmtpAddr, const char* mailbox, const char* user, const char* password);

    // Sends one message. Nonzero: the server accepted it. 0: not
    // initialised ("CSmtpLink instence do not init!"), empty address or
    // subject ("GetMialBox and email Topic do not empty!"), an address
    // holding a line break or another control character (refused), or the
    // server is down, refuses, or does not answer within WARNING
    // "sendtimeout" seconds. The client stays initialised after a failure.
    int SendMsg(const char* to, const char* subject, const char* body);
    // Why the last SendMsg failed, in words ("" after a success).
    const std::string& LastFailure() const { return m_lastFailure; }

    // What ends a send under way from another thread: once it is aborted,
    // the send gives 0 at once and so does every later one.
    void SetAbort(std::shared_ptr<CSendAbort> abort);

private:
    int m_bInit = 0;
    std::string m_lastFailure;
    CSmtpLink* m_pSmtp = nullptr;
    std::shared_ptr<CSendAbort> m_pAbort;
};
