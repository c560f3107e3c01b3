// The USB power-device driver: reports in, readings out.
#include "gwcomm/hidpowerdriver.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

#include "contracts/events.h"
#include "contracts/items.h"
#include "gwcomm/hidpowerquirks.h"
#include "ovapi/watch.h"
#include "ovusbhid/hidapidevice.h"

namespace {

constexpr const char* kModule = "GwComm.dll";
constexpr int kReadTimeoutMs = 250;
constexpr std::size_t kRoles = static_cast<std::size_t>(HidPowerRole::kCount);

// Written to Test: a quick test, a deep one (until the battery is low), stop.
constexpr std::int64_t kTestQuick = 1;
constexpr std::int64_t kTestDeep = 2;
constexpr std::int64_t kTestAbort = 3;
// Read from Test while a test runs.
constexpr double kTestInProgress = 5;
constexpr double kCapacityModePercent = 2;
constexpr double kBeeperDisabled = 1;
constexpr double kBeeperEnabled = 2;
// -1 in a delay: none pending, and writing it cancels one.
constexpr std::int64_t kNoDelay = -1;

using R = HidPowerRole;

std::size_t Index(HidPowerRole role) {
    return static_cast<std::size_t>(role);
}

}  // namespace

CHidPowerDriver::CHidPowerDriver(std::unique_ptr<IHidDevice> device)
    : m_pDevice(device ? std::move(device) : std::make_unique<CHidapiDevice>()) {}

CHidPowerDriver::~CHidPowerDriver() {
    Close();
}

void CHidPowerDriver::SetChangeHandler(std::function<void()> handler) {
    std::lock_guard lock(m_handlerMutex);
    m_changeHandler = std::move(handler);
}

std::optional<double> CHidPowerDriver::Reading(HidPowerRole role) const {
    std::lock_guard lock(m_valuesMutex);
    return Index(role) < kRoles ? m_values[Index(role)] : std::nullopt;
}

void CHidPowerDriver::LogOnce(const char* what) {
    if (m_badLogged) {
        return;
    }
    m_badLogged = true;
    WatchLine(kModule, kWatchWarning, "USB power device %s: %s",
              m_info.path.empty() ? "-" : m_info.path.c_str(), what);
}

int CHidPowerDriver::Open() {
    Close();
    for (const HidDeviceInfo& d : m_pDevice->Enumerate()) {
        const std::vector<BYTE> bytes = m_pDevice->ReportDescriptor(d.path);
        if (bytes.empty()) {
            continue;
        }
        CHidReportDescriptor descriptor;
        if (!descriptor.Parse(bytes.data(), bytes.size())) {
            WatchLine(kModule, kWatchDetail,
                      "the report descriptor of %s (%04x:%04x) is not valid: %s", d.path.c_str(),
                      d.vendorId, d.productId, descriptor.Error().c_str());
            continue;
        }
        if (descriptor.IsPowerDevice() && OpenPath(d, descriptor)) {
            m_badLogged = false;
            return 1;
        }
    }
    if (!m_badLogged) {
        m_badLogged = true;
        WatchLine(kModule, kWatchDetail, "no USB power device found");
    }
    return 0;
}

bool CHidPowerDriver::OpenPath(const HidDeviceInfo& info, const CHidReportDescriptor& descriptor) {
    if (m_pDevice->Open(info.path) == 0) {
        WatchLine(kModule, kWatchWarning,
                  "USB power device %04x:%04x on %s cannot be opened (no access to the node?)",
                  info.vendorId, info.productId, info.path.c_str());
        return false;
    }
    m_info = info;
    m_descriptor = descriptor;
    Bind();
    if (m_bindings.empty()) {
        WatchLine(kModule, kWatchWarning, "USB power device %s gives no reading this module knows",
                  info.path.c_str());
        m_pDevice->Close();
        return false;
    }
    m_gone = false;
    const bool hasFeatures =
        std::any_of(m_bindings.begin(), m_bindings.end(),
                    [](const Binding& b) { return b.field.kind == HidReportKind::kFeature; });
    if (hasFeatures && ReadFeatures(true) == 0) {
        WatchLine(kModule, kWatchWarning, "USB power device %s answers none of its feature reports",
                  info.path.c_str());
        m_pDevice->Close();
        m_bindings.clear();
        return false;
    }
    m_open = true;
    m_stopReader = false;
    m_reader = std::thread([this] { ReaderLoop(); });
    WatchLine(kModule, kWatchProgress,
              "USB power device %04x:%04x \"%s\" \"%s\" on %s: %zu fields read", info.vendorId,
              info.productId, info.manufacturer.c_str(), info.product.c_str(), info.path.c_str(),
              m_bindings.size());
    return true;
}

void CHidPowerDriver::Bind() {
    m_bindings.clear();
    std::array<int, kRoles> best{};
    struct Candidate {
        Binding binding;
        int rank;
    };
    std::vector<Candidate> candidates;
    for (const HidField& f : m_descriptor.Fields()) {
        if (f.kind == HidReportKind::kOutput) {
            continue;
        }
        int rank = 0;
        HidPowerRole role = HidPowerRoleOf(f, &rank);
        double factor = 1;
        if (const HidPowerQuirk* q =
                FindHidPowerQuirk(m_info.vendorId, m_info.productId, m_info.product, f)) {
            role = q->role;
            factor = q->factor;
            rank = 1;
        }
        if (role == R::kNone) {
            continue;
        }
        int& b = best[Index(role)];
        b = b == 0 ? rank : std::min(b, rank);
        candidates.push_back({{f, role, factor}, rank});
    }
    for (Candidate& c : candidates) {
        if (c.rank == best[Index(c.binding.role)]) {
            m_bindings.push_back(std::move(c.binding));
        }
    }
}

int CHidPowerDriver::ReadFeatures(bool includeStatic) {
    std::set<BYTE> ids;
    for (const Binding& b : m_bindings) {
        if (b.field.kind == HidReportKind::kFeature &&
            (includeStatic || !HidPowerIsStatic(b.role))) {
            ids.insert(b.field.reportId);
        }
    }
    int read = 0;
    for (BYTE id : ids) {
        const std::size_t length = m_descriptor.ReportLength(HidReportKind::kFeature, id);
        // The id byte leads even when the device numbers no reports.
        std::vector<BYTE> buffer(m_descriptor.NumberedReports() ? length : length + 1, 0);
        buffer[0] = id;
        const int n = m_pDevice->GetFeatureReport(buffer.data(), static_cast<int>(buffer.size()));
        if (n > 1) {
            Take(HidReportKind::kFeature, buffer.data(), static_cast<std::size_t>(n));
            ++read;
        }
    }
    return read;
}

bool CHidPowerDriver::Take(HidReportKind kind, const BYTE* report, std::size_t length) {
    // A feature report always leads with its id byte; an input report only
    // when the device numbers its reports.
    const bool idByte = kind == HidReportKind::kFeature || m_descriptor.NumberedReports();
    if (length == 0 || (idByte && length < 2)) {
        return false;
    }
    const BYTE id = idByte ? report[0] : 0;
    const BYTE* data = idByte ? report + 1 : report;
    const std::size_t size = idByte ? length - 1 : length;
    bool flagChanged = false;
    std::lock_guard lock(m_valuesMutex);
    if (kind == HidReportKind::kInput) {
        m_inputSincePoll = true;
    }
    for (const Binding& b : m_bindings) {
        if (b.field.kind != kind || b.field.reportId != id) {
            continue;
        }
        std::int64_t logical = 0;
        if (!HidFieldValue(b.field, data, size, logical)) {
            continue;
        }
        const double value =
            HidPowerScaled(b.role, b.field, HidPhysical(b.field, logical)) * b.factor;
        std::optional<double>& stored = m_values[Index(b.role)];
        if (HidPowerIsFlag(b.role) && (!stored || (*stored != 0) != (value != 0))) {
            flagChanged = true;
        }
        stored = value;
    }
    return flagChanged;
}

void CHidPowerDriver::ReaderLoop() {
    std::vector<BYTE> report(kMaxReport);
    while (!m_stopReader) {
        const int n = m_pDevice->ReadDeviceReport(report.data(), kMaxReport, kReadTimeoutMs);
        if (n < 0) {
            // Unplugged: the next poll looks for it again.
            m_gone = true;
            return;
        }
        if (n == 0) {
            continue;
        }
        if (Take(HidReportKind::kInput, report.data(), static_cast<std::size_t>(n))) {
            std::function<void()> handler;
            {
                std::lock_guard lock(m_handlerMutex);
                handler = m_changeHandler;
            }
            if (handler) {
                handler();
            }
        }
    }
}

void CHidPowerDriver::StopReader() {
    m_stopReader = true;
    if (m_reader.joinable()) {
        m_reader.join();
    }
}

void CHidPowerDriver::Close() {
    StopReader();
    if (m_open) {
        m_pDevice->Close();
        m_open = false;
    }
    m_bindings.clear();
    std::lock_guard lock(m_valuesMutex);
    m_values.fill(std::nullopt);
    m_inputSincePoll = false;
}

bool CHidPowerDriver::StillPresent() {
    const std::vector<HidDeviceInfo> present = m_pDevice->Enumerate();
    return std::any_of(present.begin(), present.end(),
                       [this](const HidDeviceInfo& d) { return d.path == m_info.path; });
}

int CHidPowerDriver::Poll(UpsStatus& status) {
    status.connected = false;
    if (m_open && m_gone) {
        WatchLine(kModule, kWatchWarning, "USB power device %s is gone", m_info.path.c_str());
        Close();
    }
    if (!m_open && Open() == 0) {
        return 0;
    }
    const bool polled = std::any_of(m_bindings.begin(), m_bindings.end(), [](const Binding& b) {
        return b.field.kind == HidReportKind::kFeature && !HidPowerIsStatic(b.role);
    });
    const int read = ReadFeatures(false);
    bool input = false;
    {
        std::lock_guard lock(m_valuesMutex);
        input = m_inputSincePoll;
        m_inputSincePoll = false;
    }
    if (read == 0 && !input) {
        const bool present = StillPresent();
        if (!present || polled) {
            m_gone = !present;
            LogOnce(present ? "no report answered" : "unplugged");
            return 0;
        }
    }
    m_badLogged = false;
    Fill(status);
    return 1;
}

void CHidPowerDriver::Fill(UpsStatus& s) const {
    std::lock_guard lock(m_valuesMutex);
    auto value = [this](HidPowerRole role) { return m_values[Index(role)]; };
    auto flag = [&](HidPowerRole role) {
        const std::optional<double> v = value(role);
        return v && *v != 0;
    };
    s.connected = true;
    s.measured = true;
    s.upsType = 0;

    const std::optional<double> ac = value(R::kAcPresent);
    s.mainsFailed = ac ? (*ac == 0 ? 1 : 0) : (flag(R::kDischarging) ? 1 : 0);
    s.batteryLow = flag(R::kBelowCapacityLimit) || flag(R::kRemainingTimeLimitExpired) ||
                           flag(R::kFullyDischarged) || flag(R::kShutdownImminent)
                       ? 1
                       : 0;
    s.onBypass = 0;
    // The class's Good says the module is in good condition, InternalFailure
    // that it has failed: a Good that reads 0 is a fault as much as the
    // other. A device that declares no Good says nothing by its absence.
    const std::optional<double> good = value(R::kGood);
    s.upsFailed =
        flag(R::kInternalFailure) || flag(R::kCommunicationLost) || (good && *good == 0) ? 1 : 0;
    s.replaceBattery = flag(R::kNeedReplacement) ? 1 : 0;
    const std::optional<double> test = value(R::kTest);
    s.selfTestRunning = test && *test == kTestInProgress ? 1 : 0;
    const std::optional<double> delay = value(R::kDelayShutdown);
    s.shutdownActive = flag(R::kShutdownRequested) || (delay && *delay >= 0) ? 1 : 0;
    const std::optional<double> beeper = value(R::kBeeper);
    s.beeperOn = beeper && *beeper == kBeeperEnabled ? 1 : 0;
    s.overheat = flag(R::kOverTemperature) ? 1 : 0;
    s.boost = flag(R::kBoost) ? 1 : 0;
    s.buck = flag(R::kBuck) ? 1 : 0;

    auto measure = [&](HidPowerRole role, float& field, bool& known) {
        const std::optional<double> v = value(role);
        known = v.has_value();
        field = v ? static_cast<float>(*v) : 0;
    };
    measure(R::kInputVoltage, s.inputVoltage, s.inputVoltageKnown);
    measure(R::kInputFrequency, s.inputFrequency, s.inputFrequencyKnown);
    measure(R::kOutputVoltage, s.outputVoltage, s.outputVoltageKnown);
    measure(R::kOutputFrequency, s.outputFrequency, s.outputFrequencyKnown);
    measure(R::kLoad, s.outputLoad, s.outputLoadKnown);
    measure(R::kTemperature, s.temperature, s.temperatureKnown);
    float battery = 0;
    measure(R::kBatteryVoltage, battery, s.batteryVoltageKnown);
    s.batteryVoltage = static_cast<int>(std::lround(battery));
    s.overload = flag(R::kOverload) || (s.outputLoadKnown && IsOverloaded(s.outputLoad)) ? 1 : 0;

    const std::optional<double> charge = value(R::kCharge);
    s.capacityKnown = charge.has_value();
    if (charge) {
        s.batteryCapacity = static_cast<float>(ChargePercent(*charge));
    }
    const std::optional<double> runtime = value(R::kRuntime);
    s.runtimeSeconds = runtime && *runtime >= 0 && *runtime < INT_MAX
                           ? static_cast<int>(std::lround(*runtime))
                           : -1;
    s.runtimeSource = kRuntimeMeasured;
}

double CHidPowerDriver::ChargePercent(double charge) const {
    // A charge in capacity units is a share of the full charge.
    const std::optional<double> mode = m_values[Index(R::kCapacityMode)];
    const std::optional<double> full = m_values[Index(R::kFullChargeCapacity)];
    if (mode && *mode != kCapacityModePercent && full && *full > 0) {
        charge = charge * 100 / *full;
    }
    return std::clamp(charge, 0.0, 100.0);
}

bool CHidPowerDriver::Info(UpsInfo& info) const {
    if (!m_open) {
        return false;
    }
    std::lock_guard lock(m_valuesMutex);
    auto value = [this](HidPowerRole role) {
        const std::optional<double> v = m_values[Index(role)];
        return v ? static_cast<float>(*v) : 0.0f;
    };
    info.maker = m_info.manufacturer;
    info.model = m_info.product;
    info.serial = m_info.serial;
    info.ratedVoltage = value(R::kNominalInputVoltage);
    if (info.ratedVoltage == 0) {
        info.ratedVoltage = value(R::kNominalOutputVoltage);
    }
    info.ratedBatteryVoltage = value(R::kNominalBatteryVoltage);
    info.ratedFrequency = value(R::kNominalFrequency);
    info.ratedRealPower = value(R::kNominalRealPower);
    info.ratedApparentPower = value(R::kNominalApparentPower);
    if (const std::optional<double> low = m_values[Index(R::kChargeLow)]) {
        info.chargeLow = static_cast<int>(std::lround(ChargePercent(*low)));
    }
    return true;
}

const CHidPowerDriver::Binding* CHidPowerDriver::Control(HidPowerRole role) const {
    for (const Binding& b : m_bindings) {
        if (b.role == role && b.field.kind == HidReportKind::kFeature) {
            return &b;
        }
    }
    return nullptr;
}

int CHidPowerDriver::MaxTurnOffDelay() const {
    const Binding* b = Control(R::kDelayShutdown);
    if (b == nullptr) {
        return -1;
    }
    const double most =
        HidPowerScaled(b->role, b->field, HidPhysical(b->field, b->field.logicalMax)) * b->factor;
    return most >= INT_MAX ? INT_MAX : std::max(0, static_cast<int>(most));
}

bool CHidPowerDriver::CanDo(const UpsCommand& command) const {
    switch (command.kind) {
        case UpsCommandKind::TurnOff:
        case UpsCommandKind::TurnOffRestore:
        case UpsCommandKind::CancelTurnOff:
            return Control(R::kDelayShutdown) != nullptr;
        case UpsCommandKind::TestQuick:
        case UpsCommandKind::TestUntilLow:
        case UpsCommandKind::CancelTest:
            return Control(R::kTest) != nullptr;
        case UpsCommandKind::TestMinutes:
            return false;  // a power device knows no timed test
        case UpsCommandKind::BeeperToggle:
            return Control(R::kBeeper) != nullptr;
    }
    return false;
}

int CHidPowerDriver::WriteLogical(const Binding& control, std::int64_t logical, const char* what) {
    const BYTE id = control.field.reportId;
    const std::size_t length = m_descriptor.ReportLength(HidReportKind::kFeature, id);
    std::vector<BYTE> report(m_descriptor.NumberedReports() ? length : length + 1, 0);
    report[0] = id;
    // The other fields of the report keep their values.
    if (m_pDevice->GetFeatureReport(report.data(), static_cast<int>(report.size())) <= 0) {
        std::fill(report.begin() + 1, report.end(), 0);
        report[0] = id;
    }
    const bool set =
        HidSetFieldValue(control.field, report.data() + 1, report.size() - 1, logical) &&
        m_pDevice->SetFeatureReport(report.data(), static_cast<int>(report.size())) == 1;
    if (set) {
        Take(HidReportKind::kFeature, report.data(), report.size());
    }
    WatchLine(kModule, set ? kWatchProgress : kWatchError,
              "%s: %s = %lld written to feature report %02x of %s: %s", what,
              HidPowerRoleName(control.role), static_cast<long long>(logical), id,
              m_info.path.c_str(), set ? "ok" : "failed");
    return set ? 1 : 0;
}

int CHidPowerDriver::WriteValue(HidPowerRole role, double value, const char* what) {
    const Binding* b = Control(role);
    if (b == nullptr) {
        return 0;
    }
    std::int64_t logical =
        HidLogical(b->field, HidPowerUnscaled(role, b->field, value / b->factor));
    // A delay is never shorter than asked: a UPS that counts in minutes
    // must not cut the load at 60 s when the system needs 70 s to go down.
    const bool delay = role == R::kDelayShutdown || role == R::kDelayStartup;
    auto written = [&](std::int64_t l) {
        return HidPowerScaled(role, b->field, HidPhysical(b->field, l)) * b->factor;
    };
    if (delay && logical < b->field.logicalMax && written(logical) < value - 0.001) {
        ++logical;
    }
    return WriteLogical(*b, logical, what);
}

int CHidPowerDriver::Command(const UpsCommand& command) {
    const char* name = UpsCommandName(command.kind);
    if (!m_open) {
        WatchLine(kModule, kWatchWarning, "%s not sent: no USB power device connected", name);
        return 0;
    }
    if (!CanDo(command)) {
        WatchLine(kModule, kWatchWarning, "the USB power device cannot do %s; nothing sent", name);
        return 0;
    }
    switch (command.kind) {
        case UpsCommandKind::TurnOff:
            return WriteValue(R::kDelayShutdown, command.delaySeconds, name);
        case UpsCommandKind::TurnOffRestore: {
            // The restart is counted from now: after the turn-off, and the
            // UPS waits for the mains besides.
            const Binding* startup = Control(R::kDelayStartup);
            if (startup != nullptr &&
                WriteValue(R::kDelayStartup,
                           command.delaySeconds + std::max(1, command.restoreMinutes * 60),
                           name) == 0) {
                return 0;
            }
            return WriteValue(R::kDelayShutdown, command.delaySeconds, name);
        }
        case UpsCommandKind::CancelTurnOff: {
            int ok = WriteLogical(*Control(R::kDelayShutdown), kNoDelay, name);
            if (const Binding* startup = Control(R::kDelayStartup)) {
                ok = WriteLogical(*startup, kNoDelay, name) != 0 && ok != 0 ? 1 : 0;
            }
            return ok;
        }
        case UpsCommandKind::TestQuick:
            return WriteLogical(*Control(R::kTest), kTestQuick, name);
        case UpsCommandKind::TestUntilLow:
            return WriteLogical(*Control(R::kTest), kTestDeep, name);
        case UpsCommandKind::CancelTest:
            return WriteLogical(*Control(R::kTest), kTestAbort, name);
        case UpsCommandKind::BeeperToggle: {
            ReadFeatures(false);
            const std::optional<double> now = Reading(R::kBeeper);
            const double next = now && *now == kBeeperEnabled ? kBeeperDisabled : kBeeperEnabled;
            return WriteLogical(*Control(R::kBeeper), static_cast<std::int64_t>(next), name);
        }
        case UpsCommandKind::TestMinutes:
            break;
    }
    return 0;
}
