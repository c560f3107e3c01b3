// CNetMessageListener: receives the network messages of the warning
// dispatchers (this computer's and others') on the UDP port WARNING
// `netmsgport` and hands each to the agent as a pop-up line. The sender's
// name in a datagram is its own claim, so the line names the address the
// datagram really came from beside it. Datagrams that are not a message
// block are logged and dropped. Lives on the GUI thread.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <functional>
#include <memory>

#include "awsevui/agenthost.h"
#include "contracts/export.h"

class QUdpSocket;

class AW_EXPORT CNetMessageListener : public QObject {
    Q_OBJECT
public:
    explicit CNetMessageListener(std::function<void(const PopupLine&)> deliver,
                                 QObject* parent = nullptr);
    ~CNetMessageListener() override;

    // Binds to address:port (every address of this computer by default, so
    // that broadcasts arrive). true when bound; false, logged, when the port
    // is taken or not allowed (the agent goes on without network messages).
    bool Listen(quint16 port, const QHostAddress& address = QHostAddress::AnyIPv4);
    quint16 Port() const;

    // The line a datagram gives, or false for one that is no message block.
    static bool LineFor(const QByteArray& datagram, const QHostAddress& sender, PopupLine* line);

private:
    void ReadPending();

    std::function<void(const PopupLine&)> m_deliver;
    std::unique_ptr<QUdpSocket> m_pSocket;
};
