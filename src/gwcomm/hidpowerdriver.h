// CHidPowerDriver: a UPS of the USB HID power-device class (usage pages 0x84
// and 0x85), the kind most USB UPSes sold now speak. Open looks at every HID
// device present, reads its report descriptor, and keeps the first with an
// application collection of the power-device page; its fields are bound to
// the readings of hidpowerusages.h, the vendor's quirks applied
// (hidpowerquirks.h). Input reports are read as the UPS sends them, on a
// thread of the driver, and a changed status flag asks the module to poll at
// once; each Poll reads the feature reports of the changing readings, the
// nominal values having been read at Open. The turn-off is the UPS's
// DelayBeforeShutdown (DelayBeforeStartup for the restart after it), its
// cancel -1 in both; battery tests write Test, the beeper
// AudibleAlarmControl. A UPS that is unplugged fails its polls; when it is
// plugged in again the next poll finds it.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "contracts/export.h"
#include "gwcomm/hidpowerusages.h"
#include "gwcomm/hidreportdescriptor.h"
#include "gwcomm/upsdriver.h"
#include "ovusbhid/hiddevice.h"

class AW_EXPORT CHidPowerDriver : public CUpsDriver {
public:
    // Over hidapi (device null) or over the given device (tests, the demo).
    explicit CHidPowerDriver(std::unique_ptr<IHidDevice> device = nullptr);
    ~CHidPowerDriver() override;
    CHidPowerDriver(const CHidPowerDriver&) = delete;
    CHidPowerDriver& operator=(const CHidPowerDriver&) = delete;

    int Open() override;
    int Poll(UpsStatus& status) override;
    int Command(const UpsCommand& command) override;
    void Close() override;
    bool Info(UpsInfo& info) const override;
    const char* Name() const override { return "USB HID power device"; }
    // What DelayBeforeShutdown can hold; -1 when the UPS has none.
    int MaxTurnOffDelay() const override;
    bool CanDo(const UpsCommand& command) const override;
    void SetChangeHandler(std::function<void()> handler) override;

    // The node of the UPS in use, empty when none.
    std::string Path() const { return m_info.path; }
    // The value last read for a reading, in its unit; nothing when the UPS
    // has not given it.
    std::optional<double> Reading(HidPowerRole role) const;

    // Longest input report read.
    static constexpr int kMaxReport = 512;

private:
    struct Binding {
        HidField field;
        HidPowerRole role;
        double factor;
    };

    bool OpenPath(const HidDeviceInfo& info, const CHidReportDescriptor& descriptor);
    void Bind();
    // Reads the feature reports of these readings: how many came.
    int ReadFeatures(bool staticRoles);
    // Takes a report (report id first when numbered) of that kind; true
    // when a status flag changed.
    bool Take(HidReportKind kind, const BYTE* report, std::size_t length);
    void ReaderLoop();
    void StopReader();
    bool StillPresent();
    void Fill(UpsStatus& status) const;
    // A charge or charge limit of the UPS as a percentage of the full
    // charge (it may count in capacity units). With m_valuesMutex held.
    double ChargePercent(double charge) const;
    const Binding* Control(HidPowerRole role) const;
    // Writes a logical value into the control's feature report: 1 or 0.
    int WriteLogical(const Binding& control, std::int64_t logical, const char* what);
    int WriteValue(HidPowerRole role, double value, const char* what);
    void LogOnce(const char* what);

    std::unique_ptr<IHidDevice> m_pDevice;
    HidDeviceInfo m_info;
    CHidReportDescriptor m_descriptor;
    std::vector<Binding> m_bindings;
    bool m_open = false;

    mutable std::mutex m_valuesMutex;
    std::array<std::optional<double>, static_cast<std::size_t>(HidPowerRole::kCount)> m_values;
    bool m_inputSincePoll = false;

    std::thread m_reader;
    std::atomic<bool> m_stopReader{false};
    std::atomic<bool> m_gone{false};
    std::mutex m_handlerMutex;
    std::function<void()> m_changeHandler;
    bool m_badLogged = false;
};
