// The message window over Qt: every message is a posted QEvent to a private
// QObject living on the window's thread, so Qt's per-receiver queue gives the
// ordering, and deleting that object drops what is still queued (which in
// turn releases any thread still waiting in SendMessage).
#include "ovwnd/ovmsgwindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimerEvent>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace {

// What a sending thread waits on; shared with the queued event, which may
// outlive a sender that gave up.
struct SendState {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool handled = false;
    LRESULT result = 0;

    void Finish(bool wasHandled, LRESULT value) {
        std::lock_guard<std::mutex> guard(lock);
        if (finished) {
            return;
        }
        finished = true;
        handled = wasHandled;
        result = value;
        done.notify_all();
    }
};

const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class MessageEvent : public QEvent {
public:
    MessageEvent(UINT msg, WPARAM wParam, LPARAM lParam, std::shared_ptr<SendState> send)
        : QEvent(kMessageEvent), m_msg(msg), m_wParam(wParam), m_lParam(lParam), m_send(send) {}
    // A message dropped unhandled must not leave its sender waiting.
    ~MessageEvent() override {
        if (m_send) {
            m_send->Finish(false, 0);
        }
    }

    UINT m_msg;
    WPARAM m_wParam;
    LPARAM m_lParam;
    std::shared_ptr<SendState> m_send;
};

}  // namespace

// The QObject that receives on the window's thread. It needs no signals or
// slots, only event() and timerEvent().
class CMsgReceiver : public QObject {
public:
    explicit CMsgReceiver(COvMsgWindow::Impl* impl) : m_impl(impl) {}

protected:
    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    COvMsgWindow::Impl* m_impl;
};

struct COvMsgWindow::Impl {
    COvMsgWindow* window = nullptr;
    std::mutex lock;  // guards receiver against destruction while posting
    CMsgReceiver* receiver = nullptr;
    std::map<UINT, Handler> handlers;
    TimerHandler timerHandler;
    std::map<UINT, int> timers;  // window timer id -> Qt timer id
    std::vector<QEventLoop*> loops;
    bool endPending = false;
    int endCode = 0;

    // Queues fn for the window's thread; false when the window is gone.
    template <typename F>
    bool Queue(F fn) {
        std::lock_guard<std::mutex> guard(lock);
        if (receiver == nullptr) {
            return false;
        }
        return QMetaObject::invokeMethod(receiver, fn, Qt::QueuedConnection);
    }

    bool Post(UINT msg, WPARAM wParam, LPARAM lParam, std::shared_ptr<SendState> send) {
        std::lock_guard<std::mutex> guard(lock);
        if (receiver == nullptr) {
            return false;
        }
        QCoreApplication::postEvent(receiver, new MessageEvent(msg, wParam, lParam, send));
        return true;
    }

    UINT StartTimer(UINT id, int elapseMs) {
        StopTimer(id);
        int qtId = receiver->startTimer(std::chrono::milliseconds(elapseMs), Qt::PreciseTimer);
        if (qtId == 0) {
            return 0;
        }
        timers[id] = qtId;
        return id;
    }

    int StopTimer(UINT id) {
        auto it = timers.find(id);
        if (it == timers.end()) {
            return 0;
        }
        receiver->killTimer(it->second);
        timers.erase(it);
        return 1;
    }

    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
        return window->WindowProc(msg, wParam, lParam);
    }

    void Tick(int qtId) {
        for (const auto& [id, running] : timers) {
            if (running == qtId) {
                UINT windowId = id;  // the handler may change the map
                window->OnTimer(windowId);
                return;
            }
        }
    }

    void EndInnermost(int code) {
        if (loops.empty()) {
            endPending = true;
            endCode = code;
            return;
        }
        loops.back()->exit(code);
    }
};

bool CMsgReceiver::event(QEvent* e) {
    if (e->type() != kMessageEvent) {
        return QObject::event(e);
    }
    auto* message = static_cast<MessageEvent*>(e);
    LRESULT result = m_impl->Dispatch(message->m_msg, message->m_wParam, message->m_lParam);
    if (message->m_send) {
        message->m_send->Finish(true, result);
    }
    return true;
}

void CMsgReceiver::timerEvent(QTimerEvent* e) {
    m_impl->Tick(e->timerId());
}

COvMsgWindow::COvMsgWindow() : m_pImpl(std::make_shared<Impl>()) {
    m_pImpl->window = this;
    m_pImpl->receiver = new CMsgReceiver(m_pImpl.get());
}

COvMsgWindow::~COvMsgWindow() {
    CMsgReceiver* receiver = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_pImpl->lock);
        receiver = m_pImpl->receiver;
        m_pImpl->receiver = nullptr;
    }
    // Deleting the receiver discards its queued events, which releases any
    // sender still waiting.
    delete receiver;
}

int COvMsgWindow::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return m_pImpl->Post(msg, wParam, lParam, nullptr) ? 1 : 0;
}

LRESULT COvMsgWindow::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (IsOwnThread()) {
        return WindowProc(msg, wParam, lParam);
    }
    auto send = std::make_shared<SendState>();
    if (!m_pImpl->Post(msg, wParam, lParam, send)) {
        return 0;
    }
    std::unique_lock<std::mutex> guard(send->lock);
    send->done.wait(guard, [&] { return send->finished; });
    return send->handled ? send->result : 0;
}

int COvMsgWindow::SendMessageTimeout(UINT msg, WPARAM wParam, LPARAM lParam, int timeoutMs,
                                     LRESULT* result) {
    if (IsOwnThread()) {
        LRESULT value = WindowProc(msg, wParam, lParam);
        if (result != nullptr) {
            *result = value;
        }
        return 1;
    }
    auto send = std::make_shared<SendState>();
    if (!m_pImpl->Post(msg, wParam, lParam, send)) {
        return 0;
    }
    std::unique_lock<std::mutex> guard(send->lock);
    if (!send->done.wait_for(guard, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                             [&] { return send->finished; }) ||
        !send->handled) {
        return 0;
    }
    if (result != nullptr) {
        *result = send->result;
    }
    return 1;
}

UINT COvMsgWindow::SetTimer(UINT id, int elapseMs) {
    if (id == 0 || elapseMs < 0) {
        return 0;
    }
    if (IsOwnThread()) {
        return m_pImpl->StartTimer(id, elapseMs);
    }
    Impl* impl = m_pImpl.get();
    return m_pImpl->Queue([impl, id, elapseMs] { impl->StartTimer(id, elapseMs); }) ? id : 0;
}

int COvMsgWindow::KillTimer(UINT id) {
    if (IsOwnThread()) {
        return m_pImpl->StopTimer(id);
    }
    Impl* impl = m_pImpl.get();
    return m_pImpl->Queue([impl, id] { impl->StopTimer(id); }) ? 1 : 0;
}

int COvMsgWindow::RunModal() {
    if (m_pImpl->endPending) {
        m_pImpl->endPending = false;
        return m_pImpl->endCode;
    }
    QEventLoop loop;
    m_pImpl->loops.push_back(&loop);
    int code = loop.exec();
    m_pImpl->loops.pop_back();
    return code;
}

void COvMsgWindow::EndModal(int code) {
    // Always queued, so that an end asked for just before the loop starts
    // is seen by that loop rather than lost.
    Impl* impl = m_pImpl.get();
    m_pImpl->Queue([impl, code] { impl->EndInnermost(code); });
}

void COvMsgWindow::SetHandler(UINT msg, Handler handler) {
    m_pImpl->handlers[msg] = std::move(handler);
}

void COvMsgWindow::SetTimerHandler(TimerHandler handler) {
    m_pImpl->timerHandler = std::move(handler);
}

bool COvMsgWindow::IsOwnThread() const {
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    return m_pImpl->receiver != nullptr && m_pImpl->receiver->thread() == QThread::currentThread();
}

void COvMsgWindow::DispatchPending(int maxMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, maxMs < 0 ? 0 : maxMs);
}

LRESULT COvMsgWindow::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    auto it = m_pImpl->handlers.find(msg);
    if (it == m_pImpl->handlers.end() || !it->second) {
        return 0;
    }
    return it->second(wParam, lParam);
}

void COvMsgWindow::OnTimer(UINT id) {
    if (m_pImpl->timerHandler) {
        m_pImpl->timerHandler(id);
    }
}
