// CUpsDriver: the interface every UPS driver of the communication module
// implements (Megatec over a serial or USB link, contact-signal lines, a
// remote UPS over the network). CGwComm runs exactly one driver on its worker
// thread: Open once, Poll every scan interval (or one poll after the other,
// see PollPacedByTheUps), Command when the service asks,
// Close when the link settings change or the module ends. A driver is used by
// one thread at a time and never throws.
#pragma once

#include <functional>
#include <string>

#include "contracts/export.h"

// One status snapshot: the values of items 544-551 and 560-567, plus whether
// this snapshot came from the UPS at all.
struct UpsStatus {
    // False: the poll got no valid answer; nothing else in the snapshot is
    // meaningful then.
    bool connected = false;
    // False when the UPS reports no measurements (a contact-signal UPS): the
    // eight values below are not published then.
    bool measured = true;

    float inputVoltage = 0;     // 544, V
    float inputFrequency = 0;   // 545, Hz
    float outputVoltage = 0;    // 546, V
    float outputFrequency = 0;  // 547, Hz
    float outputLoad = 0;       // 548, percent
    float batteryCapacity = 0;  // 549, percent
    float temperature = 0;      // 550, degrees Celsius
    int batteryVoltage = 0;     // 551, V (rounded)

    // Indications: 1 when the condition holds, else 0.
    int mainsFailed = 0;      // 560
    int batteryLow = 0;       // 561
    int onBypass = 0;         // 562
    int upsFailed = 0;        // 563
    int upsType = 0;          // 564, 1: a UPS without bypass events
    int selfTestRunning = 0;  // 565
    int shutdownActive = 0;   // 566
    int beeperOn = 0;         // 567

    // False when the UPS gives no capacity and none can be estimated, or no
    // temperature, or a value that cannot be (out of its range): that item
    // is not published then.
    bool capacityKnown = true;
    bool temperatureKnown = true;
    bool inputVoltageKnown = true;
    bool inputFrequencyKnown = true;
    bool outputVoltageKnown = true;
    bool outputFrequencyKnown = true;
    bool outputLoadKnown = true;
    bool batteryVoltageKnown = true;

    // Conditions that have no status item of their own but that a server or
    // log may show (Megatec bits 6 and the temperature limit).
    int overload = 0;
    int overheat = 0;
    // A line-interactive or standby UPS raising sagging mains (boost) or
    // lowering surging ones (buck) to its output voltage; never on bypass.
    int boost = 0;
    int buck = 0;
    // The output is off (a server's OFF); a Megatec UPS tells it only by
    // its output voltage, see IsOutputOff.
    int outputOff = 0;
    // Seconds the battery lasts at this load, -1 where the UPS does not say
    // and none is estimated; and how it was found (item 553, kRuntime* of
    // contracts/items.h).
    int runtimeSeconds = -1;
    int runtimeSource = 0;
    // The UPS asks for a new battery (NUT's RB), where it says so.
    int replaceBattery = 0;
    // What kind of UPS it says it is, in NUT's words ("online",
    // "line-interactive", "standby"); nullptr where it does not say.
    const char* nutType = nullptr;
};

// Whether the UPS's output is off: reported so, or a turn-off under way
// with (almost) no voltage at the output.
AW_EXPORT bool IsOutputOff(const UpsStatus& status);

// What the UPS says about itself (items 513-515 and 528-531); zero / empty
// where unknown.
struct UpsInfo {
    std::string maker;              // 513
    std::string model;              // 514
    std::string version;            // 515
    std::string serial;             // no item; served as device.serial
    float ratedVoltage = 0;         // 528, V
    float ratedCurrent = 0;         // 529, A
    float ratedBatteryVoltage = 0;  // 530, V
    float ratedFrequency = 0;       // 531, Hz
    // No item carries these; the network server may serve them.
    float ratedRealPower = 0;      // W
    float ratedApparentPower = 0;  // VA
    // The charge below which the UPS itself reports a low battery, percent
    // (NUT's battery.charge.low); -1 when it does not say.
    int chargeLow = -1;
};

// A command for the UPS, already decoded from items 769 / 770.
enum class UpsCommandKind {
    TestQuick,       // a short self-test (about ten seconds)
    TestUntilLow,    // test until the battery is low
    TestMinutes,     // test for `minutes` minutes
    CancelTest,      // stop a running test
    TurnOff,         // turn the output off after `delaySeconds`
    TurnOffRestore,  // turn off after `delaySeconds`, back on `restoreMinutes`
                     // after the mains have returned (0: as soon as they do)
    CancelTurnOff,   // cancel a pending or active turn-off
    BeeperToggle,    // switch the beeper on or off
};

struct UpsCommand {
    UpsCommandKind kind = UpsCommandKind::TestQuick;
    int minutes = 0;         // TestMinutes
    int delaySeconds = 0;    // TurnOff, TurnOffRestore
    int restoreMinutes = 0;  // TurnOffRestore
};

// Short name of a command kind for log lines ("TestQuick" ...).
AW_EXPORT const char* UpsCommandName(UpsCommandKind kind);

class CUpsDriver {
public:
    virtual ~CUpsDriver() = default;

    // Opens the link and makes one exchange with the UPS. 1 when the UPS
    // answered; 0 otherwise (the link is closed again, the reason logged).
    virtual int Open() = 0;
    // One status exchange. 1 and status filled (connected true) on a valid
    // answer; 0 when the UPS did not answer or the answer was not valid
    // (status.connected false, the other fields untouched by contract).
    virtual int Poll(UpsStatus& status) = 0;
    // Sends a command. 1 when sent; 0 when this driver or UPS cannot do it
    // (logged, nothing sent) or the link failed.
    virtual int Command(const UpsCommand& command) = 0;
    // Closes the link; safe to call when not open.
    virtual void Close() = 0;
    // What the UPS reported about itself at Open. False when unknown.
    virtual bool Info(UpsInfo& info) const {
        (void)info;
        return false;
    }
    // Short name for log lines ("Megatec serial", "remote" ...).
    virtual const char* Name() const = 0;
    // Why the last Open failed: true when the port is missing or held by
    // another program (item 777), rather than just silent.
    virtual bool PortUnavailable() const { return false; }
    // The longest turn-off delay the UPS takes, in seconds; a longer one is
    // waited out by the module before the command is sent. -1: no limit.
    virtual int MaxTurnOffDelay() const { return -1; }
    // Whether each Poll waits for the UPS's own answer over its line, so that
    // polls may follow one another without a pause (scantime 0). False for
    // a UPS read without a dialogue or over the network: polling it without
    // a pause would only spin or load the other computer.
    virtual bool PollPacedByTheUps() const { return false; }
    // Whether Command could give this command to the UPS at all (the link
    // aside): false for one that it would refuse. The module asks before it
    // waits out a delay or tells monitoring computers that a turn-off comes.
    virtual bool CanDo(const UpsCommand& command) const {
        (void)command;
        return true;
    }
    // A driver that hears of a change between polls (a server's notice)
    // calls handler, from any thread, so that the module polls at once.
    virtual void SetChangeHandler(std::function<void()> handler) { (void)handler; }
};
