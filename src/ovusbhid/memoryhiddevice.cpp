// In-memory HID device.
#include "ovusbhid/memoryhiddevice.h"

#include <algorithm>
#include <cstring>

CMemoryHidDevice::CMemoryHidDevice(IUsbClock& clock, int outputReportLength)
    : m_clock(clock), m_outputLength(outputReportLength) {}

std::vector<HidDeviceInfo> CMemoryHidDevice::Enumerate() {
    std::lock_guard lock(m_mutex);
    return m_present;
}

bool CMemoryHidDevice::PresentLocked(const std::string& path) const {
    return std::any_of(m_present.begin(), m_present.end(),
                       [&](const HidDeviceInfo& d) { return d.path == path; });
}

int CMemoryHidDevice::Open(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_open.clear();
    if (!PresentLocked(path)) {
        return 0;
    }
    m_open = path;
    m_opened.push_back(path);
    return 1;
}

void CMemoryHidDevice::Close() {
    std::lock_guard lock(m_mutex);
    m_open.clear();
}

int CMemoryHidDevice::OutputReportLength() {
    std::lock_guard lock(m_mutex);
    return m_open.empty() ? 0 : m_outputLength;
}

int CMemoryHidDevice::ReadReport(BYTE* buffer, int size, int timeoutMs) {
    for (int pass = 0; pass < 2; ++pass) {
        {
            std::lock_guard lock(m_mutex);
            if (m_open.empty() || !PresentLocked(m_open)) {
                return -1;
            }
            if (!m_input.empty()) {
                Report report = std::move(m_input.front());
                m_input.pop_front();
                const int n = std::min(size, static_cast<int>(report.size()));
                std::memcpy(buffer, report.data(), static_cast<std::size_t>(n));
                return n;
            }
        }
        if (pass == 0) {
            m_clock.SleepMs(timeoutMs);
        }
    }
    return 0;
}

int CMemoryHidDevice::WriteReport(const BYTE* report, int length, int /*timeoutMs*/) {
    std::function<void(const Report&)> responder;
    Report written(report, report + std::max(length, 0));
    {
        std::lock_guard lock(m_mutex);
        ++m_attempts;
        if (m_open.empty() || !PresentLocked(m_open) || length != m_outputLength) {
            return -1;
        }
        if (m_writeResult != 1) {
            return m_writeResult;
        }
        m_written.push_back(written);
        responder = m_responder;
    }
    if (responder) {
        responder(written);
    }
    return 1;
}

int CMemoryHidDevice::Reset(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_resets.push_back(path);
    return PresentLocked(path) ? m_resetResult : 0;
}

void CMemoryHidDevice::Plug(const std::string& path, UINT vendorId, UINT productId) {
    std::lock_guard lock(m_mutex);
    m_present.push_back({path, vendorId, productId});
}

void CMemoryHidDevice::Plug(const HidDeviceInfo& info, std::vector<BYTE> descriptor) {
    std::lock_guard lock(m_mutex);
    m_present.push_back(info);
    std::erase_if(m_descriptors, [&](const auto& d) { return d.first == info.path; });
    m_descriptors.emplace_back(info.path, std::move(descriptor));
}

std::vector<BYTE> CMemoryHidDevice::ReportDescriptor(const std::string& path) {
    std::lock_guard lock(m_mutex);
    if (!PresentLocked(path)) {
        return {};
    }
    for (const auto& d : m_descriptors) {
        if (d.first == path) {
            return d.second;
        }
    }
    return {};
}

int CMemoryHidDevice::GetFeatureReport(BYTE* buffer, int size) {
    std::lock_guard lock(m_mutex);
    if (buffer == nullptr || size < 1 || m_open.empty() || !PresentLocked(m_open)) {
        return -1;
    }
    for (const Report& r : m_features) {
        if (!r.empty() && r[0] == buffer[0]) {
            const int n = std::min(size, static_cast<int>(r.size()));
            std::memcpy(buffer, r.data(), static_cast<std::size_t>(n));
            return n;
        }
    }
    return -1;  // as a device stalls on a report it does not have
}

int CMemoryHidDevice::SetFeatureReport(const BYTE* report, int length) {
    std::lock_guard lock(m_mutex);
    if (report == nullptr || length < 1 || m_open.empty() || !PresentLocked(m_open)) {
        return -1;
    }
    Report written(report, report + length);
    m_featureWrites.push_back(written);
    for (Report& r : m_features) {
        if (!r.empty() && r[0] == written[0]) {
            r = written;
            return 1;
        }
    }
    m_features.push_back(std::move(written));
    return 1;
}

void CMemoryHidDevice::QueueDeviceInput(const Report& report) {
    Report withZero{0};
    withZero.insert(withZero.end(), report.begin(), report.end());
    QueueInput(withZero);
}

void CMemoryHidDevice::SetFeature(const Report& report) {
    std::lock_guard lock(m_mutex);
    for (Report& r : m_features) {
        if (!r.empty() && !report.empty() && r[0] == report[0]) {
            r = report;
            return;
        }
    }
    m_features.push_back(report);
}

std::vector<CMemoryHidDevice::Report> CMemoryHidDevice::FeatureWrites() const {
    std::lock_guard lock(m_mutex);
    return m_featureWrites;
}

void CMemoryHidDevice::Unplug(const std::string& path) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_present, [&](const HidDeviceInfo& d) { return d.path == path; });
}

void CMemoryHidDevice::QueueInput(const Report& report) {
    std::lock_guard lock(m_mutex);
    m_input.push_back(report);
}

void CMemoryHidDevice::SetWriteResult(int result) {
    std::lock_guard lock(m_mutex);
    m_writeResult = result;
}

void CMemoryHidDevice::SetResetResult(int result) {
    std::lock_guard lock(m_mutex);
    m_resetResult = result;
}

void CMemoryHidDevice::SetResponder(std::function<void(const Report&)> responder) {
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

std::vector<CMemoryHidDevice::Report> CMemoryHidDevice::Written() const {
    std::lock_guard lock(m_mutex);
    return m_written;
}

int CMemoryHidDevice::WriteAttempts() const {
    std::lock_guard lock(m_mutex);
    return m_attempts;
}

std::vector<std::string> CMemoryHidDevice::ResetPaths() const {
    std::lock_guard lock(m_mutex);
    return m_resets;
}

std::vector<std::string> CMemoryHidDevice::OpenedPaths() const {
    std::lock_guard lock(m_mutex);
    return m_opened;
}

std::string CMemoryHidDevice::OpenPath() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}
