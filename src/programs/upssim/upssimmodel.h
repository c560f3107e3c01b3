// CUpsSimModel: the state of a simulated UPS that speaks the Megatec
// protocol, kept apart from the pseudo-terminal so that it can be tested on
// its own. Time is given explicitly (Advance), so tests need no clock.
//
// Kind: line-interactive (the default), on-line or standby. The kind sets the
// type bit of the status (bit 3: 0 on-line, 1 line-interactive or standby)
// and what bit 5 means: the bypass of an on-line UPS, the boost or buck of
// the others, as real UPSes of each kind report them.
//
// Ratings: 230 V, 4 A, 24 V battery (12 cells), 50 Hz. The battery charge
// falls while the UPS runs on battery (mains failed or a test), by a rate in
// percent per second (0.5 by default), and rises again on mains; the battery
// voltage follows the charge from 21.0 V (empty) to 27.0 V (full). Below 20 %
// (or when forced) the battery is low; at 0 % on battery the output goes off.
//
// A number field of the Q1 reply can be made to read any text ("field input
// 99999"), as a UPS with a broken sensor or firmware sends it.
//
// Turn-off: "S<n>" turns the output off after n minutes (.2-.9, 01-10) and it
// comes back only when the mains return after a failure (or on "C");
// "S<n>R<m>" turns it off and back on m minutes later, once the mains are
// there; "S<n>R0000" turns it off for good (only "C" brings it back). The
// shutdown-active bit is set from the command until the output is back on.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

enum class UpsSimKind { kOnline, kLineInteractive, kStandby };

// "online", "line-interactive", "standby": true and the kind, else false.
bool ParseUpsSimKind(const std::string& text, UpsSimKind& kind);

class CUpsSimModel {
public:
    // The number fields of a Q1 reply.
    static constexpr std::size_t kQ1Fields = 7;

    explicit CUpsSimModel(UpsSimKind kind = UpsSimKind::kLineInteractive);

    // Answers one protocol request (without its '\r'). Returns the reply with
    // its '\r', or empty when the UPS sends nothing back. Unplugged, the UPS
    // answers nothing; an unknown request is echoed back, as many UPSes do.
    std::string Handle(const std::string& request);
    // Takes bytes as the terminal delivers them: each request ends with
    // '\r' ('\n' is ignored, a request is cut at kMaxRequest bytes) and is
    // answered by Handle. The replies, in order, for the requests that the
    // UPS answers; a request not ended yet waits for the next bytes.
    std::vector<std::string> Receive(const char* bytes, std::size_t length);
    static constexpr std::size_t kMaxRequest = 256;
    // One state change of the control language (see ControlHelp); false
    // (and `error` set) for an unknown one or one this kind of UPS cannot
    // do.
    bool Control(const std::string& command, std::string& error);
    // Every command of the control language, one line each: the command and
    // what it does.
    static std::vector<std::string> ControlHelp();
    // One line of the control language as the simulator reads it (blanks
    // and '\r' at its end are dropped, an empty line does nothing): the
    // lines the simulator prints for it, "error: ..." and, after an unknown
    // command, the list of commands; none when it was done.
    std::vector<std::string> ControlLine(std::string line);
    // Lets seconds of model time pass.
    void Advance(double seconds);

    // Lines of things that happened since the last call ("test started T",
    // "output off", ...), for the simulator's standard output.
    std::vector<std::string> TakeEvents();
    // One line describing the state.
    std::string Describe() const;

    // The Q1 reply for the present state (with '\r').
    std::string Q1() const;
    // The I reply (with '\r'): '#', maker (15 bytes), model (10), version
    // (10), blank-separated, 39 bytes in all.
    std::string Identity() const;

    bool MainsOk() const { return m_mainsOk; }
    bool OutputOn() const { return m_outputOn; }
    bool TestRunning() const { return m_test != Test::kNone; }
    bool ShutdownActive() const { return m_shutdownActive; }
    bool BeeperOn() const { return m_beeper; }
    bool Unplugged() const { return m_unplugged; }
    UpsSimKind Kind() const { return m_kind; }
    double Charge() const { return m_charge; }

private:
    enum class Test { kNone, kTimed, kUntilLow };

    bool OnBattery() const;
    bool BatteryLow() const;
    void Event(const std::string& text);
    void StartShutdown(double delaySeconds, double restoreSeconds, bool stayOff);
    void OutputBack(const char* why);

    double InputVoltage() const;

    UpsSimKind m_kind;
    bool m_mainsOk = true;
    bool m_forcedLow = false;
    bool m_overload = false;
    bool m_overheat = false;
    bool m_bypass = false;  // on-line only
    bool m_boost = false;   // line-interactive and standby only
    bool m_buck = false;
    bool m_fault = false;
    bool m_unplugged = false;
    bool m_echo = false;
    bool m_beeper = true;
    double m_charge = 100;
    double m_drainPerSecond = 0.5;

    Test m_test = Test::kNone;
    double m_testLeft = 0;  // seconds, for a timed test

    bool m_outputOn = true;
    bool m_shutdownActive = false;
    double m_shutdownLeft = -1;  // seconds until the output goes off; <0 none
    double m_restoreAfter = -1;  // seconds after off until back on; <0 only on mains return
    double m_restoreLeft = -1;
    bool m_mainsFailedWhileOff = false;
    bool m_stayOff = false;  // "R0000": not even the mains bring the output back

    std::vector<std::string> m_events;
    std::string m_request;  // a request received in part
    // Text that stands in a Q1 number field instead of its value ("": the value).
    std::array<std::string, kQ1Fields> m_fieldText;
};

// Takes the complete lines (each ended by '\n', without it) off the front of
// pending text, leaving what is not a line yet.
std::vector<std::string> TakeLines(std::string& pending);

// Parses a Megatec delay field (".2"-".9", "01"-"10"): seconds, or -1.
double UpsSimDelaySeconds(const std::string& field);
