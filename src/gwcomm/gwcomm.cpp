// The UPS module: the channel member in front, the worker behind it.
#include "gwcomm/gwcomm.h"

#include "contracts/items.h"
#include "gwcomm/gwcommchannel.h"
#include "gwcomm/gwcommworker.h"
#include "gwcomm/upscommanddecoder.h"
#include "ovapi/journal.h"
#include "ovapi/watch.h"

namespace {
constexpr const char* kModule = "GwComm.dll";
}

CGwComm::CGwComm() : CGwComm(GwCommOptions()) {}

CGwComm::CGwComm(const GwCommOptions& options) : m_options(options) {}

CGwComm::~CGwComm() {
    // The worker first: it reads and sends through the channel until it has
    // stopped. A request that still arrives meanwhile only joins its queue.
    if (m_pWorker) {
        m_pWorker->Stop();
    }
    if (m_pChannel) {
        m_pChannel->LeaveEngine();
    }
    m_pWorker.reset();
    m_pChannel.reset();
}

int CGwComm::Initialize(int) {
    if (m_running) {
        WatchLine(kModule, kWatchWarning | kWatchInternal,
                  "CGwComm instence init fail! (already running)");
        return 0;
    }
    m_pChannel = std::make_unique<CGwCommChannel>([this](const COvfDataGroup& g) { OnGroup(g); });
    GwCommHooks hooks;
    CGwCommChannel* channel = m_pChannel.get();
    hooks.send = [this, channel](const COvfDataGroup& group) {
        {
            std::lock_guard<std::mutex> guard(m_latestLock);
            for (int i = 0; i < group.GetSize(); ++i) {
                m_latest[group.GetID(i)] = group.GetAt(i);
            }
        }
        return channel->SendMsg(group, 0);
    };
    hooks.stored = [channel] {
        COvfDataGroup stored;
        channel->GetData(stored);
        return stored;
    };
    hooks.usbDevice = m_options.usbDevice;
    hooks.signalLines = m_options.signalLines;
    hooks.replyTimeoutMs = m_options.replyTimeoutMs;
    hooks.reopenMs = m_options.reopenMs;
    m_pWorker = std::make_unique<CGwCommWorker>(std::move(hooks));
    if (m_pChannel->InitEngine(m_options.channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128) ==
        0) {
        WatchLine(kModule, kWatchError | kWatchInternal, "CGwComm instence init fail! (channel %s)",
                  m_options.channel.c_str());
        JournalStory(JournalPriority::kError, kModule, kNoJournalEvent,
                     "the UPS module cannot join the programs' channel: the UPS is not watched");
        m_pWorker.reset();
        m_pChannel.reset();
        return 0;
    }
    if (m_pWorker->Start() == 0) {
        WatchLine(kModule, kWatchError | kWatchInternal,
                  "CGwComm instence init fail! (worker thread)");
        JournalStory(JournalPriority::kError, kModule, kNoJournalEvent,
                     "the UPS module cannot start its thread: the UPS is not watched");
        m_pChannel->LeaveEngine();
        m_pWorker.reset();
        m_pChannel.reset();
        return 0;
    }
    m_running = true;
    return 1;
}

COvfDataGroup CGwComm::LatestStatus() const {
    std::lock_guard<std::mutex> guard(m_latestLock);
    COvfDataGroup status;
    for (const auto& [id, item] : m_latest) {
        status.Add(item);
    }
    return status;
}

void CGwComm::OnGroup(const COvfDataGroup& group) {
    for (int i = 0; i < group.GetSize(); ++i) {
        const COvfData& item = group.GetAt(i);
        switch (item.m_nID) {
            case kItemCmdBaseSettings:
                m_pWorker->PostReopen();
                break;
            case kItemPolarityChanged:
                m_pWorker->PostPolarity();
                break;
            case kItemIsCloseUpsTime:
            case kItemIsBatTempPer:
                m_pWorker->PostServedSettings();
                break;
            case kItemBatteryMinutes:
            case kItemBatteryModelLearnt:
                m_pWorker->PostBatteryModel();
                break;
            case kItemCmdUpsSelfTest:
            case kItemCmdUpsTurnOff:
            case kItemCmdUpsBeeper: {
                UpsCommand command;
                if (DecodeUpsCommand(item, command)) {
                    m_pWorker->PostCommand(command);
                } else {
                    WatchLine(kModule, kWatchWarning,
                              "item %u is not a command this module understands; ignored",
                              item.m_nID);
                }
                break;
            }
            case kItemCmdAnnounceFsd:
                m_pWorker->PostAnnounceFsd(item.Get_int() == 1);
                break;
            case kItemCmdLeaveUpsServer:
                m_pWorker->PostLeaveServer(item.Get_int() == 1);
                break;
            case kItemLinkTest:
                m_pWorker->PostLinkTest(item.Get_int());
                break;
            case kItemSearchRange:
                m_pWorker->PostSearchRange(std::vector<BYTE>(
                    item.Get_Buffer(), item.Get_Buffer() + item.Get_BufferLength()));
                break;
            case kItemSearchBroadcast:
                m_pWorker->PostSearchBroadcast();
                break;
            default:
                break;
        }
    }
}
