// CFirstUpsDriver: the first of several drivers whose UPS answers. Open
// tries them in order and keeps the first that opens; everything else goes
// to that one. The USB port tries the Megatec serial bridges, then the USB
// power-device class; the automatic port a power device first, then the
// Megatec lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "gwcomm/upsdriver.h"

class AW_EXPORT CFirstUpsDriver : public CUpsDriver {
public:
    CFirstUpsDriver(std::vector<std::unique_ptr<CUpsDriver>> candidates, const char* name);
    ~CFirstUpsDriver() override;

    int Open() override;
    int Poll(UpsStatus& status) override;
    int Command(const UpsCommand& command) override;
    void Close() override;
    bool Info(UpsInfo& info) const override;
    // The driver in use's name once one is open.
    const char* Name() const override;
    bool PortUnavailable() const override;
    int MaxTurnOffDelay() const override;
    bool PollPacedByTheUps() const override;
    bool CanDo(const UpsCommand& command) const override;
    void SetChangeHandler(std::function<void()> handler) override;

private:
    std::vector<std::unique_ptr<CUpsDriver>> m_candidates;
    CUpsDriver* m_pActive = nullptr;
    std::string m_name;
};
