/*
 * Runs a send pass from the command line. It starts from the stored SendOptionTexts, overlays the
 * command-line values, opens the payslip database and list, checks the accounts, and settles mails
 * left unconfirmed by an interrupted pass. It then branches to a single test mail, a dry-run
 * listing, or a full pass through SendEngine. For the pass, it pairs a blocking transport and
 * clock waits, or a threaded transport and timers inside an event loop. Every progress line is
 * flushed as it is written.
 */
#include <QEventLoop>
#include <QFileInfo>
#include <cstdio>

#include "CliCommands.h"
#include "CliOutput.h"
#include "CommandLine.h"
#include "data/Clock.h"
#include "data/Data.h"
#include "data/ProgramFolder.h"
#include "sending/BatchCheckStore.h"
#include "sending/InboxOptions.h"
#include "sending/MailAddress.h"
#include "sending/MailLedger.h"
#include "sending/MailTransport.h"
#include "sending/PayslipList.h"
#include "sending/PdfStore.h"
#include "sending/SendEngine.h"
#include "sending/SendEstimate.h"
#include "sending/SendLimitOptions.h"
#include "sending/SendOptions.h"
#include "sending/SendPacer.h"
#include "sending/SendSettings.h"
#include "sending/TestMail.h"

namespace {
// Each line as it happens: a caller watching the output (or a crash) sees how far it got.
void say(const QString &line) {
  WriteOut(line + QLatin1Char('\n'));
  // Without the flush, piped stdout would be block-buffered and a watcher would see nothing until
  // the buffer filled or the process exited.
  std::fflush(stdout);
}

// The options of Mass.ini, or the built-in settings when there is none.
SendOptionTexts storedOptions(const QString &folder) { return SendSettings(folder).optionTexts(); }

// The id only reaches the SQL text after being converted to int and back, so a non-numeric id
// yields false without any query.
bool accountExists(DbQuery &query, const QString &id) {
  int number = 0;
  bool isNumber = false;
  number = id.toInt(&isNumber);
  QString error;
  return isNumber &&
         SqlOpen(QStringLiteral("select count(*) from smtp_server where server_id=") +
                     QString::number(number),
                 query, error) &&
         query.field(0).toInt() > 0;
}

// The first unsent payslip, as its mail would go out, to the given address alone; nothing in
// the database changes.
int testMail(DbQuery &query, const PayslipList &list, const SendOptions &options,
             const QString &given) {
  QString address;
  // CheckMailAddress writes the normalised address into address, and that address is the one used
  // from here on.
  const MailAddressProblem problem = CheckMailAddress(given, address);
  if (problem != MailAddressProblem::None)
    return Fail(QStringLiteral("--test-to: ") + MailAddressProblemText(problem, given));
  // Finds the first row whose sendStatus is false, whether or not it is selected.
  int index = 0;
  while (index < list.count() && list.row(index).sendStatus) ++index;
  if (index == list.count()) return Fail(SendTexts::NothingToSend);
  SmtpAccount account;
  QString error;
  if (!GetSMTPServerInfo(query, Clock::instance(), options.serverId, options.inTurn, account,
                         error))
    return Fail(error);
  MimeMessage message;
  PrepareTestMail(message, list.row(index), options, account.emailAddress, address);
  // The mail carries the PDF stored for that payslip, as a real send would.
  if (!UseStoredPdfMail(query, list.row(index).payslipId, message, error)) return Fail(error);
  bool sent = false;
  DirectMailTransport transport(Clock::instance());
  // The direct transport blocks this thread, so the callback has already run when sent is read
  // below.
  transport.send(message, account, [&](bool ok, const QString &errorText) {
    sent = ok;
    error = errorText;
  });
  say(TestMailResultText(sent, address, error));
  return sent ? 0 : 1;
}

// Mails an interrupted pass left marked as under way: listed as "待确认" until the user says
// whether they went out. 0 when none is left unsettled.
int settleUnconfirmed(DbQuery &query, CommandLine &line) {
  // Returns 0 straight away when no mail is in flight, so --unconfirmed matters only after an
  // interrupted pass.
  const QList<InFlightMail> mails = UnconfirmedMails(query);
  if (mails.isEmpty()) return 0;
  const QString choice = line.value(QStringLiteral("unconfirmed"));
  // Any other value, including an absent option, lists each pending mail on stdout and then stops
  // with a usage error.
  if (choice != QLatin1String("resend") && choice != QLatin1String("sent")) {
    for (const InFlightMail &m : mails)
      say(QStringLiteral("待确认\t") + m.name + QLatin1Char('\t') + m.address + QLatin1Char('\t') +
          m.accountName);
    return line.usageError(
        QStringLiteral("上次发送中断时以上工资条正在发送，无法确定是否已发出；"
                       "请用 --unconfirmed resend 重新发送，或 --unconfirmed sent 标记为已发送"));
  }
  for (const InFlightMail &m : mails) {
    QString error;
    // A choice of sent marks the mail as delivered; resend passes false. The first database error
    // aborts the loop.
    if (!SettleUnconfirmedMail(query, m.payslipId, choice == QLatin1String("sent"), error))
      return Fail(QStringLiteral("打开数据库错误：") + error);
  }
  return 0;
}

// Here limit 0 means no limit. For example, limit 5 with 12 selected estimates 5 mails, while
// limit 5 with 3 selected estimates 3.
int dryRun(DbQuery &query, const PayslipList &list, const SendOptions &options, int limit) {
  // The estimate goes to stderr: stdout stays one line per mail for scripts.
  const int mails = limit > 0 ? qMin(limit, list.selectedCount()) : list.selectedCount();
  const QByteArray estimate =
      SendEstimateText(EstimateSend(query, Clock::instance(), options, mails)).toUtf8() + '\n';
  // fputs writes straight to stderr, bypassing WriteOut.
  std::fputs(estimate.constData(), stderr);
  int shown = 0;
  for (int i = 0; i < list.count() && (limit == 0 || shown < limit); ++i) {
    if (!list.isSelected(i)) continue;
    const PayslipRow &row = list.row(i);
    SmtpAccount account;
    QString error;
    // The account is looked up per row; when none is found, its error text takes the place of the
    // server name in that line.
    const bool found = GetSMTPServerInfo(query, Clock::instance(), options.serverId, options.inTurn,
                                         account, error);
    const QString subject =
        options.addNameToTitle ? GetTitleWithName(row.f2, options.emailTitle) : options.emailTitle;
    say(row.emailAddress + QLatin1Char('\t') + (found ? account.serverName : error) +
        QLatin1Char('\t') + subject);
    ++shown;
  }
  return 0;
}
}  // namespace

int RunSendCommand(const QStringList &args) {
  CommandLine line(QStringLiteral("send"));
  int status = 0;
  if (!line.parse(args, 0, 0, status)) return status;
  // --account pins one account while --rotate turns on rotation, so the two cannot be combined.
  if (line.isSet(QStringLiteral("account")) && line.isSet(QStringLiteral("rotate")))
    return line.usageError(QStringLiteral("--account and --rotate exclude each other"));
  int number = 0;
  int limit = 0;
  int account = 0;
  // The minimum for account is 1 and for limit is 0; limit 0 later means send everything selected.
  if (!line.intValue(QStringLiteral("account"), 1, account, status) ||
      !line.intValue(QStringLiteral("limit"), 0, limit, status))
    return status;

  QString folder;
  if (!line.folderValue(folder, status)) return status;
  SendOptionTexts texts = storedOptions(folder);
  // Each given option must be an integer of at least 0 and replaces the stored text. For example,
  // --after 50 sets sendCnt to "50".
  for (const auto &[name, target] : {std::pair{QStringLiteral("interval"), &texts.interval},
                                     std::pair{QStringLiteral("after"), &texts.sendCnt},
                                     std::pair{QStringLiteral("pause"), &texts.waitSecond}}) {
    if (!line.isSet(name)) continue;
    if (!line.intValue(name, 0, number, status)) return status;
    *target = QString::number(number);
  }
  // Choosing an account explicitly turns rotation off, even if it was stored as on.
  if (line.isSet(QStringLiteral("account"))) {
    texts.serverId = QString::number(account);
    texts.inTurn = false;
  }
  if (line.isSet(QStringLiteral("rotate"))) texts.inTurn = true;
  if (line.isSet(QStringLiteral("subject")))
    texts.emailTitle = line.value(QStringLiteral("subject"));
  // These flags can only switch a setting on; a stored true cannot be turned off from the command
  // line.
  if (line.isSet(QStringLiteral("add-name"))) texts.addName = true;
  if (line.isSet(QStringLiteral("random"))) texts.random = true;

  if (!QFileInfo::exists(PayslipDatabasePath(folder)))
    return Fail(QStringLiteral("no payslip.mdb in ") + folder);
  DbConnection connection;
  DbQuery query(connection);
  PayslipList list;
  QString error;
  if (!OpenPayslipDatabase(connection, folder, error) || !list.open(query, error))
    return Fail(QStringLiteral("打开数据库错误：") + error);

  // A stored account that no longer exists counts as none chosen, as in the send window.
  const bool chosen = !texts.serverId.isEmpty() && accountExists(query, texts.serverId);
  // A nonexistent account given on the command line is an error, whereas a stale stored one is
  // simply cleared below.
  if (line.isSet(QStringLiteral("account")) && !chosen)
    return Fail(QStringLiteral("unknown account: ") + texts.serverId);
  if (!chosen) texts.serverId.clear();
  switch (CheckSendAccounts(query, texts.inTurn, chosen)) {
    case AccountCheck::Go:
      break;
    case AccountCheck::ChooseAccount:
      return Fail(SendTexts::ChooseAccount + QStringLiteral(" (--account ID or --rotate)"));
    case AccountCheck::NoAccount:
      return Fail(SendTexts::NoAccount + QStringLiteral(" (korvane-cli account add)"));
  }
  SendOptions options;
  if (!ReadSendOptions(texts, options, error)) return Fail(error);
  const SendLimitOptions stored = ReadSendLimitOptions(folder);
  // Each of these is on when either the flag or the stored setting is on.
  options.deferOnLimits = line.isSet(QStringLiteral("defer-on-limits")) || stored.deferOnLimits;
  options.parallel = line.isSet(QStringLiteral("parallel")) || stored.parallel;
  options.readReceipt =
      line.isSet(QStringLiteral("read-receipt")) || ReadInboxOptions(folder).readReceipt;
  // Only an explicit --parallel is rejected here; a stored parallel without rotation just leaves
  // sideBySide false.
  if (line.isSet(QStringLiteral("parallel")) && !options.inTurn)
    return line.usageError(QStringLiteral("--parallel needs rotation (--rotate)"));
  // A nonzero result is either the usage error that lists the pending mails or a database failure.
  if (const int settled = settleUnconfirmed(query, line); settled != 0) return settled;
  // The settled rows read again: one marked sent is no longer to send.
  if (!list.open(query, error)) return Fail(QStringLiteral("打开数据库错误：") + error);

  // The test mail is handled before selection, dry run and batch checks, and changes nothing in
  // the database.
  if (line.isSet(QStringLiteral("test-to")))
    return testMail(query, list, options, line.value(QStringLiteral("test-to")));
  list.selectUnsent();
  // Having nothing to send is not an error, so the command exits with 0.
  if (list.selectedCount() == 0) {
    say(SendTexts::NothingToSend);
    return 0;
  }
  // A dry run returns before the stored batch check, so its findings neither block nor appear.
  if (line.isSet(QStringLiteral("dry-run"))) return dryRun(query, list, options, limit);

  QList<BatchFinding> findings;
  if (!CheckStoredBatch(connection, findings, error))
    return Fail(QStringLiteral("打开数据库错误：") + error);
  QString findingLines;
  for (const BatchFinding &f : findings) findingLines += FindingTabLine(f) + QLatin1Char('\n');
  // Findings block the pass only when NeedsConfirmation says so and --accept-warnings is absent;
  // otherwise they are printed ahead of the pass.
  if (NeedsConfirmation(findings) && !line.isSet(QStringLiteral("accept-warnings"))) {
    return Fail(QStringLiteral("发送前检查发现以下问题，未发送：\n") + findingLines +
                QStringLiteral("(korvane-cli check lists them; --accept-warnings sends anyway)"));
  }
  WriteOut(findingLines);

  // One account after the other, the sessions and waits block this thread. Side by side, each
  // account's session runs on a thread of its own and the pass runs in an event loop.
  DirectMailTransport direct(Clock::instance());
  ClockPacer clockWaits(Clock::instance());
  ThreadedMailTransport threaded(Clock::instance());
  TimerPacer timers;
  // Both transports and both pacers are constructed, but only the chosen pair is referenced by the
  // engine.
  const bool sideBySide = options.parallel && options.inTurn;
  MailTransport &transport = sideBySide ? static_cast<MailTransport &>(threaded) : direct;
  SendPacer &pacer = sideBySide ? static_cast<SendPacer &>(timers) : clockWaits;
  SendEngine engine(connection, Clock::instance(), transport, pacer);
  // The limit is passed through unchanged, including 0.
  engine.setMailLimit(limit);
  SendPassResult result;
  QEventLoop passLoop;
  QObject::connect(&engine, &SendEngine::logLine, say);
  QObject::connect(&engine, &SendEngine::message, say);
  // Storing the result and quitting the loop is what ends passLoop.exec below.
  QObject::connect(&engine, &SendEngine::finished, [&result, &passLoop](const SendPassResult &r) {
    result = r;
    passLoop.quit();
  });
  // No read of ours stays open across the pass (see SendEngine::start).
  query.close();
  const SendEngine::Start started = engine.start(list, options);
  if (started == SendEngine::Start::Refused) return Fail(engine.refusal());
  // QEventLoop::quit has no effect before exec, so entering the loop after the engine has already
  // finished would block; the isRunning check avoids that.
  if (started == SendEngine::Start::Started && engine.isRunning()) passLoop.exec();
  // A failure to record results takes precedence over the sent and failed counts.
  if (result.recordFailed) return Fail(result.recordError);
  say(SendTexts::EndOfPass(result.sent, result.failed));
  // Exits with 1 when any mail failed, even if others went out.
  return result.failed > 0 ? 1 : 0;
}
