// The network message listener.
#include "awsevui/netmessagelistener.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include "ovapi/watch.h"
#include "ovwarn/netmessageblock.h"

namespace {

const char* const kModule = "AwSevUI";

}  // namespace

CNetMessageListener::CNetMessageListener(std::function<void(const PopupLine&)> deliver,
                                         QObject* parent)
    : QObject(parent), m_deliver(std::move(deliver)) {}

CNetMessageListener::~CNetMessageListener() = default;

bool CNetMessageListener::Listen(quint16 port, const QHostAddress& address) {
    auto socket = std::make_unique<QUdpSocket>();
    // Several users' agents on one computer all listen on the port.
    if (port == 0 ||
        !socket->bind(address, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        WatchLine(kModule, kWatchWarning, "network messages cannot be received on %s port %u: %s",
                  address.toString().toUtf8().constData(), port,
                  port == 0 ? "no port set" : socket->errorString().toUtf8().constData());
        return false;
    }
    connect(socket.get(), &QUdpSocket::readyRead, this, [this] { ReadPending(); });
    m_pSocket = std::move(socket);
    return true;
}

quint16 CNetMessageListener::Port() const {
    return m_pSocket ? m_pSocket->localPort() : 0;
}

bool CNetMessageListener::LineFor(const QByteArray& datagram, const QHostAddress& sender,
                                  PopupLine* line) {
    NetMessage message;
    if (!ParseNetMessageBlock(reinterpret_cast<const BYTE*>(datagram.constData()),
                              static_cast<size_t>(datagram.size()), message)) {
        return false;
    }
    // Shown as text, never as markup; invalid UTF-8 is shown replaced.
    line->level = 0;
    line->from = QString::fromUtf8(message.from.c_str()).toStdString() + " [" +
                 sender.toString().toStdString() + "]";
    line->text = QString::fromUtf8(message.text.c_str()).toStdString();
    line->event = 0;
    line->crisis = false;
    return true;
}

void CNetMessageListener::ReadPending() {
    while (m_pSocket && m_pSocket->hasPendingDatagrams()) {
        QNetworkDatagram datagram = m_pSocket->receiveDatagram(2048);
        PopupLine line;
        QHostAddress sender = datagram.senderAddress();
        if (sender.protocol() == QAbstractSocket::IPv6Protocol) {
            bool mapped = false;
            QHostAddress v4(sender.toIPv4Address(&mapped));
            if (mapped) {
                sender = v4;
            }
        }
        if (!LineFor(datagram.data(), sender, &line)) {
            WatchLine(kModule, kWatchWarning,
                      "a datagram of %lld bytes from %s is no network message: dropped",
                      static_cast<long long>(datagram.data().size()),
                      sender.toString().toUtf8().constData());
            continue;
        }
        if (m_deliver) {
            m_deliver(line);
        }
    }
}
