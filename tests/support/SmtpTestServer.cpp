/*
 * Runs the Python SMTP script as a child process, turning the options into command-line flags. It
 * learns the port from a "LISTENING <port>" line on the script's stdout and stops the script by
 * closing its stdin. The script's stderr is forwarded to the test output. Received messages are
 * read back from received.jsonl and the .eml files the script writes into the temporary folder.
 */
#include "SmtpTestServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>

#include "TestPaths.h"

SmtpTestServer::~SmtpTestServer() { stop(); }

bool SmtpTestServer::start() { return start(Options()); }

bool SmtpTestServer::start(const Options &options) {
  // Folder, user and password are always passed; every other flag is added only when its option
  // differs from the default.
  QStringList args{TestDataDir() + QStringLiteral("/support/smtp_server.py"),
                   QStringLiteral("--dir"),
                   dir_.path(),
                   QStringLiteral("--user"),
                   options.user,
                   QStringLiteral("--password"),
                   options.password};
  if (options.tls == Tls::StartTls) args << QStringLiteral("--tls") << QStringLiteral("starttls");
  if (options.tls == Tls::Implicit) args << QStringLiteral("--tls") << QStringLiteral("implicit");
  if (options.authRequired) args << QStringLiteral("--auth-required");
  if (!options.certificateNames.isEmpty())
    args << QStringLiteral("--certificate-names") << options.certificateNames;
  for (const QString &address : options.refuseRecipients)
    args << QStringLiteral("--refuse-rcpt") << address;
  if (!options.replyToMail.isEmpty()) args << QStringLiteral("--reply-mail") << options.replyToMail;
  if (!options.replyToData.isEmpty()) args << QStringLiteral("--reply-data") << options.replyToData;
  if (options.dropInData) args << QStringLiteral("--drop-in-data");
  if (options.silent) args << QStringLiteral("--silent");
  if (!options.greeting.isEmpty()) args << QStringLiteral("--greeting") << options.greeting;
  if (!options.replyToDataCommand.isEmpty())
    args << QStringLiteral("--reply-data-command") << options.replyToDataCommand;
  if (options.dropAfterData) args << QStringLiteral("--drop-after-data");
  if (options.silentAfterGreeting) args << QStringLiteral("--silent-after-greeting");
  if (options.silentAfterData) args << QStringLiteral("--silent-after-data");
  if (options.tlsHandshakeFails) args << QStringLiteral("--tls-handshake-fails");
  if (options.replyDelayMs > 0)
    args << QStringLiteral("--reply-delay-ms") << QString::number(options.replyDelayMs);
  if (options.dataDelayMs > 0)
    args << QStringLiteral("--delay-data-ms") << QString::number(options.dataDelayMs);
  if (!options.authOffer.isEmpty()) args << QStringLiteral("--auth-offer") << options.authOffer;
  if (options.stopReadingInData) args << QStringLiteral("--stop-reading-in-data");

  // Only stderr is forwarded; stdout stays with this process so the LISTENING line can be read.
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(SystemPython(), args);
  if (!process_.waitForStarted(10000)) {
    qWarning("smtp_server.py did not start: %s", qPrintable(process_.errorString()));
    return false;
  }
  QByteArray output;
  const QDeadlineTimer deadline(20000);
  while (!deadline.hasExpired()) {
    // Clamped to at least 1 ms, so the wait never gets 0 or a negative value, which Qt takes as
    // waiting forever. The loop ends when the script closes stdout or exits.
    if (!process_.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
      break;
    // Output accumulates because the line can arrive in pieces.
    output += process_.readAllStandardOutput();
    const qsizetype at = output.indexOf("LISTENING ");
    // The port is read only once its newline has arrived. For "LISTENING 40123\n": at = 0, end =
    // 15, and mid(10, 5) gives "40123".
    const qsizetype end = at >= 0 ? output.indexOf('\n', at) : -1;
    if (end > at) {
      port_ = static_cast<quint16>(output.mid(at + 10, end - at - 10).trimmed().toUInt());
      // A number that does not parse gives 0 and is reported as false.
      return port_ != 0;
    }
  }
  qWarning("smtp_server.py did not start listening: %s", output.constData());
  // Reached when the deadline passes or the script stops writing without a LISTENING line; the
  // process is ended before returning.
  stop();
  return false;
}

void SmtpTestServer::stop() {
  // Does nothing when the script is not running, so the destructor may call it after an explicit
  // stop.
  if (process_.state() == QProcess::NotRunning) return;
  process_.closeWriteChannel();  // the script serves until its stdin closes
  // A script that ignores the closed stdin for five seconds is killed.
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

QString SmtpTestServer::certificatePath() const {
  return dir_.filePath(QStringLiteral("server-cert.pem"));
}

QList<QJsonObject> SmtpTestServer::received() const {
  QList<QJsonObject> records;
  QFile file(dir_.filePath(QStringLiteral("received.jsonl")));
  if (!file.open(QIODevice::ReadOnly)) return records;
  // Blank lines are skipped; a line that is not valid JSON gives an empty object.
  for (const QByteArray &line : file.readAll().split('\n')) {
    if (!line.trimmed().isEmpty()) records << QJsonDocument::fromJson(line).object();
  }
  return records;
}

QByteArray SmtpTestServer::rawMessage(const QJsonObject &record) const {
  // The record's eml is a file name inside the server's folder; an unreadable file gives an empty
  // array.
  QFile file(dir_.filePath(record.value(QStringLiteral("eml")).toString()));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
