// What the transport module does with Qt Network (network/TransportModule.h): host look-ups
// and the account test's socket.
#include <QHostInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

#include "TransportEntries.h"

bool LookUpHost(const QString &host, QStringList &addresses) {
  // A blocking look-up. On failure addresses is left as it was; on success the results are
  // appended to what it already holds.
  const QHostInfo info = QHostInfo::fromName(host);
  if (info.error() != QHostInfo::NoError) return false;
  for (const QHostAddress &address : info.addresses()) addresses << address.toString();
  return true;
}

QIODevice *NewTestConnection(QObject *parent, bool implicitTls, const QString &caBundle) {
  // Without implicit TLS a plain TCP socket is returned and caBundle is ignored.
  if (!implicitTls) return new QTcpSocket(parent);
  auto *ssl = new QSslSocket(parent);
  if (!caBundle.isEmpty()) {
    QSslConfiguration config = ssl->sslConfiguration();
    // Adds the bundle's certificates to the default trusted set instead of replacing it.
    config.addCaCertificates(QSslCertificate::fromPath(caBundle));
    ssl->setSslConfiguration(config);
  }
  return ssl;
}

void ConnectTestConnection(QIODevice *device, const QString &host, quint16 port, QObject *context,
                           std::function<void()> settled) {
  auto *socket = static_cast<QTcpSocket *>(device);
  QObject::connect(socket, &QAbstractSocket::errorOccurred, context, [settled] { settled(); });
  // A TLS socket settles on encrypted, so the handshake is complete; a plain socket settles on
  // connected. The connections end when context is destroyed.
  if (auto *ssl = qobject_cast<QSslSocket *>(socket)) {
    QObject::connect(ssl, &QSslSocket::encrypted, context, [settled] { settled(); });
    ssl->connectToHostEncrypted(host, port);
  } else {
    QObject::connect(socket, &QTcpSocket::connected, context, [settled] { settled(); });
    socket->connectToHost(host, port);
  }
}

bool TestConnectionReady(QIODevice *device) {
  // For TLS, ready means the handshake finished, not just that TCP connected.
  if (auto *ssl = qobject_cast<QSslSocket *>(device)) return ssl->isEncrypted();
  return static_cast<QTcpSocket *>(device)->state() == QAbstractSocket::ConnectedState;
}

// Drops the connection at once and discards any pending data.
void AbortTestConnection(QIODevice *device) { static_cast<QTcpSocket *>(device)->abort(); }
