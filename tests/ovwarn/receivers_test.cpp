// Guards the webhook and command senders against real peers: a web server
// on loopback that records what it got (the plain JSON body and the ntfy
// publish, a server that refuses or is down counting as failed), and real
// programs run without a shell, never as root, with the event's facts in
// their environment, ended when they outrun the time-out or the channel
// stops. The contact's format survives its round trip through the table.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include <functional>

#include "ovwarn/ovcommandmsg.h"
#include "ovwarn/ovwebhookmsg.h"
#include "ovwarn/peers.h"
#include "ovwarn/sendabort.h"
#include "ovwarn/webhooktarget.h"
#include "support/eventually.h"

namespace {

using Clock = std::chrono::steady_clock;

using awtest::Eventually;

WarnFacts MainsFailure() {
    WarnFacts facts;
    facts.eventId = 1058;
    facts.eventName = "AC Fail";
    facts.message = "The \"mains\" failed\nin room 2";
    facts.level = 2;
    facts.host = "web1";
    facts.ups = "rack";
    facts.time = 1700000000;
    facts.readings = {{"input_voltage", "0.0"}, {"battery_charge", "97.0"}};
    facts.countdownEvent = 1058;
    facts.countdownLeft = 110;
    return facts;
}

// One value of a JSON document as Python's own parser reads it (so that the
// body is checked as JSON, not as text).
std::string JsonValue(const std::string& json, const std::string& path) {
    TempDir dir("json");
    WriteText(dir.file("doc.json"), json);
    std::string keys = path;
    for (char& c : keys) {
        c = c == '\'' ? '"' : c;
    }
    const std::string command =
        "/usr/bin/python3 -c 'import json,sys; v=json.load(open(sys.argv[1]))" + keys +
        "; print(json.dumps(v) if not isinstance(v, str) else v)' " + dir.file("doc.json") + " > " +
        dir.file("out") + " 2>&1";
    if (std::system(command.c_str()) != 0) {
        return "<not JSON: " + ReadText(dir.file("out")) + ">";
    }
    std::string out = ReadText(dir.file("out"));
    if (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

// Whether a process runs (a zombie waiting for its reaper does not).
bool Runs(int pid) {
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST(WebhookContact, FormatAndUrlReadBackAsWritten) {
    const struct {
        std::string url;
        WebhookFormat format;
        std::string stored;
    } cases[] = {
        {"https://hooks.example/a", WebhookFormat::kJson, "https://hooks.example/a"},
        {"https://ntfy.example/ups", WebhookFormat::kNtfy, "https://ntfy.example/ups,ntfy"},
        {"http://h/x?a=1,2", WebhookFormat::kJson, "http://h/x?a=1,2"},
        {"http://h/x,ntfy", WebhookFormat::kJson, "http://h/x,ntfy,json"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WebhookContact({c.url, c.format}), c.stored);
        const WebhookTarget back = ParseWebhookContact(c.stored);
        EXPECT_EQ(back.url, c.url);
        EXPECT_EQ(back.format, c.format) << c.stored;
    }
    EXPECT_TRUE(IsWebhookUrl("https://user:pw@hooks.example:8443/p"));
    for (const char* bad :
         {"ftp://h/x", "https://", "https:///x", "http://h/a b", "hooks.example", "http://h/\n"}) {
        EXPECT_FALSE(IsWebhookUrl(bad)) << bad;
    }
    EXPECT_EQ(NtfyEndpoint("https://ntfy.example/base/alerts")->second, "alerts");
    EXPECT_EQ(NtfyEndpoint("https://ntfy.example/base/alerts")->first,
              "https://ntfy.example/base/");
    EXPECT_FALSE(NtfyEndpoint("https://ntfy.example/"));
}

class WebhookPost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.ok() && web_.ok());
        WriteText(home_.file("ampwarden.ini"), "[WARNING]\nsendtimeout=3\n");
    }
    ProgramHome home_{"webhook"};
    TempDir web_{"web"};
};

TEST_F(WebhookPost, PostsTheFactsAsJson) {
    PythonPeer server("http_server.py", {web_.path()});
    ASSERT_GT(server.port(), 0);
    COvWebhookMsg hook;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/hook";
    ASSERT_EQ(hook.SendMsg(url, MainsFailure()), 1) << hook.LastError();
    const auto got = ReadRecord(web_.path(), 1);
    EXPECT_EQ(Field(got, "path"), "/hook");
    EXPECT_EQ(Field(got, "content_type"), "application/json");
    const std::string body = Field(got, "body");
    EXPECT_EQ(JsonValue(body, "['event']"), "1058");
    EXPECT_EQ(JsonValue(body, "['name']"), "AC Fail");
    EXPECT_EQ(JsonValue(body, "['message']"), "The \"mains\" failed\nin room 2");
    EXPECT_EQ(JsonValue(body, "['level']"), "severe");
    EXPECT_EQ(JsonValue(body, "['state']"), "begin");
    EXPECT_EQ(JsonValue(body, "['notify_type']"), "ONBATT");
    EXPECT_EQ(JsonValue(body, "['host']"), "web1");
    EXPECT_EQ(JsonValue(body, "['ups']"), "rack");
    EXPECT_EQ(JsonValue(body, "['timestamp']"), "1700000000");
    EXPECT_EQ(JsonValue(body, "['repeats']"), "1");
    EXPECT_EQ(JsonValue(body, "['readings']['battery_charge']"), "97.0");
    EXPECT_EQ(JsonValue(body, "['countdown']"),
              R"({"running": true, "event": 1058, "seconds_left": 110})");
}

TEST_F(WebhookPost, PublishesToAnNtfyTopicWithTitlePriorityAndTags) {
    PythonPeer server("http_server.py", {web_.path()});
    ASSERT_GT(server.port(), 0);
    COvWebhookMsg hook;
    const std::string contact =
        "http://127.0.0.1:" + std::to_string(server.port()) + "/ntfy/ups-alerts,ntfy";
    WarnFacts cleared = MainsFailure();
    cleared.eventId = 1074;
    cleared.eventName = "AC Normal";
    cleared.countdownEvent = -1;
    WarnFacts repeated = MainsFailure();
    repeated.repeats = 4;
    ASSERT_EQ(hook.SendMsg(contact, repeated), 1) << hook.LastError();
    ASSERT_EQ(hook.SendMsg(contact, cleared), 1) << hook.LastError();
    const auto failed = ReadRecord(web_.path(), 1);
    EXPECT_EQ(Field(failed, "path"), "/ntfy/");
    const std::string body = Field(failed, "body");
    EXPECT_EQ(JsonValue(body, "['topic']"), "ups-alerts");
    EXPECT_EQ(JsonValue(body, "['title']"), "rack@web1: AC Fail");
    EXPECT_EQ(JsonValue(body, "['priority']"), "5");
    EXPECT_EQ(JsonValue(body, "['tags']"), R"(["rotating_light", "ampwarden", "ONBATT"])");
    EXPECT_NE(
        JsonValue(body, "['message']").find("(shutdown in 110 s) (4 times since the last warning)"),
        std::string::npos)
        << body;
    const std::string back = Field(ReadRecord(web_.path(), 2), "body");
    EXPECT_EQ(JsonValue(back, "['message']").find("times since"), std::string::npos);
    EXPECT_EQ(JsonValue(back, "['priority']"), "3");
    EXPECT_EQ(JsonValue(back, "['tags'][2]"), "ONLINE");
}

TEST_F(WebhookPost, AServerThatRefusesOrIsDownIsAFailure) {
    PythonPeer refusing("http_server.py", {web_.path(), "--status", "500"});
    ASSERT_GT(refusing.port(), 0);
    COvWebhookMsg hook;
    EXPECT_EQ(
        hook.SendMsg("http://127.0.0.1:" + std::to_string(refusing.port()) + "/h", MainsFailure()),
        0);
    EXPECT_NE(hook.LastError().find("answered 500"), std::string::npos) << hook.LastError();
    EXPECT_EQ(hook.SendMsg("http://127.0.0.1:" + std::to_string(DownPort()) + "/h", MainsFailure()),
              0);
    EXPECT_EQ(hook.SendMsg("ftp://127.0.0.1/h", MainsFailure()), 0);
}

class CommandRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.ok() && out_.ok());
        // The program may run as an account without rights: it must be able
        // to write its report here.
        chmod(out_.path().c_str(), 0777);
        WriteText(home_.file("ampwarden.ini"), "[WARNING]\ncommandtimeout=5\n");
    }
    std::string Script(const std::string& body) const {
        const std::string path = out_.file("receiver.sh");
        WriteText(path, "#!/bin/sh\n" + body);
        chmod(path.c_str(), 0755);
        return path;
    }
    ProgramHome home_{"command"};
    TempDir out_{"cmdout"};
};

TEST_F(CommandRun, GetsTheFactsInItsEnvironmentAndNeverRunsAsRoot) {
    setenv("AW_TEST_SECRET", "kept-in-the-service", 1);
    const std::string report = out_.file("env");
    COvCommandMsg command;
    WarnFacts facts = MainsFailure();
    facts.repeats = 3;
    // The quotes keep the blank inside one word; no shell reads the line.
    const std::string line = "'" +
                             Script("env > \"$1\"; id -u >> \"$1\"; echo \"arg=$2\" >> \"$1\"\n") +
                             "' '" + report + "'";
    ASSERT_EQ(command.SendMsg(line, facts), 1) << command.LastError();
    unsetenv("AW_TEST_SECRET");
    const std::string env = ReadText(report);
    for (const char* expected :
         {"NOTIFYTYPE=ONBATT\n", "UPSNAME=rack@web1\n", "AMPWARDEN_EVENT=1058\n",
          "AMPWARDEN_EVENT_NAME=AC Fail\n", "AMPWARDEN_LEVEL=severe\n", "AMPWARDEN_STATE=begin\n",
          "AMPWARDEN_INPUT_VOLTAGE=0.0\n", "AMPWARDEN_BATTERY_CHARGE=97.0\n",
          "AMPWARDEN_COUNTDOWN_LEFT=110\n", "AMPWARDEN_REPEATS=3\n",
          "AMPWARDEN_MESSAGE=The \"mains\" failed in room 2\n",
          "arg=The \"mains\" failed\nin room 2\n"}) {
        EXPECT_NE(env.find(expected), std::string::npos) << expected << " in\n" << env;
    }
    if (geteuid() == 0) {
        EXPECT_EQ(env.find("AW_TEST_SECRET"), std::string::npos) << "the service's environment";
        const std::string uid = env.substr(env.rfind("\n", env.rfind("arg=") - 2) + 1);
        EXPECT_NE(std::atoi(uid.c_str()), 0) << "ran as root";
    }
}

TEST_F(CommandRun, AFailureARunawayAndAStopAreFailuresAndLeaveNothingRunning) {
    COvCommandMsg command;
    EXPECT_EQ(command.SendMsg(Script("exit 3\n"), MainsFailure()), 0);
    EXPECT_NE(command.LastError().find("status 3"), std::string::npos) << command.LastError();
    EXPECT_EQ(command.SendMsg("/nonexistent/program", MainsFailure()), 0);
    EXPECT_EQ(command.SendMsg("'unclosed", MainsFailure()), 0);

    // A program that outruns the time-out goes with the child it started.
    const std::string pids = out_.file("pids");
    const std::string runaway = Script("sleep 60 & echo $! > \"$1\"; wait\n");
    command.SetTimeoutMs(300);
    const auto start = Clock::now();
    EXPECT_EQ(command.SendMsg("'" + runaway + "' '" + pids + "'", MainsFailure()), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_NE(command.LastError().find("ran longer"), std::string::npos) << command.LastError();
    const int child = std::atoi(ReadText(pids).c_str());
    ASSERT_GT(child, 0);
    EXPECT_TRUE(Eventually([&] { return !Runs(child); })) << "the program's child still runs";

    // A stop of the channel ends it at once.
    command.SetTimeoutMs(0);
    auto abort = std::make_shared<CSendAbort>();
    command.SetAbort(abort);
    std::thread stopper([abort] {
        // Deliberate: the stop comes while the program runs (or before: the same).
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        abort->Abort();
    });
    const auto stopStart = Clock::now();
    EXPECT_EQ(command.SendMsg("'" + runaway + "' '" + pids + "'", MainsFailure()), 0);
    stopper.join();
    EXPECT_LT(Clock::now() - stopStart, std::chrono::seconds(3));
    EXPECT_NE(command.LastError().find("channel stopped"), std::string::npos);
}

}  // namespace
