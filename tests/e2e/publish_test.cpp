// Guards the publisher against a real MQTT broker (Debian's mosquitto, on a
// port of the test's own) and a real Prometheus parser: a mains failure from
// the simulated UPS reaches a subscriber as retained state, an event and a
// countdown; Home Assistant's discovery carries the fields its integration
// reads for every sensor; an allowed client's command topic reaches the UPS
// with the battery tests and the beeper and nothing else, and none is heard
// while commands are off; an mqtts:// broker is trusted by its authority
// file and refused, without delay to anything, by another; a broker killed
// and restarted during a countdown delays nothing (the power-off request
// comes when it would) and gets the latest state when it is back; /metrics
// parses with prometheus_client's own parser during a mains failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "contracts/items.h"
#include "e2efixture.h"
#include "mosquittobroker.h"

namespace {

using e2e::CHome;
using e2e::Clock;
using e2e::CProgram;
using e2e::Eventually;

constexpr int kCom = 9;
const std::string kPrefix = "ampwarden/e2e";

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Whether a live subscriber got the message (a live message comes without
// the retained flag, whatever it was published with).
bool Got(const std::string& lines, const std::string& topic, const std::string& payload) {
    return Has(lines, topic + " 0 " + payload);
}

// The output of /usr/bin/python3 running code with the file as its argument.
std::string Python(const std::string& code, const std::string& file) {
    TempDir dir("py");
    WriteText(dir.file("check.py"), code);
    const std::string command =
        "/usr/bin/python3 " + dir.file("check.py") + " " + file + " > " + dir.file("out") + " 2>&1";
    std::system(command.c_str());
    return ReadText(dir.file("out"));
}

class PublishTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_sim.Path().empty()) << "upssim did not start";
        ASSERT_TRUE(m_watcher.Join("Global\\Ampwarden"));
    }
    void TearDown() override {
        if (m_service) {
            m_service->Signal(SIGTERM);
            m_service->Wait(30000);
        }
    }
    // extra: more of [MQTT] (and sections after it); broker: its URL when
    // it is not the fixture's.
    void StartService(const std::string& crisis, const std::string& extra,
                      const std::string& broker = "") {
        m_home.Settings(
            "[PORTS]\nCOM" + std::to_string(kCom) + "=" + m_sim.Path() +
            "\n[CONFIG]\nlink=3\ncomm=" + std::to_string(kCom) + "\n[CRISIS]\n" + crisis +
            "\n[WARNING]\niswindow=0\nissound=0\nscantime=1\n" +
            "[RECORD]\nisaffair=1\n[MQTT]\nbroker=" + (broker.empty() ? m_broker.Url() : broker) +
            "\nprefix=" + kPrefix + "\n" + extra);
        // The publisher's lines from its progress up, beside the service's.
        WriteText(m_home.File("AwService_OvDebug.ini"), "[GwPublish.dll]\nLEVEL=200\n");
        m_service =
            std::make_unique<CProgram>("AwService", std::vector<std::string>{},
                                       std::vector<std::string>{}, m_home.File("service.out"));
        ASSERT_TRUE(m_watcher.WaitFor(kItemDisconnected, 0, 20000))
            << ReadText(m_home.File("service.out"));
    }
    std::string ServiceLog() { return ReadText(m_home.File("service.out")); }

    CHome m_home;
    // The broker's usual log and the subscriptions it takes.
    mqtttest::Broker m_broker{
        "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n"
        "log_type subscribe\n"};
    upssim::Simulator m_sim;
    upssim::Peer m_watcher;
    std::unique_ptr<CProgram> m_service;
};

TEST_F(PublishTest, AMainsFailureReachesSubscribersAsStateAnEventAndACountdown) {
    mqtttest::Subscriber all(m_broker, kPrefix + "/#");
    StartService("isacfaildelay=1\nisacfaildelaytime=5", "");
    ASSERT_TRUE(Eventually([&] { return Got(all.Lines(), kPrefix + "/status", "on line"); }, 20000))
        << all.Lines() << ServiceLog();
    EXPECT_TRUE(Got(all.Lines(), kPrefix + "/availability", "online"));

    m_sim.Send("mains fail");
    ASSERT_TRUE(Eventually([&] { return Has(all.Lines(), "\"seconds_left\":290"); }, 30000))
        << all.Lines();
    const std::string lines = all.Lines();
    EXPECT_TRUE(Got(lines, kPrefix + "/on_battery", "ON")) << lines;
    EXPECT_TRUE(Got(lines, kPrefix + "/ups_status", "OB")) << lines;
    EXPECT_TRUE(Got(lines, kPrefix + "/event", "{\"event\":1058,\"name\":\"AC Fail\"")) << lines;
    EXPECT_TRUE(Got(lines, kPrefix + "/countdown",
                    "{\"state\":\"running\",\"event\":1058,\"name\":\"AC Fail\","
                    "\"seconds_left\":300"))
        << lines;

    // A subscriber that comes now finds the state kept by the broker.
    mqtttest::Subscriber late(m_broker, kPrefix + "/#", true);
    ASSERT_TRUE(Eventually([&] { return Has(late.Lines(), kPrefix + "/countdown 1"); }, 10000));
    EXPECT_TRUE(Has(late.Lines(), kPrefix + "/status 1 on battery")) << late.Lines();
    EXPECT_FALSE(Has(late.Lines(), "/event ")) << "events are not kept";

    m_sim.Send("mains restore");
    ASSERT_TRUE(Eventually([&] { return Has(all.Lines(), "{\"state\":\"cancelled\""); }, 20000))
        << all.Lines();
    EXPECT_TRUE(Got(all.Lines(), kPrefix + "/event", "{\"event\":1074,\"name\":\"AC Normal\""));

    // A clean stop says the host is gone.
    m_service->Signal(SIGTERM);
    m_service->Wait(30000);
    m_service.reset();
    EXPECT_TRUE(
        Eventually([&] { return Got(all.Lines(), kPrefix + "/availability", "offline"); }, 10000));
}

TEST_F(PublishTest, DiscoveryMakesTheUpsOneDeviceWithEverySensorsFields) {
    mqtttest::Subscriber live(m_broker, "homeassistant/#");
    StartService("", "");
    ASSERT_TRUE(Eventually([&] { return Has(live.Lines(), "binary_sensor/"); }, 20000))
        << live.Lines() << ServiceLog();
    // What the broker keeps, as Home Assistant finds it when it starts.
    mqtttest::Subscriber discovery(m_broker, "homeassistant/#", true);
    // The whole batch: ten sensors and the binary one.
    ASSERT_TRUE(Eventually(
        [&] {
            const std::string lines = discovery.Lines();
            return std::count(lines.begin(), lines.end(), '\n') >= 11;
        },
        10000))
        << discovery.Lines();
    TempDir dir("disco");
    WriteText(dir.file("lines"), discovery.Lines());
    const std::string verdict = Python(R"(
import json, sys
expected = {"sensor": {"status", "battery_charge", "battery_runtime", "load", "input_voltage",
                       "output_voltage", "input_frequency", "output_frequency", "temperature",
                       "battery_voltage"},
            "binary_sensor": {"on_battery"}}
units = {"battery_charge": "%", "battery_runtime": "s", "load": "%", "input_voltage": "V",
         "output_voltage": "V", "temperature": "\u00b0C", "input_frequency": "Hz",
         "output_frequency": "Hz", "battery_voltage": "V"}
seen, devices, problems = {}, set(), []
for line in open(sys.argv[1]):
    topic, retained, payload = line.rstrip("\n").split(" ", 2)
    parts = topic.split("/")
    component, obj = parts[1], parts[3]
    c = json.loads(payload)
    seen.setdefault(component, set()).add(obj)
    if retained != "1": problems.append(topic + " not retained")
    for key in ("unique_id", "state_topic", "availability_topic", "device", "name"):
        if key not in c: problems.append(topic + " lacks " + key)
    devices.add(tuple(c["device"]["identifiers"]))
    if not c["state_topic"].startswith("ampwarden/e2e/"): problems.append(topic + " state_topic")
    if c["availability_topic"] != "ampwarden/e2e/availability": problems.append(topic + " avail")
    if obj in units and c.get("unit_of_measurement") != units[obj]: problems.append(topic + " unit")
    if obj != "load" and "device_class" not in c: problems.append(topic + " device_class")
    if obj == "status" and c.get("device_class") != "enum": problems.append(topic + " enum")
for component, objects in expected.items():
    if seen.get(component, set()) != objects:
        problems.append(component + ": " + str(sorted(seen.get(component, set()))))
if len(devices) != 1: problems.append("devices: " + str(devices))
print("\n".join(problems) if problems else "ok")
)",
                                       dir.file("lines"));
    EXPECT_EQ(verdict, "ok\n") << discovery.Lines();
}

TEST_F(PublishTest, ABrokerKilledAndRestartedDuringACountdownDelaysNothing) {
    mqtttest::Subscriber before(m_broker, kPrefix + "/#");
    // A low battery shuts down after 8 s, then the sequence's 2 s pause.
    StartService("islowvolt=1\nislowvolttime=8", "");
    ASSERT_TRUE(
        Eventually([&] { return Got(before.Lines(), kPrefix + "/status", "on line"); }, 20000))
        << ServiceLog();
    const std::size_t mark = m_watcher.Mark();
    m_sim.Send("battery low");
    ASSERT_TRUE(m_watcher.WaitFor(kItemCountdownOwner, 1057, 15000, mark));
    const auto started = Clock::now();
    m_broker.Kill();
    // Down for most of the countdown; the service goes on without it.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    ASSERT_TRUE(m_broker.Start()) << m_broker.Log();
    mqtttest::Subscriber after(m_broker, kPrefix + "/#");
    ASSERT_TRUE(Eventually([&] { return FileExists(m_home.PowerFile()); }, 30000)) << ServiceLog();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_LT(seconds, 8 + 2 + 2.0) << "the power-off request came late";
    EXPECT_GT(seconds, 8.0);
    // The broker is told what it missed: the latest of each topic.
    ASSERT_TRUE(Eventually([&] { return Has(after.Lines(), "\"step\":\"power off\""); }, 20000))
        << after.Lines() << ServiceLog();
    EXPECT_TRUE(Got(after.Lines(), kPrefix + "/status", "low battery")) << after.Lines();
    EXPECT_TRUE(Has(after.Lines(), "\"state\":\"ran out\"")) << after.Lines();
}

// The command topics: an allowed client's battery test reaches the UPS as
// its T command and the beeper toggles; a client off the list, a word that
// turns the UPS off or refuses the countdown, and a command left retained
// on the broker (it would run again at every connection) do nothing.
TEST_F(PublishTest, AnAllowedClientsCommandReachesTheUpsAndNothingElseDoes) {
    const std::string ha = kPrefix + "/command/ha";
    ASSERT_TRUE(mqtttest::Publish(m_broker, "ha", ha, "test.battery.start.deep", true));
    mqtttest::Subscriber all(m_broker, kPrefix + "/#");
    StartService("", "commands=1\ncommandclients=ha,ops\n");
    ASSERT_TRUE(Eventually([&] { return Got(all.Lines(), kPrefix + "/status", "on line"); }, 20000))
        << ServiceLog();
    // Subscribed before the first message: one topic per allowed client.
    EXPECT_TRUE(Has(m_broker.Log(), " 1 " + ha + "\n")) << m_broker.Log();
    EXPECT_TRUE(Has(m_broker.Log(), " 1 " + kPrefix + "/command/ops\n")) << m_broker.Log();

    ASSERT_TRUE(mqtttest::Publish(m_broker, "intruder", kPrefix + "/command/intruder",
                                  "test.battery.start.quick"));
    for (const char* word : {"shutdown.return", "shutdown.stayoff", "shutdown.stop", "load.off",
                             "refuse", "test.battery.start.quick load.off"}) {
        ASSERT_TRUE(mqtttest::Publish(m_broker, "ha", ha, word));
    }
    // Given after all of them, heard after all of them.
    ASSERT_TRUE(mqtttest::Publish(m_broker, "ha", ha, "beeper.toggle"));
    ASSERT_TRUE(m_sim.WaitEvent("beeper o", 15000)) << ServiceLog();
    EXPECT_FALSE(m_sim.WaitEvent("test started", 0)) << "neither the retained nor the intruder's";
    EXPECT_FALSE(m_sim.WaitEvent("shutdown", 0));
    EXPECT_TRUE(m_watcher.Items(kItemCmdUpsTurnOff).empty());
    EXPECT_TRUE(m_watcher.Items(kItemShutdownRefused).empty());
    EXPECT_TRUE(Has(ServiceLog(), "MQTT command refused on " + ha + ": load.off")) << ServiceLog();
    EXPECT_TRUE(Has(ServiceLog(), "MQTT command ignored on " + ha + ": test.battery.start.deep"))
        << ServiceLog();

    ASSERT_TRUE(mqtttest::Publish(m_broker, "ops", kPrefix + "/command/ops",
                                  " test.battery.start.quick\n"));
    EXPECT_TRUE(m_sim.WaitEvent("test started T", 15000)) << ServiceLog();
}

TEST_F(PublishTest, WithCommandsOffNoCommandTopicIsHeard) {
    mqtttest::Subscriber all(m_broker, kPrefix + "/#");
    StartService("", "commandclients=ha\n");
    ASSERT_TRUE(Eventually([&] { return Got(all.Lines(), kPrefix + "/status", "on line"); }, 20000))
        << ServiceLog();
    EXPECT_FALSE(Has(m_broker.Log(), "/command/")) << m_broker.Log();
    ASSERT_TRUE(
        mqtttest::Publish(m_broker, "ha", kPrefix + "/command/ha", "test.battery.start.quick"));
    EXPECT_FALSE(m_sim.WaitEvent("test started", 3000));
}

// mqtts:// with the authority of the broker's certificate: the service
// connects and publishes. With another authority the broker is refused,
// tried again and again, and a mains failure's countdown starts as at any
// other time.
TEST_F(PublishTest, AnMqttsBrokerIsTrustedOnlyByItsAuthority) {
    const mqtttest::TlsFiles tls;
    ASSERT_TRUE(tls.ok()) << tls.Log();
    mqtttest::Broker secure(tls.ListenerLines());
    ASSERT_TRUE(mqtttest::Listens(secure.Port())) << secure.Log();
    {
        mqtttest::Subscriber all(secure, kPrefix + "/#", false, {"--cafile", tls.Authority()});
        StartService("", "cafile=" + tls.Authority() + "\n", secure.Url(true));
        ASSERT_TRUE(
            Eventually([&] { return Got(all.Lines(), kPrefix + "/status", "on line"); }, 20000))
            << all.Lines() << ServiceLog() << secure.Log();
        EXPECT_TRUE(Got(all.Lines(), kPrefix + "/availability", "online"));
        m_service->Signal(SIGTERM);
        ASSERT_NE(m_service->Wait(30000), -1);
        m_service.reset();
    }

    mqtttest::Subscriber all(secure, kPrefix + "/#", false, {"--cafile", tls.Authority()});
    auto refusals = [&] {
        const std::string log = secure.Log();
        int n = 0;
        for (std::size_t at = log.find("unknown ca"); at != std::string::npos;
             at = log.find("unknown ca", at + 1)) {
            ++n;
        }
        return n;
    };
    const int before = refusals();
    StartService("isacfaildelay=1\nisacfaildelaytime=5", "cafile=" + tls.OtherAuthority() + "\n",
                 secure.Url(true));
    ASSERT_TRUE(Eventually([&] { return refusals() >= before + 2; }, 15000))
        << "refused, then tried again\n"
        << secure.Log() << ServiceLog();
    const std::size_t mark = m_watcher.Mark();
    const auto failed = Clock::now();
    m_sim.Send("mains fail");
    ASSERT_TRUE(m_watcher.WaitFor(kItemCountdownOwner, 1058, 15000, mark)) << ServiceLog();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - failed).count(), 5.0);
    EXPECT_TRUE(m_watcher.WaitFor(kItemEventWarned, 1058, 10000, mark));
    EXPECT_EQ(all.Lines().find("/status 0 on line"), std::string::npos)
        << "nothing reached the broker: " << all.Lines();
}

TEST_F(PublishTest, MetricsParseWithPrometheusOwnParserDuringAMainsFailure) {
    const int port = mqtttest::FreePort();
    StartService("isacfaildelay=1\nisacfaildelaytime=5",
                 "[METRICS]\nlisten=127.0.0.1:" + std::to_string(port) + "\n");
    m_sim.Send("mains fail");
    ASSERT_TRUE(m_watcher.WaitFor(kItemCountdownOwner, 1058, 15000));
    TempDir dir("scrape");
    const std::string file = dir.file("metrics.txt");
    const std::string scrape = "curl -s -o " + file +
                               " -w '%{http_code}' http://127.0.0.1:" + std::to_string(port) +
                               "/metrics > " + dir.file("code");
    ASSERT_TRUE(Eventually(
        [&] {
            std::system(scrape.c_str());
            return Has(ReadText(file), "ampwarden_countdown_active{ups=\"ups\"") &&
                   Has(ReadText(file), "flag=\"on_battery\"} 1");
        },
        15000))
        << ReadText(file) << ServiceLog();
    EXPECT_EQ(ReadText(dir.file("code")), "200");
    const std::string parsed = Python(R"(
import sys
from prometheus_client.parser import text_string_to_metric_families
found = {}
for family in text_string_to_metric_families(open(sys.argv[1]).read()):
    for s in family.samples:
        found[(s.name, s.labels.get("flag", s.labels.get("event", "")))] = (s.value, s.labels)
def show(name, key=""):
    v = found.get((name, key))
    print(name, key, "missing" if v is None else v[0], sorted((v or (0, {}))[1].keys()))
show("ampwarden_ups_status", "on_battery")
show("ampwarden_events_total", "1058")
show("ampwarden_countdown_active")
show("ampwarden_input_voltage_volts")
show("ampwarden_battery_charge_ratio")
show("process_resident_memory_bytes")
c = found[("ampwarden_countdown_seconds", "")][0]
print("countdown", 0 < c <= 300)
r = found[("ampwarden_battery_charge_ratio", "")][0]
print("ratio", 0 <= r <= 1)
)",
                                      file);
    for (const char* line : {"ampwarden_ups_status on_battery 1.0 ['flag', 'host', 'ups']\n",
                             "ampwarden_events_total 1058 1.0 ['event', 'host', 'name', 'ups']\n",
                             "ampwarden_countdown_active  1.0 ['host', 'ups']\n"}) {
        EXPECT_TRUE(Has(parsed, line)) << line << " in\n" << parsed;
    }
    EXPECT_FALSE(Has(parsed, "missing")) << parsed;
    EXPECT_TRUE(Has(parsed, "countdown True")) << parsed;
    EXPECT_TRUE(Has(parsed, "ratio True")) << parsed;
    const std::string notFound =
        "curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:" + std::to_string(port) +
        "/other > " + dir.file("code");
    std::system(notFound.c_str());
    EXPECT_EQ(ReadText(dir.file("code")), "404");
}

}  // namespace
