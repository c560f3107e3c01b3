// The console's single instance and its raise requests.
#include "singleinstance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include "contracts/channels.h"

namespace {

constexpr int kAnswerMs = 2000;
constexpr char kRaise = 'R';

}  // namespace

CSingleInstance::CSingleInstance() = default;
CSingleInstance::~CSingleInstance() = default;

std::string CSingleInstance::MarkerName() {
    return CRunMarker::SessionName(kConsoleMarker);
}

std::string CSingleInstance::SocketPath() {
    std::string path = CRunMarker::PathFor(MarkerName().c_str());
    const std::string lock = ".lock";
    if (path.size() > lock.size() &&
        path.compare(path.size() - lock.size(), lock.size(), lock) == 0) {
        path.resize(path.size() - lock.size());
    }
    return path + ".raise";
}

CSingleInstance::Claim CSingleInstance::Take() {
    const std::string name = MarkerName();
    if (m_marker.Create(name.c_str()) != 0) {
        return Claim::kFirst;
    }
    return CRunMarker::Exists(name.c_str()) ? Claim::kOtherRuns : Claim::kFailed;
}

bool CSingleInstance::RaiseOther() {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(SocketPath()));
    if (!socket.waitForConnected(kAnswerMs)) {
        return false;
    }
    socket.write(&kRaise, 1);
    socket.flush();
    // The first console answers once it has raised its window.
    const bool answered = socket.waitForReadyRead(kAnswerMs);
    socket.disconnectFromServer();
    return answered;
}

bool CSingleInstance::Listen(std::function<void()> raise) {
    m_raise = std::move(raise);
    m_pServer = std::make_unique<QLocalServer>();
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = QString::fromStdString(SocketPath());
    // This process holds the marker, so a socket left there is a crashed
    // console's.
    QLocalServer::removeServer(path);
    if (!m_pServer->listen(path)) {
        m_pServer.reset();
        return false;
    }
    connect(m_pServer.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = m_pServer->nextPendingConnection()) {
            connect(client, &QLocalSocket::readyRead, client, [this, client] {
                if (client->readAll().contains(kRaise) && m_raise) {
                    m_raise();
                    client->write(&kRaise, 1);
                }
            });
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        }
    });
    return true;
}
