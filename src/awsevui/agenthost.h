// IAgentHost: what the session agent's receiver hands to its main window.
// Every call comes on the message engine's thread and must only queue the
// work for the window's thread (the agent's window posts it to itself).
#pragma once

#include <string>

#include "contracts/ovfdata.h"
#include "contracts/wintypes.h"
#include "crisis/powerattempt.h"

// One line of the pop-up window, as a pop-up definition or a network
// message gives it.
struct PopupLine {
    int level = 0;     // 0 information, 1 warning, 2 and above error
    std::string from;  // "User:%s " with `wd_user`, or the network sender
    std::string text;  // `wd_desc`, or the message
    UINT event = 0;    // the event warned of (0: a network message)
    bool crisis = false;
};

// One delivery result of the warning engine (items 1536-1541).
struct WarnResultLine {
    int level = 0;  // 1537
    int result = 0;
    int channel = 0;
    std::string from;
    std::string text;
};

class IAgentHost {
public:
    virtual void CountdownStart(int seconds, UINT event) = 0;
    virtual void CountdownCancel() = 0;
    // Item 261 (and the start): the pop-up window exists while on.
    virtual void PopupSwitch(bool on) = 0;
    // A pop-up definition fired: show the window on top with the line.
    virtual void ShowPopupLine(const PopupLine& line) = 0;
    virtual void WarnResult(const WarnResultLine& line) = 0;
    // Items 549, 552, 560, 561 and 568: the power as the tray shows it.
    virtual void PowerItem(const COvfData& item) = 0;
    // Item 259 outside the replay: an event began (its warnings are given
    // apart); a clearing event withdraws what was told of its condition.
    virtual void EventBegun(UINT event) = 0;
    virtual void ShowAbout() = 0;
    virtual void PowerAttemptReported(const PowerAttempt& attempt) = 0;
    // The service quits (2048): a countdown still shown ends, and the user
    // is told that nothing shuts this computer down now.
    virtual void ServiceStopped() = 0;

protected:
    ~IAgentHost() = default;
};
