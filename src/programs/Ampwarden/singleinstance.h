// One console per user session: the running marker "Global\\AmpwardenUI"
// of this session, and a local socket beside it through which a second
// start asks the first console to bring its window forward before it ends.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "ovapi/runmarker.h"

class QLocalServer;

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim { kFirst, kOtherRuns, kFailed };

    CSingleInstance();
    ~CSingleInstance() override;

    // Takes this session's marker.
    Claim Take();
    // From the second console: asks the first to show its window. true when
    // it answered.
    static bool RaiseOther();
    // From the first: calls raise (on this thread) for every request.
    bool Listen(std::function<void()> raise);

    // The marker's name for this session.
    static std::string MarkerName();
    static std::string SocketPath();

private:
    CRunMarker m_marker;
    std::unique_ptr<QLocalServer> m_pServer;
    std::function<void()> m_raise;
};
