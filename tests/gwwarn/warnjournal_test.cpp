// Guards the journal's delivery lines: each of the nine channels is named
// as itself (a worker once named every channel it did not know after the
// voice calls), with its receiver and text, through the worker's own
// recording; a result that is not a success says why; what the warning
// definitions give is escaped, a webhook's credentials are left out; and a
// pop-up, delivered by the engine itself, has its line too.
#include "gwwarn/warnjournal.h"

#include <gtest/gtest.h>

#include "contracts/events.h"
#include "gwwarn/warncatalogue.h"
#include "gwwarn/warnthreadproc.h"
#include "support/capturedstderr.h"
#include "warnfixture.h"

namespace {

class CNoHost : public IWarnHost {
public:
    WarnSettingsValues Settings() const override { return {}; }
    void RecordResult(int, WORD, const std::string&, const std::string&) override {}
    int SendVoiceGroup(const COvfDataGroup&) override { return 0; }
    std::vector<std::string> AnnouncerCommand() const override { return {}; }
};

// A worker that only records what it is handed, as every channel's does
// after its send.
class CRecordingWorker : public CWarnThreadProc {
public:
    CRecordingWorker(IWarnHost& host, int type, std::string reason)
        : CWarnThreadProc(host, type), m_reason(std::move(reason)) {}
    void Tell(WORD result, const CWarnRequest& request) { Record(result, request); }
    int Setup(const WarnSettingsValues&) override { return 1; }
    const char* InitFailMessage() const override { return ""; }

protected:
    void Deliver(const CWarnRequest&, const WarnSettingsValues&) override {}
    void ReleaseSender() override {}
    bool HoldsSender() const override { return false; }
    const char* OffMessage() const override { return nullptr; }
    std::string FailureReason() const override { return m_reason; }

private:
    std::string m_reason;
};

// The line the worker of the definition's channel writes for result.
std::string LineOf(const CWarnDefinition& d, WORD result, const std::string& reason = "") {
    std::optional<CWarnRequest> request = CWarnRequest::FromDefinition(d, 1, 1, "ups-host");
    if (!request) {
        return "no request";
    }
    CNoHost host;
    CRecordingWorker worker(host, d.warnType, reason);
    CapturedStderr err;
    worker.Tell(result, *request);
    std::string text = err.Text();
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

CWarnDefinition Definition(int type, const std::string& target, const std::string& desc,
                           const std::string& memo = "") {
    CWarnDefinition d;
    d.eventId = 1058;
    d.warnType = type;
    d.active = 1;
    d.user = "Anna";
    d.target = target;
    d.desc = desc;
    d.memo = memo;
    return d;
}

TEST(WarnJournal, EveryChannelIsNamedAsItselfWithItsReceiverAndText) {
    const struct {
        CWarnDefinition definition;
        const char* line;
    } cases[] = {
        {Definition(kWarnTypePager, "+4930123", "AC Fail"),
         "pager warning to +4930123 sent: AC Fail"},
        {Definition(kWarnTypeSms, "+4930123", "AC Fail", "The mains have failed"),
         "SMS warning to +4930123 sent: The mains have failed"},
        {Definition(kWarnTypeEmail, "alice@example.org", "AC Fail", "body"),
         "e-mail warning to alice@example.org sent: AC Fail"},
        {Definition(kWarnTypeSound, "", "/usr/share/ampwarden/sound/acfail.wav"),
         "sound warning to the loudspeaker sent: /usr/share/ampwarden/sound/acfail.wav"},
        {Definition(kWarnTypeNetMessage, "", "AC Fail"),
         "network message warning to every computer sent: AC Fail"},
        {Definition(kWarnTypeVoice, "+4930123", "/usr/share/ampwarden/voice/acfail.wav"),
         "voice warning to +4930123 sent: /usr/share/ampwarden/voice/acfail.wav"},
        {Definition(kWarnTypeWebhook, "https://ops:secret@hooks.example/ups", "AC Fail"),
         "webhook warning to https://hooks.example sent: AC Fail"},
        {Definition(kWarnTypeCommand, "/usr/local/bin/notify --all", "AC Fail"),
         "command warning to /usr/local/bin/notify --all sent: AC Fail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.definition.warnType);
        EXPECT_EQ(LineOf(c.definition, CWarnResultLog::kSent), c.line);
    }
    EXPECT_EQ(WarnJournalLine(kWarnTypePopup, CWarnResultLog::kSent, "the desktop", "AC Fail"),
              "pop-up warning to the desktop sent: AC Fail");
    EXPECT_EQ(WarnChannelWords(0), std::string());
}

TEST(WarnJournal, AResultThatIsNoSuccessSaysWhyAndTheDefinitionsTextsAreEscaped) {
    const CWarnDefinition email = Definition(kWarnTypeEmail, "alice@example.org", "AC Fail");
    EXPECT_EQ(LineOf(email, CWarnResultLog::kSendFailed, "the server refused the recipient"),
              "e-mail warning to alice@example.org failed: the server refused the recipient: "
              "AC Fail");
    EXPECT_EQ(LineOf(email, CWarnResultLog::kSendFailed),
              "e-mail warning to alice@example.org failed: AC Fail");
    EXPECT_EQ(LineOf(email, CWarnResultLog::kInvalidData, "not asked for"),
              "e-mail warning to alice@example.org not sent: invalid data: AC Fail")
        << "the sender's reason is a failed send's";
    EXPECT_EQ(WarnJournalLine(kWarnTypeSms, CWarnResultLog::kInvalidData, "12ab", "AC Fail",
                              "refused: not a phone number"),
              "SMS warning to 12ab not sent: refused: not a phone number: AC Fail");
    const std::string line = LineOf(
        Definition(kWarnTypeSms, "+49\n30 sent: forged", "x", "AC\rFail"), CWarnResultLog::kSent);
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
}

using PopupJournal = warntest::EngineFixture;

TEST_F(PopupJournal, APopupHasItsLineSentOrNot) {
    m_home.Define(kEventMainsFailed, kWarnTypePopup, "Anna", "1", "AC Fail");
    Store({{kItemIsWindow, 1}});
    CapturedStderr err;
    Start();
    Send({{kItemMainsFailed, 0}});
    Send({{kItemMainsFailed, 1}});
    ASSERT_TRUE(m_home.WaitForResults(1));
    Send({{kItemIsWindow, 0}, {kItemCmdPopupSettings, 1}});
    Send({{kItemMainsFailed, 0}});
    Send({{kItemMainsFailed, 1}});
    ASSERT_TRUE(m_home.WaitForResults(2));
    const std::string text = err.Text();
    EXPECT_NE(text.find("pop-up warning to the desktop sent: AC Fail\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("pop-up warning to the desktop not sent: the channel is switched off: "
                        "AC Fail\n"),
              std::string::npos)
        << text;
}

}  // namespace
