// Guards the publisher against a real MQTT broker (Debian's mosquitto, on a
// port of the test's own) and a real Prometheus parser: a mains failure from
// the simulated UPS reaches a subscriber as retained state, an event and a
// countdown; Home Assistant's discovery carries the fields its integration
// reads for every sensor; a broker killed and restarted during a countdown
// delays nothing (the power-off request comes when it would) and gets the
// latest state when it is back; /metrics parses with prometheus_client's
// own parser during a mains failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    void StartService(const std::string& crisis, const std::string& extra) {
        m_home.Settings("[PORTS]\nCOM" + std::to_string(kCom) + "=" + m_sim.Path() +
                        "\n[CONFIG]\nlink=3\ncomm=" + std::to_string(kCom) + "\n[CRISIS]\n" +
                        crisis + "\n[WARNING]\niswindow=0\nissound=0\nscantime=1\n" +
                        "[RECORD]\nisaffair=1\n[MQTT]\nbroker=" + m_broker.Url() +
                        "\nprefix=" + kPrefix + "\n" + extra);
        m_service =
            std::make_unique<CProgram>("AwService", std::vector<std::string>{},
                                       std::vector<std::string>{}, m_home.File("service.out"));
        ASSERT_TRUE(m_watcher.WaitFor(kItemDisconnected, 0, 20000))
            << ReadText(m_home.File("service.out"));
    }
    std::string ServiceLog() { return ReadText(m_home.File("service.out")); }

    CHome m_home;
    mqtttest::Broker m_broker;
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
    ASSERT_TRUE(Eventually([&] { return Has(discovery.Lines(), "binary_sensor/"); }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the rest of the batch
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
