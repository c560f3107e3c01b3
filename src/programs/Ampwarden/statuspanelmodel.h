// CStatusPanelModel: what the console's panel shows, without its widgets:
// the three status pictures (connection, battery, mains) by file name, the
// link label, the cached connection state, and the live values (input and
// output voltage, load, battery charge and voltage, temperature, and how
// long ago the last status came).
//
// A full refresh reads a snapshot: the link label, then the connection
// picture; a disconnected UPS ends the refresh there, so the battery and
// mains pictures keep what they show. Items arriving one by one switch
// their picture; the connection state is acted on only when it differs
// from the cached one.
//
// Beside the pictures, the UPS's conditions that NUT's ups.status carries
// (a pending turn-off with its time, output off, overload, bypass, boost,
// buck, a UPS fault) make one line; a service that is not running, or
// that holds its marker but has stopped beating (it hangs), shows as
// disconnected, with that as the reason, whatever the channel still holds.
// The last status is the last reading of the UPS, changed or not.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "contracts/ovfdata.h"
#include "gwconfig/settingssnapshot.h"
#include "ovapi/servicebeatwatch.h"

// The pictures in the program directory.
inline constexpr const char* kPictureConnected = "ups_conn.gif";
inline constexpr const char* kPictureDisconnected = "ups_disconn.gif";
inline constexpr const char* kPictureBatteryLow = "ups_batlow.gif";
inline constexpr const char* kPictureBatteryNormal = "ups_batnormal.gif";
inline constexpr const char* kPictureMainsFailed = "ups_acfail.gif";
inline constexpr const char* kPictureMainsNormal = "ups_acnormal.gif";

class CStatusPanelModel {
public:
    using Clock = std::function<long long()>;  // milliseconds, monotonic
    using TimeOfDay = std::function<int()>;    // seconds after local midnight

    enum class Picture { kConnection, kBattery, kMains };
    // What the window does after an item.
    enum class Follow {
        kNothing,
        kRedraw,        // the connection picture changed: draw now
        kFullRefresh,   // the UPS is connected again
        kRefreshLater,  // the link changed: refresh once the service reopened it
        kQuit,          // the service quits
        kOpenManual,    // the service's Help menu was chosen
    };

    explicit CStatusPanelModel(Clock clock = {}, TimeOfDay timeOfDay = {});

    // The pictures shown at start-up, before the first refresh.
    void StartUp();
    // Returns true when the connection picture was set (draw now).
    bool FullRefresh(const CSettingsSnapshot& snapshot);
    Follow OnItem(const COvfData& item);

    const std::string& File(Picture picture) const;
    // How often a picture was set (a test of "changed once").
    int Switches(Picture picture) const;
    const std::string& LinkLabel() const { return m_link; }
    int CachedConnection() const { return m_cached; }

    struct Live {
        std::optional<float> inputVoltage, outputVoltage, load, capacity, temperature;
        std::optional<int> batteryVoltage;
    };
    const Live& Values() const { return m_live; }
    // The live values as the panel writes them ("230.0 V", "--" when unknown).
    std::string InputText() const;
    std::string OutputText() const;
    std::string LoadText() const;
    std::string BatteryText() const;
    std::string BatteryVoltageText() const;
    std::string TemperatureText() const;
    // "Last status: 12 s ago", in the current language.
    std::string LastStatusText() const;

    // The service's running marker as last looked at. While it is not
    // held the connection picture is the disconnected one; true again
    // gives kFullRefresh.
    Follow SetServiceRunning(bool running);
    bool ServiceRunning() const { return m_serviceRunning; }
    // Looked at with the marker: a running service whose beats stopped for
    // CServiceBeatWatch::kSilenceMs does not answer; kRedraw when it just
    // stopped answering. Its next beat gives kFullRefresh, and the panel
    // waits for its next reading, as after a start.
    Follow CheckServiceAnswers();
    bool ServiceAnswers() const { return m_answering; }
    // The UPS's conditions, translated and joined ("" when there are none);
    // while the service is not running, has not yet said how the UPS is,
    // or the UPS is disconnected, why the panel shows no live state.
    std::string ConditionsText() const;
    // Whether ConditionsText is a reason for a disconnection.
    bool ConditionsAreReason() const;

    // The link label for the link kind, port and remote address.
    static std::string LinkText(int link, int port, const std::string& address);

private:
    void Set(Picture picture, const char* file);
    void TakeValue(const COvfData& item);
    void TakeCondition(const COvfData& item);

    Clock m_clock;
    CServiceBeatWatch m_beatWatch;
    std::string m_files[3];
    int m_switches[3] = {0, 0, 0};
    std::string m_link = "Local";
    int m_cached = -1;
    Live m_live;
    std::optional<long long> m_lastStatusMs;
    TimeOfDay m_timeOfDay;
    bool m_serviceRunning = true;
    // Whether the connection the channel holds was published since the
    // service last stopped: until the service that runs now says it, the
    // channel holds the dead one's last state, not the UPS's.
    bool m_connectionSaid = true;
    bool m_answering = true;
    // Beats came back: the channel's connection is the same service's,
    // only old; a disconnection it holds stands until that service
    // publishes another.
    bool m_resumed = false;
    std::string m_connectionBeforeStop;
    struct Conditions {
        bool overload = false, bypass = false, boost = false, buck = false, fault = false,
             outputOff = false, shutdownActive = false, replaceBattery = false;
        int turnOffAt = -1;  // time of day, -1 none
    } m_conditions;
};
