/*
 * Runs the Python HTTP server script as a child process that serves the temporary www folder.
 * start turns each option into a command-line flag with a "path=value" argument, then reads stdout
 * until a first line "PORT <n>" gives the port. requests() reads back the JSON lines the script
 * writes to requests.log, one per request.
 */
#include "HttpTestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include "TestPaths.h"

namespace {
constexpr int kStartTimeoutMs = 10000;
}  // namespace

// The www folder exists from construction on, so putFile works before start.
HttpTestServer::HttpTestServer() { QDir(dir_.path()).mkpath(QStringLiteral("www")); }

HttpTestServer::~HttpTestServer() { stop(); }

QString HttpTestServer::root() const { return dir_.path() + QStringLiteral("/www/"); }

bool HttpTestServer::putFile(const QString &relativePath, const QByteArray &content) {
  const QString path = root() + relativePath;
  // Intermediate folders are made, so a relative path such as "a/b/c.txt" works.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         file.write(content) == content.size();
}

QString HttpTestServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

bool HttpTestServer::start(const Options &options) {
  QStringList args{SourceDir() + QStringLiteral("/tests/support/http_server.py"),
                   QStringLiteral("--root"), root(), QStringLiteral("--log"),
                   dir_.path() + QStringLiteral("/requests.log")};
  // For example, status 404 on "/missing" becomes "--status /missing=404"; the other option lists
  // below follow the same pattern.
  for (const auto &[path, code] : options.statuses)
    args << QStringLiteral("--status") << QStringLiteral("%1=%2").arg(path).arg(code);
  for (const auto &[path, target] : options.redirects)
    args << QStringLiteral("--redirect") << path + QLatin1Char('=') + target;
  for (const auto &[path, seconds] : options.delays)
    args << QStringLiteral("--delay") << QStringLiteral("%1=%2").arg(path).arg(seconds);
  for (const auto &[path, bytes] : options.truncations)
    args << QStringLiteral("--truncate") << QStringLiteral("%1=%2").arg(path).arg(bytes);
  // The script's stderr goes straight to the test's stderr, while stdout stays readable for the
  // port line.
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(SystemPython(), args);
  if (!process_.waitForStarted(kStartTimeoutMs)) {
    qWarning("cannot start %s: %s", qPrintable(SystemPython()), qPrintable(process_.errorString()));
    return false;
  }
  QByteArray line;
  // Output can arrive in pieces, so reading goes on until a whole line is in; each wait may take
  // up to ten seconds.
  while (!line.contains('\n')) {
    if (!process_.waitForReadyRead(kStartTimeoutMs)) {
      qWarning("the HTTP test server did not report its port");
      stop();
      return false;
    }
    line += process_.readAllStandardOutput();
  }
  const QByteArray first = line.left(line.indexOf('\n')).trimmed();
  if (!first.startsWith("PORT ")) return false;
  // "PORT 8123" gives mid(5) = "8123", and a value that does not parse gives 0 and so false.
  port_ = first.mid(5).toInt();
  return port_ > 0;
}

void HttpTestServer::stop() {
  // A server that is not running is left alone, so the destructor is harmless after a failed or
  // missing start.
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  // A polite terminate first; only after three seconds without an exit is the process killed.
  if (!process_.waitForFinished(3000)) {
    process_.kill();
    process_.waitForFinished(3000);
  }
}

QList<HttpTestServer::Request> HttpTestServer::requests() const {
  QList<Request> out;
  QFile log(dir_.path() + QStringLiteral("/requests.log"));
  if (!log.open(QIODevice::ReadOnly)) return out;
  // Blank lines are skipped; a line that is not a JSON object yields an empty object, so its entry
  // has an empty path and zero times.
  for (const QByteArray &line : log.readAll().split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    out.append(
        {o.value(QStringLiteral("path")).toString(), o.value(QStringLiteral("start")).toDouble(),
         o.value(QStringLiteral("end")).toDouble(), o.value(QStringLiteral("headers")).toObject()});
  }
  return out;
}
