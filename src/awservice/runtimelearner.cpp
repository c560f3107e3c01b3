// Learning the battery model from the recorded discharges.
#include "awservice/runtimelearner.h"

#include "awservice/servicedatabase.h"
#include "contracts/items.h"
#include "contracts/ovlmsg.h"
#include "eventdb/historytable.h"
#include "gwcomm/batteryruntime.h"
#include "ovapi/localsystemtime.h"
#include "ovapi/watch.h"

namespace {

const char* const kModule = "AwService.exe";

std::time_t TimeOf(const SYSTEMTIME& t) {
    tm local{};
    local.tm_year = t.wYear - 1900;
    local.tm_mon = t.wMonth - 1;
    local.tm_mday = t.wDay;
    local.tm_hour = t.wHour;
    local.tm_min = t.wMinute;
    local.tm_sec = t.wSecond;
    local.tm_isdst = -1;
    return mktime(&local);
}

}  // namespace

double LearnFullSecondsAtHalfLoad(const std::vector<DischargeSample>& samples) {
    std::vector<double> models;
    std::size_t i = 0;
    while (i < samples.size()) {
        if (samples[i].mainsFailed != 1) {
            ++i;
            continue;
        }
        // One discharge: the run of samples on battery.
        std::size_t end = i;
        double loadSum = 0;
        while (end < samples.size() && samples[end].mainsFailed == 1) {
            loadSum += samples[end].loadPercent;
            ++end;
        }
        const DischargeSample& first = samples[i];
        const DischargeSample& last = samples[end - 1];
        const double seconds = std::difftime(last.at, first.at);
        const double used = first.chargePercent - last.chargePercent;
        if (seconds >= CRuntimeLearner::kLeastSeconds &&
            used >= CRuntimeLearner::kLeastChargeUsed) {
            const double model =
                FullSecondsAtHalfLoad(seconds, used, loadSum / static_cast<double>(end - i));
            if (model > 0) {
                models.push_back(model);
            }
        }
        i = end;
    }
    if (models.empty()) {
        return 0;
    }
    const std::size_t from = models.size() > CRuntimeLearner::kDischarges
                                 ? models.size() - CRuntimeLearner::kDischarges
                                 : 0;
    double sum = 0;
    for (std::size_t k = from; k < models.size(); ++k) {
        sum += models[k];
    }
    return sum / static_cast<double>(models.size() - from);
}

double CRuntimeLearner::Learn(std::time_t now) {
    if (m_pDb == nullptr || !m_pDb->IsConnected()) {
        WatchLine(kModule, kWatchDetail, "battery model not learnt: no database");
        return 0;
    }
    std::vector<DischargeSample> samples;
    {
        auto guard = m_pDb->Lock();
        const SYSTEMTIME since = LocalSystemTime(now - static_cast<std::time_t>(kDays) * 24 * 3600);
        const bool read = CHistoryTable(m_pDb->Db())
                              .Samples(CHistoryTable::Columns::kDischarge, since, nullptr,
                                       [&](const SYSTEMTIME& date, const HistorySample& h) {
                                           DischargeSample s;
                                           s.at = TimeOf(date);
                                           s.loadPercent = h.outputLoad;
                                           s.chargePercent = h.batteryCapacity;
                                           // A sample of a disconnected UPS ends a discharge.
                                           s.mainsFailed = h.disconnected == 0 ? h.mains : 0;
                                           samples.push_back(s);
                                       });
        if (!read) {
            WatchLine(
                kModule, kWatchWarning, "SQL=%s-------------------------Fail!",
                CHistoryTable::SamplesStatement(CHistoryTable::Columns::kDischarge, since, nullptr)
                    .c_str());
            return 0;
        }
    }
    const double model = LearnFullSecondsAtHalfLoad(samples);
    if (model > 0) {
        WatchLine(kModule, kWatchProgress,
                  "battery model learnt from the history: a full battery lasts %.0f s at half load",
                  model);
    } else {
        WatchLine(kModule, kWatchProgress,
                  "battery model: no discharge in the history of %d days (%zu samples)", kDays,
                  samples.size());
    }
    return model;
}

int CRuntimeLearner::Publish(COvLMsg& member, std::time_t now) {
    const double model = Learn(now);
    if (model <= 0) {
        return 0;
    }
    COvfData item;
    item.m_nID = kItemBatteryModelLearnt;
    item.Set_float(static_cast<float>(model));
    COvfDataGroup group;
    group.Add(item);
    return member.SendMsg(group, 0) != 0 ? 1 : 0;
}
