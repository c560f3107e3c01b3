// The commands of ampwardenctl.
#include "ctlmain.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <optional>

#include "awservice/configcheck.h"
#include "contracts/items.h"
#include "countdown/countdownstart.h"
#include "ctlchannels.h"
#include "ctlevents.h"
#include "ctlexit.h"
#include "ctlhistory.h"
#include "ctljson.h"
#include "ctllink.h"
#include "ctloptions.h"
#include "ctlreceivers.h"
#include "ctlstatus.h"
#include "ctltable.h"
#include "ctltestsend.h"
#include "ctlupscommand.h"
#include "gwconfig/historyseries.h"
#include "gwconfig/warnchannels.h"
#include "gwconfig/warndeftable.h"
#include "ovapi/settingstable.h"
#include "ovdb/dbsettings.h"
#include "ovdb/ovdb.h"

namespace {

constexpr const char* kProgram = "ampwardenctl";
constexpr int kPollMs = 1000;
// How long the service may take to answer a refusal or a UPS command.
constexpr int kAnswerMs = 10000;
constexpr std::time_t kDaySeconds = 86400;

std::atomic<bool> g_stop{false};

void OnStopSignal(int) {
    g_stop = true;
}

// What one run has to hand: the command line, the output, and the link
// and database made when a command needs them.
struct Run {
    CtlOptions options;
    std::FILE* out;
    std::FILE* err;
    CCtlLink link;
    bool joined = false;
    COvDB db;
    bool connected = false;

    // A refused command line is followed by the usage, as every program of
    // the system does.
    int Say(int status, const std::string& text) const {
        std::fprintf(status == kCtlOk ? out : err, "%s%s\n",
                     status == kCtlOk ? "" : "ampwardenctl: ", text.c_str());
        if (status == kCtlUsage) {
            std::fputs(CtlHelp().c_str(), err);
        }
        return status;
    }
    void Print(const std::string& text) const {
        std::fputs(text.c_str(), out);
        std::fflush(out);
    }
    ListFormat Format() const {
        return options.json  ? ListFormat::kJson
               : options.csv ? ListFormat::kCsv
                             : ListFormat::kTable;
    }
    // Joins the channel; the failure's status, or kCtlOk.
    int Join() {
        std::string message;
        if (!joined && !link.Join(&message)) {
            return Say(CCtlLink::AccessProblem().empty() ? kCtlFailed : kCtlDenied, message);
        }
        joined = true;
        return kCtlOk;
    }
    int NeedService() {
        if (!CCtlLink::ServiceRuns()) {
            return Say(kCtlNoService,
                       "the monitoring service is not running (start it with: systemctl start "
                       "AwService)");
        }
        return Join();
    }
    int Database() {
        if (!connected && ConnectConfigured(db) == 0) {
            return Say(kCtlFailed, "the event database cannot be opened (the journal says why)");
        }
        connected = true;
        return kCtlOk;
    }
};

// The options a command takes beside --help; any other is a usage error.
struct CommandRule {
    const char* word;
    bool json, csv, follow, range, level, code;
    std::size_t leastWords, mostWords;  // the command's own words included
};

constexpr CommandRule kRules[] = {
    {"status", true, false, false, false, false, false, 1, 1},
    {"events", true, true, true, true, true, false, 1, 1},
    {"history", true, true, false, true, false, false, 1, 1},
    {"receivers", true, false, false, false, false, true, 1, 5},
    {"test", true, false, false, false, false, false, 2, 3},
    {"command", true, false, false, false, false, false, 1, 2},
    {"refuse", false, false, false, false, false, false, 1, 1},
    {"check", false, false, false, false, false, false, 1, 1},
};

int CheckRule(const Run& r, const CommandRule& rule) {
    const CtlOptions& o = r.options;
    const std::string word = rule.word;
    auto refuse = [&](const char* option) {
        return r.Say(kCtlUsage, "\"" + word + "\" takes no " + option);
    };
    if (o.json && !rule.json) {
        return refuse("--json");
    }
    if (o.csv && !rule.csv) {
        return refuse("--csv");
    }
    if (o.json && o.csv) {
        return r.Say(kCtlUsage, "--json and --csv exclude each other");
    }
    if (o.follow && !rule.follow) {
        return refuse("--follow");
    }
    if ((o.from || o.to) && !rule.range) {
        return refuse("--from or --to");
    }
    if (o.level && !rule.level) {
        return refuse("--level");
    }
    if (o.code && !rule.code) {
        return refuse("--code");
    }
    if (o.words.size() < rule.leastWords || o.words.size() > rule.mostWords) {
        return r.Say(kCtlUsage, "wrong number of words for \"" + word + "\"");
    }
    return kCtlOk;
}

// The days of --from and --to; from defaults to spanDays before to, to to
// today.
int Range(const Run& r, std::time_t spanSeconds, EventDay* from, EventDay* to) {
    const std::time_t now = std::time(nullptr);
    *to = EventDay::Local(now);
    *from = EventDay::Local(now - spanSeconds);
    if (r.options.to && !ParseDay(*r.options.to, to)) {
        return r.Say(kCtlUsage, "--to takes a day as YYYY-MM-DD, not \"" + *r.options.to + "\"");
    }
    if (r.options.from && !ParseDay(*r.options.from, from)) {
        return r.Say(kCtlUsage,
                     "--from takes a day as YYYY-MM-DD, not \"" + *r.options.from + "\"");
    }
    if (*to < *from) {
        return r.Say(kCtlUsage, "the first day (--from) lies after the last (--to)");
    }
    return kCtlOk;
}

std::map<UINT, std::string> EventNames(Run& r) {
    if (r.Database() != kCtlOk) {
        return {};
    }
    return CHistorySeries::EventNames(r.db);
}

// A beat comes once a second; this leaves a loaded machine its slack.
constexpr int kBeatWaitMs = 2500;

int Status(Run& r) {
    if (int s = r.NeedService(); s != kCtlOk) {
        return s;
    }
    StatusFacts facts;
    facts.stored = r.link.Snapshot();
    // The service beats once a second while it watches the UPS, unless its
    // module has just told a reading, which is as much a sign of life; a
    // held marker with neither is a service that hangs or does not monitor,
    // whose stored values may be long gone by.
    const int beat = facts.stored.Int(kItemServiceBeat, -1);
    // The module counts its readings, changed or not, and tells the count at
    // least once a scan (once a second when it polls continuously): one that
    // comes within that and a second more tells that the UPS answers now.
    const bool readingWanted =
        facts.stored.Int(kItemDisconnected, 1) == 0 && facts.stored.Has(kItemReadings);
    const int count = facts.stored.Int(kItemReadings);
    if (readingWanted) {
        facts.watchedSeconds = std::max(1, facts.stored.IntOrDefault(kItemScanTime)) + 1;
    }
    bool beaten = false;
    std::optional<std::chrono::steady_clock::time_point> readAt;
    r.link.WaitFor(
        [&](const CSettingsSnapshot& s) {
            const bool read = s.Int(kItemReadings) != count;
            beaten = beaten || read || s.Int(kItemServiceBeat, -1) != beat;
            if (readingWanted && !readAt && read) {
                readAt = std::chrono::steady_clock::now();
            }
            return beaten && (!readingWanted || readAt);
        },
        std::max(kBeatWaitMs, facts.watchedSeconds * 1000));
    if (!beaten) {
        return r.Say(kCtlFailed,
                     "AwService holds its running marker but does not answer: no heartbeat or "
                     "reading on the channel for " +
                         std::to_string(kBeatWaitMs) +
                         " ms (it hangs, or it does not monitor the UPS: see "
                         "\"systemctl status AwService\")");
    }
    facts.stored = r.link.Snapshot();
    if (readAt) {
        facts.lastReadingAgo =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - *readAt).count();
    }
    facts.now = std::time(nullptr);
    facts.nowTimeOfDay = LocalTimeOfDaySeconds();
    COvDB db;
    if (ConnectConfigured(db) != 0) {
        facts.eventNames = CHistorySeries::EventNames(db);
    }
    r.Print(r.options.json ? StatusJson(facts) : StatusText(facts));
    return kCtlOk;
}

int Events(Run& r) {
    CEventLogModel model(nullptr);
    if (int s = Range(r, CEventLogModel::kDefaultSpan, &model.from, &model.to); s != kCtlOk) {
        return s;
    }
    if (r.options.level && !ParseEventLevel(*r.options.level, &model.level)) {
        return r.Say(kCtlUsage, "--level takes general, warning, severe or all, not \"" +
                                    *r.options.level + "\"");
    }
    if (r.options.follow) {
        if (int s = r.Join(); s != kCtlOk) {
            return s;
        }
    }
    if (int s = r.Database(); s != kCtlOk) {
        return s;
    }
    CEventLogModel listed(&r.db);
    listed.from = model.from;
    listed.to = model.to;
    listed.level = model.level;
    std::string message;
    if (!listed.Query(&message)) {
        return r.Say(kCtlFailed, message);
    }
    while (listed.HasMore() && listed.FetchMore()) {
    }
    r.Print(EventsListing(listed.Rows(), r.Format()));
    if (!r.options.follow) {
        return kCtlOk;
    }
    int last = 0;
    bool failed = false;
    if (!listed.HighestId(&last, &failed) && failed) {
        return r.Say(kCtlFailed, "the event database cannot be read");
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // The warning engine announces each event it recorded; the poll finds
    // those another program wrote.
    while (!g_stop) {
        r.link.WaitGroup(kPollMs);
        std::vector<EventLogRow> rows;
        bool more = true;
        while (more && !g_stop && listed.Newer(last, &rows, &more) && !rows.empty()) {
            for (const EventLogRow& row : rows) {
                r.Print(FollowedEvent(row, r.Format()));
            }
            last = rows.back().id;
        }
    }
    return kCtlOk;
}

int History(Run& r) {
    EventDay from;
    EventDay to;
    if (int s = Range(r, kDaySeconds, &from, &to); s != kCtlOk) {
        return s;
    }
    if (int s = r.Database(); s != kCtlOk) {
        return s;
    }
    if (!ReadHistory(r.db, from, to, r.options.json ? ListFormat::kJson : ListFormat::kCsv,
                     [&](const std::string& line) { r.Print(line); })) {
        return r.Say(kCtlFailed, "the history cannot be read from the event database");
    }
    return kCtlOk;
}

void TellReload(Run& r) {
    // The warning engine reads the receivers again on 258; without the
    // service it reads them when it starts.
    if (CCtlLink::ServiceRuns() && r.Join() == kCtlOk) {
        COvfDataGroup reload;
        reload.Add(1, kItemSoundReload);
        if (!r.link.Send(reload)) {
            r.Say(kCtlFailed,
                  "the service could not be told: it warns the new receivers once it "
                  "restarts");
        }
    }
}

int ConfiguredUpsType() {
    const std::string file = SettingsFilePath();
    return file.empty() ? 0 : ReadSetting(*FindSetting(SettingKey::kUpsType), file).number;
}

int Receivers(Run& r) {
    const std::vector<std::string>& w = r.options.words;
    const std::string verb = w.size() > 1 ? w[1] : "list";
    if (r.options.code && verb != "add") {
        return r.Say(kCtlUsage, "--code is for \"receivers add pager\"");
    }
    if (int s = r.Database(); s != kCtlOk) {
        return s;
    }
    CWarnDefTable table(r.db);
    std::vector<ReceiverListRow> rows;
    int highest = 0;
    if (verb == "list" && w.size() <= 2) {
        if (!table.ListReceivers(&rows, &highest)) {
            return r.Say(kCtlFailed, "the receivers cannot be read from the event database");
        }
        r.Print(ReceiversListing(rows, r.Format()));
        return kCtlOk;
    }
    if (r.options.json) {
        return r.Say(kCtlUsage, "--json is for \"receivers list\"");
    }
    if (verb == "add" && w.size() == 5) {
        if (r.options.code && ChannelOfWord(w[2]) != kChannelPager) {
            return r.Say(kCtlUsage, "an information code (--code) is for a pager receiver");
        }
        CSettingsSnapshot snapshot;
        if (CCtlLink::ServiceRuns() && r.Join() == kCtlOk) {
            snapshot = r.link.Snapshot();
        }
        int userId = 0;
        std::string message;
        if (!AddReceiver(r.db, w[2], w[3], w[4], r.options.code.value_or(""), ConfiguredUpsType(),
                         snapshot, &userId, &message)) {
            return r.Say(ChannelOfWord(w[2]) == 0 ? kCtlUsage : kCtlFailed, message);
        }
        TellReload(r);
        r.Print("added receiver " + std::to_string(userId) + ": " + w[3] + " (" + w[2] + " " +
                w[4] + ")\n");
        return kCtlOk;
    }
    if (verb == "remove" && w.size() == 3) {
        if (!table.ListReceivers(&rows, &highest)) {
            return r.Say(kCtlFailed, "the receivers cannot be read from the event database");
        }
        const std::vector<ReceiverListRow> found = FindReceivers(rows, w[2]);
        if (found.empty()) {
            return r.Say(kCtlFailed, "no receiver has the number or name \"" + w[2] + "\"");
        }
        if (found.size() > 1) {
            return r.Say(kCtlFailed, "several receivers are called \"" + w[2] +
                                         "\": name the one to remove by its number");
        }
        if (!table.Delete(found.front().userId)) {
            return r.Say(kCtlFailed, "The event database did not take the change");
        }
        TellReload(r);
        r.Print("removed receiver " + std::to_string(found.front().userId) + ": " +
                found.front().user + "\n");
        return kCtlOk;
    }
    return r.Say(kCtlUsage, "receivers takes list, add CHANNEL NAME CONTACT, or remove ID|NAME");
}

int Test(Run& r) {
    const std::vector<std::string>& w = r.options.words;
    const int channel = ChannelOfWord(w[1]);
    if (channel == 0) {
        return r.Say(kCtlUsage, "no channel is called \"" + w[1] +
                                    "\": email, sms, netmsg, sound, webhook, command");
    }
    if (int s = r.NeedService(); s != kCtlOk) {
        return s;
    }
    const CSettingsSnapshot snapshot = r.link.Snapshot();
    std::vector<ReceiverListRow> receivers;
    if (channel == kChannelEmail || channel == kChannelSms || channel == kChannelWebhook ||
        channel == kChannelCommand) {
        if (int s = r.Database(); s != kCtlOk) {
            return s;
        }
        int highest = 0;
        if (!CWarnDefTable(r.db).ListReceivers(&receivers, &highest)) {
            return r.Say(kCtlFailed, "the receivers cannot be read from the event database");
        }
    }
    std::optional<std::string> receiver;
    if (w.size() > 2) {
        receiver = w[2];
    }
    std::vector<TestSendTarget> targets;
    std::string message;
    if (!TestSendTargets(channel, receiver, snapshot, receivers, &targets, &message)) {
        return r.Say(kCtlFailed, message);
    }
    int status = kCtlOk;
    for (const TestSendTarget& target : targets) {
        const TestSendOutcome outcome = TestSend(channel, target, snapshot);
        if (r.options.json) {
            CJsonObject json;
            json.Text("channel", WordOfChannel(channel))
                .Text("to", target.who)
                .Number("result", static_cast<int>(outcome.result))
                .Text("result_text", SendTestResultText(outcome.result));
            if (!outcome.why.empty()) {
                json.Text("reason", outcome.why);
            }
            r.Print(json.Str() + "\n");
        } else {
            r.Print(TestSendLine(channel, outcome) + "\n");
        }
        if (outcome.result != SendTestResult::kSent) {
            status = kCtlFailed;
        }
    }
    return status;
}

int Command(Run& r) {
    const std::vector<std::string>& w = r.options.words;
    if (w.size() == 1) {
        std::vector<TableRow> rows;
        std::string json;
        for (const CtlUpsCommand& c : OfferedUpsCommands()) {
            rows.push_back({c.name, c.description});
            json +=
                CJsonObject().Text("name", c.name).Text("description", c.description).Str() + "\n";
        }
        r.Print(r.options.json ? json : TextTable({"Command", "What it does"}, rows));
        return kCtlOk;
    }
    COvfDataGroup group;
    if (!UpsCommandGroup(w[1], &group)) {
        return r.Say(kCtlUsage, "the UPS offers no command \"" + w[1] +
                                    "\" (list them with: " + kProgram + " command)");
    }
    if (r.options.json) {
        return r.Say(kCtlUsage, "--json is for the list of commands");
    }
    if (!MayRunUpsCommands(geteuid() == 0, SettingsFilePath())) {
        return r.Say(kCtlDenied,
                     "UPS commands are for root, unless the settings allow instant commands "
                     "([NETWORK] instcmd=1 in ampwarden.ini)");
    }
    if (int s = r.NeedService(); s != kCtlOk) {
        return s;
    }
    const CSettingsSnapshot snapshot = r.link.Snapshot();
    if (snapshot.Int(kItemDisconnected, 1) != 0) {
        return r.Say(kCtlFailed, "the UPS is not connected: no command can reach it");
    }
    if (!r.link.Send(group)) {
        return r.Say(kCtlFailed, "the command could not be given to the service's channel");
    }
    r.Print(w[1] + ": given to the UPS\n");
    return kCtlOk;
}

int Refuse(Run& r) {
    if (int s = r.NeedService(); s != kCtlOk) {
        return s;
    }
    StatusFacts facts;
    facts.stored = r.link.Snapshot();
    facts.now = std::time(nullptr);
    facts.nowTimeOfDay = LocalTimeOfDaySeconds();
    facts.eventNames = EventNames(r);
    // As the agent's button: only a countdown that runs can be refused.
    const std::optional<StatusCrisis> crisis = CurrentCrisis(facts);
    if (!crisis || !crisis->secondsLeft) {
        return r.Say(kCtlFailed, crisis ? "the countdown has run out: the shutdown runs"
                                        : "no countdown runs: there is nothing to refuse");
    }
    COvfDataGroup refusal;
    refusal.Add(1, kItemShutdownRefused);
    if (!r.link.Send(refusal)) {
        return r.Say(kCtlFailed, "the refusal could not be sent: the countdown goes on");
    }
    const bool ended = r.link.WaitFor(
        [](const CSettingsSnapshot& s) { return s.Int(kItemCountdownOwner, -1) < 0; }, kAnswerMs);
    if (!ended) {
        return r.Say(kCtlFailed, "the service did not end the countdown of " + crisis->name);
    }
    r.Print("the shutdown for " + crisis->name + " was refused: this computer stays on\n");
    return kCtlOk;
}

// The service's own check of the settings file and the database.
int Check(Run& r) {
    return RunConfigurationCheck(r.out, SettingsFilePath()) == 0 ? kCtlOk : kCtlFailed;
}

}  // namespace

std::string CtlHelp() {
    return std::string("Usage: ") + kProgram +
           " COMMAND [OPTIONS]\n"
           "The monitoring service's state, events, history, receivers and UPS commands, from a\n"
           "shell. For root and the members of the group \"ampwarden\".\n"
           "\n"
           "Commands:\n"
           "  status                      the link, the UPS's state and values, the countdown\n"
           "  events                      the recorded events, newest first\n"
           "  history                     the stored measurements, oldest first (CSV)\n"
           "  receivers [list]            who is warned, through which channel\n"
           "  receivers add CHANNEL NAME CONTACT [--code CODE]\n"
           "                              add a receiver (CHANNEL: " +
           ReceiverChannelWords() +
           ")\n"
           "                              a webhook's CONTACT is its URL, with \",ntfy\" after\n"
           "                              it for an ntfy topic; a command's is its command line\n"
           "  receivers remove ID|NAME    remove a receiver\n"
           "  test CHANNEL [RECEIVER]     send a test warning (CHANNEL: email, sms, netmsg,\n"
           "                              sound, webhook, command) to the receiver named, or\n"
           "                              to all of them\n"
           "  command [NAME]              list the UPS's commands, or give one to the UPS\n"
           "  refuse                      refuse the running shutdown countdown\n"
           "  check                       check the settings file and the database as the\n"
           "                              service reads them\n"
           "\n"
           "Options:\n"
           "  --json                      JSON (one object per line) for status, events,\n"
           "                              history, receivers list, test and command\n"
           "  --csv                       CSV (RFC 4180) for events\n"
           "  --from YYYY-MM-DD           the first day (events: 30 days ago; history: yesterday)\n"
           "  --to YYYY-MM-DD             the last day (default: today)\n"
           "  --level LEVEL               events of one level: general, warning, severe, all\n"
           "  --follow, -f                events: go on printing events as they are recorded\n"
           "  --help, -h                  this text\n"
           "  --version                   the version\n"
           "\n"
           "Exit status: 0 done; 1 the command failed (check: a problem was found); 2 wrong\n"
           "words or options; 3 the service is not running; 4 this account may not do it.\n";
}

int RunCtl(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    Run r{.out = out, .err = err};
    if (std::optional<int> status = ParseCtlOptions(args, CtlHelp(), &r.options, out, err)) {
        return *status;
    }
    const std::vector<std::string>& w = r.options.words;
    if (!w.empty() && w[0] == "help") {
        r.Print(CtlHelp());
        return kCtlOk;
    }
    if (w.empty()) {
        return r.Say(kCtlUsage, "a command is missing");
    }
    static const std::map<std::string, std::function<int(Run&)>> commands = {
        {"status", Status}, {"events", Events},   {"history", History}, {"receivers", Receivers},
        {"test", Test},     {"command", Command}, {"refuse", Refuse},   {"check", Check},
    };
    const auto command = commands.find(w[0]);
    if (command == commands.end()) {
        return r.Say(kCtlUsage, "unknown command \"" + w[0] + "\"");
    }
    for (const CommandRule& rule : kRules) {
        if (w[0] == rule.word) {
            if (int s = CheckRule(r, rule); s != kCtlOk) {
                return s;
            }
        }
    }
    // A stranger learns nothing of the UPS, the events or the receivers.
    if (std::string problem = CCtlLink::AccessProblem(); !problem.empty()) {
        return r.Say(kCtlDenied, problem);
    }
    return command->second(r);
}
