/*
 * Test helpers for the send engine: a clock that records its waits and random bounds and replays
 * scripted draws, an event log that turns each engine signal into one ordered string list, and
 * functions that seed payslips and accounts and read the payslip and archive tables back in
 * payslip_id order. EngineEvents::listen has to be called before the engine runs, since only
 * signals emitted after the connections reach the log.
 */
#include "SendFixture.h"

#include <QTest>

#include "data/Data.h"
#include "data/SqlText.h"
#include "sending/SendEngine.h"
#include "support/TestAccount.h"
#include "support/TestDatabase.h"

// Waits return at once; when events points at a list, each wait is logged there too, so it lands
// between the engine events it came between.
void RecordingClock::sleepMs(int milliseconds) {
  waitsMs << milliseconds;
  if (events) *events << QStringLiteral("wait %1").arg(milliseconds);
}

// draws holds the scripted results in order and every draw after the last is 0; the bound is kept
// whatever is returned, and the scripted value is not checked against it.
int RecordingClock::randomBelow(int bound) {
  bounds << bound;
  return draws.isEmpty() ? 0 : draws.takeFirst();
}

void EngineEvents::listen(SendEngine &engine) {
  QObject::connect(&engine, &SendEngine::progressed,
                   [this](int v) { events << QStringLiteral("progress %1").arg(v); });
  QObject::connect(&engine, &SendEngine::rowWritten,
                   [this](int i) { events << QStringLiteral("row %1").arg(i); });
  QObject::connect(&engine, &SendEngine::logLine, [this](const QString &line) {
    events << QStringLiteral("log ") + line;
    logLines << line;
  });
  QObject::connect(&engine, &SendEngine::archived,
                   [this](int i) { events << QStringLiteral("archived %1").arg(i); });
  QObject::connect(&engine, &SendEngine::statusText, [this](const QString &text) {
    events << QStringLiteral("status ") + text;
    statusTexts << text;
  });
  QObject::connect(&engine, &SendEngine::message, [this](const QString &text) {
    events << QStringLiteral("message ") + text;
    messages << text;
  });
  // Copies the pass counts into the fields and logs, for 3 sent, 1 failed and a stop, the line
  // finished 3/1 stopped.
  QObject::connect(&engine, &SendEngine::finished, [this](const SendPassResult &r) {
    sent = r.sent;
    failed = r.failed;
    stopped = r.stopped;
    recordFailed = r.recordFailed;
    events << QStringLiteral("finished %1/%2%3")
                  .arg(r.sent)
                  .arg(r.failed)
                  .arg(r.stopped ? QStringLiteral(" stopped") : QString());
  });
}

// Keeps the events whose first word is one of kinds; with a single kind that word and its space
// are cut off, so only log gives bare log lines, while several kinds keep whole events to show
// their order.
QStringList EngineEvents::only(const QStringList &kinds) const {
  QStringList out;
  for (const QString &e : events) {
    const QString kind = e.section(QLatin1Char(' '), 0, 0);
    if (!kinds.contains(kind)) continue;
    out << (kinds.size() == 1 ? e.mid(kind.size() + 1) : e);
  }
  return out;
}

// Payslip n gets a name and body numbered from 1 and sheet row n+2, so the first lands on row 3;
// ids come back in insert order, each read as the largest payslip_id.
QList<int> SendFixture::addPayslips(const QStringList &addresses, bool sent) {
  QList<int> ids;
  for (const QString &address : addresses) {
    const int n = static_cast<int>(ids.size()) + 1;
    Exec(QStringLiteral("insert into payslip(f2,email_address,html_str,send_status,"
                        "excel_file_name,row_number) values(%1,%2,%3,%4,'payroll.xls',%5)")
             .arg(QuotedSqlText(QStringLiteral("员工%1").arg(n)), QuotedSqlText(address),
                  QuotedSqlText(QStringLiteral("<p>工资条 %1</p>").arg(n)),
                  sent ? QStringLiteral("true") : QStringLiteral("false"))
             .arg(n + 2));
    ids << Scalar(QStringLiteral("select max(payslip_id) from payslip")).toInt();
  }
  return ids;
}

// The from address doubles as the login user name.
int SendFixture::addAccount(const QString &name, const QString &host, int port, const QString &from,
                            bool login) {
  TestAccount account;
  account.name = name;
  account.host = host;
  account.port = port;
  account.user = from;
  account.address = from;
  account.login = login;
  return AddTestAccount(account);
}

namespace {
// Reads the first field of every row; an SQL error prints a warning and returns an empty list,
// which looks the same as an empty result.
QVariantList column(const QString &sql) {
  QVariantList values;
  QString error;
  DbQuery &query = DataModule1->ADOQueryAccessComm;
  if (!SqlOpen(sql, query, error)) {
    qWarning("%s", qPrintable(error));
    return values;
  }
  for (; !query.eof(); query.next()) values << query.field(0);
  query.close();
  return values;
}
}  // namespace

QList<bool> SendFixture::sendStatuses() {
  QList<bool> out;
  for (const QVariant &v :
       column(QStringLiteral("select send_status from payslip order by payslip_id")))
    out << v.toBool();
  return out;
}

QStringList SendFixture::errorTexts() {
  QStringList out;
  for (const QVariant &v :
       column(QStringLiteral("select err_msg from payslip order by payslip_id")))
    out << v.toString();
  return out;
}

// Each archived payslip comes back as name:address:status, built with the || concatenation of the
// SQL dialect.
QStringList SendFixture::archive() {
  QStringList out;
  for (const QVariant &v : column(QStringLiteral(
           "select s.f2 || ':' || s.email_address || ':' || s.send_status from slip s "
           "order by s.payslip_id")))
    out << v.toString();
  return out;
}
