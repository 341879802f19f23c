#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;
class QObject;

// The transport module (korvane-transport.so, beside the executable): the only part of the
// program that links libcurl and Qt Network. Mail, downloads and the account test load it on
// their first connection (Transport()), so neither library nor their TLS, Kerberos and LDAP
// libraries are loaded at every start. Plain data crosses: the module knows nothing else of
// the program.

// One SMTP session: greeting to disconnect, as SmtpClient prepared it.
struct SmtpSessionRequest {
  enum class Tls { None, Try, All };  // STARTTLS on the plain port: never, when offered, required
  QByteArray url;
  QByteArray host;  // as in the URL, for pinning its address
  quint16 port = 25;
  QByteArray from;
  QList<QByteArray> recipients;
  bool login = false;
  QByteArray user;
  QByteArray password;
  QByteArray caBundle;
  QByteArray caFile;     // the account's own, trusted besides the system's
  void *kept = nullptr;  // a connection that outlives the session (a relay), or none
  Tls tls = Tls::None;
  QString pinnedAddress;  // when given, the only addresses (comma-separated) it may use
  long connectTimeoutMs = 30000;
  long readTimeoutSeconds = 30;
  QByteArray content;
};

struct SmtpSessionOutcome {
  bool ok = false;
  bool tlsRefused = false;  // STARTTLS was required and the server offered none
  QString failure;          // empty on success
  QString primaryIp;        // the address the connection used, when one was made
  QString lastReply;        // the reply to the last command (or to the content)
};

// One IMAP connection up to the login; the commands after it are the caller's.
struct ImapConnectRequest {
  QByteArray url;
  QByteArray resolve;  // "host:port:address" pinning the connection, or empty
  bool startTls = false;
  bool login = false;
  QByteArray user;
  QByteArray password;
  QByteArray caFile;
  long connectTimeoutMs = 15000;
  long responseTimeoutSeconds = 30;
};

struct TransportEntries {
  // An HTTP download, as DownloadUrlToFile describes it.
  bool (*download)(const QString &url, const QString &path, QString &errorText);
  // The addresses of a host name; false when the look-up fails.
  bool (*lookUpHost)(const QString &host, QStringList &addresses);

  // SMTP: a kept connection lives from newSmtpConnection to dropSmtpConnection.
  void *(*newSmtpConnection)();
  void (*dropSmtpConnection)(void *connection);
  // Logs in with LOGIN when the server offers it, else with PLAIN.
  SmtpSessionOutcome (*runSmtpSession)(const SmtpSessionRequest &request);

  // IMAP: nullptr with a Chinese error text when the connection or login failed; primaryIp is
  // the address reached.
  void *(*openImap)(const ImapConnectRequest &request, QString &primaryIp, QString &errorText);
  bool (*imapSend)(void *connection, const QByteArray &bytes, int timeoutMs, QString &errorText);
  // Appends at least one byte to buffer.
  bool (*imapReceive)(void *connection, QByteArray &buffer, int timeoutMs, QString &errorText);
  void (*closeImap)(void *connection);

  // The account test's own conversation: a socket (TLS from the first byte when implicitTls,
  // trusting caBundle besides the system's), whose attempt to connect calls settled, while
  // context lives, once it connected (and finished the handshake) or failed. QIODevice tells
  // the rest: readyRead, readAll, write, errorString.
  QIODevice *(*newTestConnection)(QObject *parent, bool implicitTls, const QString &caBundle);
  void (*connectTestConnection)(QIODevice *socket, const QString &host, quint16 port,
                                QObject *context, std::function<void()> settled);
  bool (*testConnectionReady)(QIODevice *socket);
  void (*abortTestConnection)(QIODevice *socket);
};

using TransportEntriesFunction = const TransportEntries *(*)();
inline constexpr const char *kTransportModule = "korvane-transport.so";
inline constexpr const char *kTransportEntriesSymbol = "KorvaneTransportEntries";

// The module's entries, loaded on first use from any thread; nullptr with the loader's reason.
const TransportEntries *Transport(QString &errorText);
