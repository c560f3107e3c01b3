// CUpsSimModel: the state of a simulated line-interactive UPS that speaks the
// Megatec protocol, kept apart from the pseudo-terminal so that it can be
// tested on its own. Time is given explicitly (Advance), so tests need no
// clock.
//
// Ratings: 230 V, 4 A, 24 V battery (12 cells), 50 Hz. The battery charge
// falls while the UPS runs on battery (mains failed or a test), by a rate in
// percent per second (0.5 by default), and rises again on mains; the battery
// voltage follows the charge from 21.0 V (empty) to 27.0 V (full). Below 20 %
// (or when forced) the battery is low; at 0 % on battery the output goes off.
//
// Turn-off: "S<n>" turns the output off after n minutes (.2-.9, 01-10) and it
// comes back only when the mains return after a failure (or on "C");
// "S<n>R<m>" turns it off and back on m minutes later, once the mains are
// there; "S<n>R0000" turns it off for good (only "C" brings it back). The
// shutdown-active bit is set from the command until the output is back on.
#pragma once

#include <string>
#include <vector>

class CUpsSimModel {
public:
    CUpsSimModel();

    // Answers one protocol request (without its '\r'). Returns the reply with
    // its '\r', or empty when the UPS sends nothing back. Unplugged, the UPS
    // answers nothing; an unknown request is echoed back, as many UPSes do.
    std::string Handle(const std::string& request);
    // One state change of the control language; false (and `error` set) for
    // an unknown one. Commands: "mains fail", "mains restore", "battery low",
    // "battery normal", "overload on|off", "overheat on|off", "bypass
    // on|off", "fault on|off", "unplug", "replug", "echo on|off" (every
    // request is echoed before its reply), "drain <percent per s>", "charge
    // <percent>", "status" (see Describe).
    bool Control(const std::string& command, std::string& error);
    // Lets seconds of model time pass.
    void Advance(double seconds);

    // Lines of things that happened since the last call ("test started T",
    // "output off", ...), for the simulator's standard output.
    std::vector<std::string> TakeEvents();
    // One line describing the state.
    std::string Describe() const;

    // The Q1 reply for the present state (with '\r').
    std::string Q1() const;

    bool MainsOk() const { return m_mainsOk; }
    bool OutputOn() const { return m_outputOn; }
    bool TestRunning() const { return m_test != Test::kNone; }
    bool ShutdownActive() const { return m_shutdownActive; }
    bool BeeperOn() const { return m_beeper; }
    bool Unplugged() const { return m_unplugged; }
    double Charge() const { return m_charge; }

private:
    enum class Test { kNone, kTimed, kUntilLow };

    bool OnBattery() const;
    bool BatteryLow() const;
    void Event(const std::string& text);
    void StartShutdown(double delaySeconds, double restoreSeconds, bool stayOff);
    void OutputBack(const char* why);

    bool m_mainsOk = true;
    bool m_forcedLow = false;
    bool m_overload = false;
    bool m_overheat = false;
    bool m_bypass = false;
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
};

// Parses a Megatec delay field (".2"-".9", "01"-"10"): seconds, or -1.
double UpsSimDelaySeconds(const std::string& field);
