// The awkward rows of real payrolls from the workbook to the SMTP server, through korvane-cli:
// convert (the e-mail column, the check, --accept-warnings), check, send and its test mail.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include "data/Data.h"
#include "data/SqlText.h"
#include "support/CliRun.h"
#include "support/SmtpTestServer.h"
#include "support/TestPaths.h"

namespace {
// Path of the fixture workbook that convert reads. Sheet 1 holds a manager's address in column 3
// and each employee's own address in column 4. Sheet 2 holds the awkward rows listed in
// kAwkwardFindings.
QString workbook() { return TestDataDir() + QStringLiteral("/payslip/fixtures/recipients.xlsx"); }

// Empty lines are dropped, so a trailing newline or a blank line in the CLI output adds no element
// to the lists being compared.
QStringList lines(const QString &text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

// A program folder with payslip.mdb, one account pointing at the fixture server and the
// archive rows given ("name|address", in archive order).
struct Folder {
  // The temporary directory goes when the Folder is destroyed, so each test starts with its own
  // program folder and database.
  QTemporaryDir dir;
  QString path() const { return dir.path(); }

  // Adds one account with the CLI, pointed at the fixture server with --no-login. It then inserts
  // each "name|address" entry into slip with send_status 1. It returns false at the first step
  // that fails, and the caller's QVERIFY stops the test there.
  bool setUp(const SmtpTestServer &server, const QStringList &archived = {}) {
    const CliRun add = RunCli({"account", "add", "--folder", path(), "--name", "本机", "--host",
                               server.host(), "--port", QString::number(server.port()), "--from",
                               "hr@example.com", "--no-login"});
    // A non-zero exit means the account was not added, so no archive rows are inserted.
    if (add.status != 0) return false;
    for (const QString &a : archived) {
      const QStringList f = a.split(QLatin1Char('|'));
      // Both values go through QuotedSqlText rather than being pasted raw into the statement text.
      if (!exec(QStringLiteral("insert into slip(f2,email_address,send_status) values(%1,%2,1)")
                    .arg(QuotedSqlText(f[0]), QuotedSqlText(f[1]))))
        return false;
    }
    return true;
  }
  // Each statement gets a fresh connection to the folder's payslip database. The error text from
  // SqlExec is dropped, so a failure shows only as false.
  bool exec(const QString &sql) const {
    DbConnection connection;
    connection.setDatabasePath(PayslipDatabasePath(path() + QLatin1Char('/')));
    DbQuery query(connection);
    QString error;
    return SqlExec(sql, query, error);
  }
  // "row:f2:email_address:send_status" in batch order, or one count.
  QStringList query(const QString &sql) const {
    DbConnection connection;
    connection.setDatabasePath(PayslipDatabasePath(path() + QLatin1Char('/')));
    DbQuery q(connection);
    QString error;
    QStringList out;
    if (!SqlOpen(sql, q, error)) return {error};
    for (; !q.eof(); q.next()) {
      QStringList fields;
      // The field count is read from the record, so a select with any number of columns works. A
      // null field becomes an empty string, which is why a null err_msg shows as "1:".
      for (int i = 0; i < q.sqlQuery().record().count(); ++i) fields << q.field(i).toString();
      out << fields.join(QLatin1Char(':'));
    }
    return out;
  }
  // The batch in insertion order (payslip_id). Tests take it before and after a step to prove that
  // the step left it unchanged.
  QStringList batch() const {
    return query(
        QStringLiteral("select row_number,f2,email_address,send_status from payslip "
                       "order by payslip_id"));
  }
  // The caller's options (sheet, --email-col, --accept-warnings) come after the fixed workbook and
  // folder arguments.
  CliRun convert(const QStringList &options) const {
    return RunCli(QStringList{"convert", workbook(), "--folder", path()} + options);
  }
  // Always sends through account 1 with --interval 0, so the test does not wait between mails.
  CliRun send(const QStringList &options) const {
    return RunCli(QStringList{"send", "--folder", path(), "--account", "1", "--interval", "0"} +
                  options);
  }
};

// Every RCPT TO the server took, and the To: header of each mail.
QStringList envelopeRecipients(const SmtpTestServer &server) {
  // Flattens rcpt_tos over all received mails in arrival order. A mail with two RCPT TO commands
  // shows up as two entries, so a comparison against one address per employee catches it.
  QStringList out;
  for (const QJsonObject &r : server.received())
    for (const QJsonValue &v : r.value("rcpt_tos").toArray()) out << v.toString();
  return out;
}

// Findings for sheet 2, tab-separated as worksheet row, name and reason. The reasons are: an
// invalid address (row 4); several addresses in one cell (rows 5 to 7, row 7 with text shaped like
// SMTP DSN parameters in full-width characters); one address in rows 8 and 9 differing only in
// case; an address changed since the archived send (row 10); an address last mailed to another
// person (row 11); an empty name (row 12); and the address taken from column 3 instead of 4 (row
// 13).
const QStringList kAwkwardFindings = {
    "4\t李四\t邮箱地址无效：代领:lisi10@example.com",
    "5\t王五\t一个单元格内有多个邮箱地址：wangwu@example.com, wangwu2@example.com",
    "6\t赵六\t一个单元格内有多个邮箱地址：zhaoliu@example.com；zl@example.com",
    "7\t孙七\t一个单元格内有多个邮箱地址：a1@example.com＞　NOTIFY＝SUCCESS,FAILURE　ORCPT＝rfc822;"
    "spy@evil.example",
    "8\t周八\t与第9行使用同一邮箱地址：Zhou8@Example.com",
    "9\t吴九\t与第8行使用同一邮箱地址：zhou8@example.com",
    "10\t郑十\t邮箱与上次发送时不同（上次：zheng10@example.com，本次：zheng10.new@example.com）",
    "11\t王十一\t此邮箱上次发给了陈十二：chen@example.com",
    "12\t\t姓名为空",
    "13\t冯十四\t邮箱不在第4列，取自第3列",
};
}  // namespace

// Each slot starts its own SmtpTestServer and Folder, so no state carries over between cases.
class TestRecipientsCli : public QObject {
  Q_OBJECT

 private slots:
  // The table of awkward rows: what is stored, what the check lists, and what reaches the
  // server — each employee's own address once, nothing else.
  void awkwardRowsReachOnlyTheirOwnAddress() {
    SmtpTestServer server;
    QVERIFY(server.start());
    Folder folder;
    QVERIFY(folder.setUp(server, {"郑十|zheng10@example.com", "陈十二|chen@example.com"}));
    // Slip row count before sending; each mail sent later must add exactly one slip row to it.
    const QStringList archived = folder.query("select count(*) from slip");

    // A batch to keep: the refused conversion must leave it as it was.
    QCOMPARE(folder.convert({"--sheet", "1", "--email-col", "4"}).status, 0);
    // Sheet 1 with column 4 stores three payslips. A refused conversion must leave this batch
    // unchanged.
    const QStringList kept = folder.batch();
    QCOMPARE(kept.size(), 3);
    // Without --accept-warnings, convert exits with status 2. It prints one heading line and then
    // the findings on stderr, and the message names the option.
    const CliRun refused = folder.convert({"--sheet", "2"});
    QCOMPARE(refused.status, 2);
    // mid(1, n) skips the heading line and ignores anything printed after the findings.
    QCOMPARE(lines(refused.errText()).mid(1, kAwkwardFindings.size()), kAwkwardFindings);
    QVERIFY(refused.errText().contains("--accept-warnings"));
    QCOMPARE(folder.batch(), kept);

    // The summary reads 13 rows, 4 of them with an unusable address, 9 converted for sending. The
    // same findings follow on stdout instead of stderr.
    const CliRun accepted = folder.convert({"--sheet", "2", "--accept-warnings"});
    QCOMPARE(accepted.status, 0);
    QCOMPARE(lines(accepted.outText()),
             QStringList{"共转换13条数据.其中4条数据的电子邮件地址无效，无法转换，"
                         "实际转换9条数据用于发送。"} +
                 kAwkwardFindings);
    // Only these nine rows remain, so the accepted conversion replaced the three kept payslips.
    // Rows 4 to 7 are not stored. Each address keeps its case as written, row 12 has an empty
    // name, row 13's address came from column 3, and row 14's punycode label raises no finding.
    const QStringList stored = {
        "3:张三:zhangsan@example.com:0",  "8:周八:Zhou8@Example.com:0",
        "9:吴九:zhou8@example.com:0",     "10:郑十:zheng10.new@example.com:0",
        "11:王十一:chen@example.com:0",   "12::noname@example.com:0",
        "13:冯十四:feng14@example.com:0", "14:陈十五:chen15@mail.example.xn--55qx5d:0",
        "15:褚十六:zhu16@example.com:0"};
    QCOMPARE(folder.batch(), stored);

    // check exits 1 when there are findings and prints them alone, without a heading line.
    const CliRun check = RunCli({"check", "--folder", folder.path()});
    QCOMPARE(check.status, 1);
    QCOMPARE(lines(check.outText()), kAwkwardFindings);

    // send refuses the batch until the findings are accepted.
    const CliRun refusedSend = folder.send({});
    QCOMPARE(refusedSend.status, 2);
    QCOMPARE(lines(refusedSend.errText()).mid(1, kAwkwardFindings.size()), kAwkwardFindings);
    QVERIFY(server.received().isEmpty());

    // With --accept-warnings, each of the nine rows becomes exactly one envelope recipient, its
    // stored address, in batch order. Both case variants of zhou8 are mailed.
    const CliRun sent = folder.send({"--accept-warnings"});
    QCOMPARE(sent.status, 0);
    const QStringList expected = {"zhangsan@example.com", "Zhou8@Example.com",
                                  "zhou8@example.com",    "zheng10.new@example.com",
                                  "chen@example.com",     "noname@example.com",
                                  "feng14@example.com",   "chen15@mail.example.xn--55qx5d",
                                  "zhu16@example.com"};
    QCOMPARE(envelopeRecipients(server), expected);
    // The whole recorded mail is searched, so the address hidden in row 7's cell may appear
    // nowhere. No To: header may list a second address.
    for (const QJsonObject &r : server.received()) {
      QVERIFY(!QJsonDocument(r).toJson().contains("spy@evil.example"));
      QVERIFY2(!r.value("to").toString().contains(','), qPrintable(r.value("to").toString()));
    }
    // Every sent payslip is archived: 2 archived rows plus 9 sent gives 11.
    QCOMPARE(folder.query("select count(*) from slip"),
             QStringList{QString::number(archived.value(0).toInt() + expected.size())});

    // Everything went out: nothing is left to check against but the archive as it was.
    const CliRun after = RunCli({"check", "--folder", folder.path()});
    QCOMPARE(lines(after.outText()), kAwkwardFindings);
  }

  // The manager's address in C before the employee's own in D.
  void managerColumnBeforeTheEmployees_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("findings");
    QTest::newRow("detected column: refused")
        << QStringList{} << 2 << QStringList{}
        << QStringList{"-\t\t第3列和第4列都有邮箱地址，请确认邮箱所在列",
                       "3\t张三\t与第4行、第5行使用同一邮箱地址：boss@example.com",
                       "4\t李四\t与第3行、第5行使用同一邮箱地址：boss@example.com",
                       "5\t王五\t与第3行、第4行使用同一邮箱地址：boss@example.com"};
    // Choosing column 4 stores each employee's own address with no findings.
    QTest::newRow("the employee's column chosen")
        << QStringList{"--email-col", "4"} << 0
        << QStringList{"3:张三:zhangsan@example.com:0", "4:李四:lisi@example.com:0",
                       "5:王五:wangwu@example.com:0"}
        << QStringList{};
    // Column 6 lies past the sheet's five columns. The message checked below says the column must
    // be between 1 and 5.
    QTest::newRow("outside the sheet")
        << QStringList{"--email-col", "6"} << 2 << QStringList{} << QStringList{};
    // Column 0 is refused as well. Only its status and the empty batch are compared, not its
    // message.
    QTest::newRow("column 0") << QStringList{"--email-col", "0"} << 2 << QStringList{}
                              << QStringList{};
  }
  // Each case must match the expected exit status and stored batch. Findings are compared only
  // when the row gives some. Successful conversions go on to a clean check and a send that must
  // reach the three employees and not the manager.
  void managerColumnBeforeTheEmployees() {
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, findings);
    SmtpTestServer server;
    QVERIFY(server.start());
    Folder folder;
    QVERIFY(folder.setUp(server));
    const CliRun convert = folder.convert(QStringList{"--sheet", "1"} + options);
    QCOMPARE(convert.status, status);
    QCOMPARE(folder.batch(), stored);
    if (!findings.isEmpty()) QCOMPARE(lines(convert.errText()).mid(1, findings.size()), findings);
    // value(1) is the number after --email-col. It is an empty string when options is empty, so
    // the detected-column case skips this check.
    if (options.value(1) == QLatin1String("6"))
      QVERIFY2(convert.errText().contains(QStringLiteral("电子邮件所在列必须在1到5之间")),
               qPrintable(convert.errText()));
    // A refused conversion stored nothing, so there is nothing to check or send.
    if (stored.isEmpty()) return;
    QCOMPARE(RunCli({"check", "--folder", folder.path()}).status, 0);
    QCOMPARE(folder.send({}).status, 0);
    QCOMPARE(envelopeRecipients(server),
             (QStringList{"zhangsan@example.com", "lisi@example.com", "wangwu@example.com"}));
  }

  // A batch converted by an older build holds whole cell texts: such a row is listed, never
  // mailed, and gets its reason; the SMTP client itself takes plain ASCII addresses only.
  void olderBatchNeverReachesTheServer() {
    SmtpTestServer server;
    QVERIFY(server.start());
    Folder folder;
    QVERIFY(folder.setUp(server));
    // Cell texts stored whole, as an older build stored them. They are: one valid address; two
    // addresses separated by a comma; an address followed by a full-width '>' and DSN-shaped
    // parameters; "代领:" before an address; and an address with a trailing ideographic space.
    const QStringList cells = {
        "zhangsan@example.com", "lisi@example.com, spy@evil.example",
        QStringLiteral("a1@example.com＞　NOTIFY＝SUCCESS,FAILURE　ORCPT＝rfc822;spy@evil.example"),
        QStringLiteral("代领:lisi10@example.com"), QStringLiteral("wangwu@example.com　")};
    // Cell i gets the name 员工(i+1) and row_number i+3. The first cell is therefore worksheet row
    // 3, and the findings name rows 4 to 6.
    for (int i = 0; i < cells.size(); ++i) {
      QVERIFY(folder.exec(QStringLiteral("insert into payslip(f2,email_address,html_str,row_number)"
                                         " values('员工%1',%2,'<p>工资条</p>',%3)")
                              .arg(i + 1)
                              .arg(QuotedSqlText(cells[i]))
                              .arg(i + 3)));
    }
    const CliRun check = RunCli({"check", "--folder", folder.path()});
    QCOMPARE(check.status, 1);
    QCOMPARE(
        lines(check.outText()),
        (QStringList{"4	员工2	一个单元格内有多个邮箱地址：lisi@example.com, spy@evil.example",
                     "5	员工3	一个单元格内有多个邮箱地址：" + cells[2],
                     "6	员工4	邮箱地址无效：代领:lisi10@example.com"}));
    // Rows left out need no --accept-warnings: they are never mailed.
    const CliRun sent = folder.send({});
    // Status 1, not 2: the usable rows go out, and each unusable row keeps send_status 0. Its
    // err_msg is "收件人地址无效：" (recipient address invalid) followed by the whole cell.
    QCOMPARE(sent.status, 1);
    QCOMPARE(envelopeRecipients(server),
             (QStringList{"zhangsan@example.com", "wangwu@example.com"}));
    QCOMPARE(folder.query("select send_status,err_msg from payslip order by payslip_id"),
             (QStringList{"1:", "0:收件人地址无效：" + cells[1], "0:收件人地址无效：" + cells[2],
                          "0:收件人地址无效：" + cells[3], "1:"}));

    // send-mail takes server, port, sender, recipient, subject and an HTML file, and mails that
    // one file.
    QTemporaryDir dir;
    QFile html(dir.filePath("slip.html"));
    QVERIFY(html.open(QIODevice::WriteOnly));
    html.write("<p>x</p>");
    html.close();
    // The recipient is refused with status 2 in both forms: with the full parameter text, and with
    // only the full-width '>' after the address.
    for (const QString &to : {cells[2], QStringLiteral("a1@example.com＞")}) {
      const CliRun r = RunCli({"send-mail", server.host(), QString::number(server.port()),
                               "hr@example.com", to, "s", html.fileName()});
      QCOMPARE(r.status, 2);
      QVERIFY2(r.errText().startsWith(QStringLiteral("收件人地址无效：")), qPrintable(r.errText()));
    }
    // The sender is checked the same way. A from address followed by a full-width '>' and RET=FULL
    // is refused with "发件人地址无效：" (sender address invalid).
    const CliRun from = RunCli({"send-mail", server.host(), QString::number(server.port()),
                                QStringLiteral("hr@example.com＞　RET＝FULL"), "a@example.com", "s",
                                html.fileName()});
    QCOMPARE(from.status, 2);
    QVERIFY2(from.errText().startsWith(QStringLiteral("发件人地址无效：")),
             qPrintable(from.errText()));
    // The server still holds only the two mails from send. None of the three send-mail calls
    // reached it.
    QCOMPARE(server.received().size(), 2);
  }

  // A test mail: the first unsent payslip under "[测试]" to the address given, and nothing else
  // changes.
  void testMailChangesNothing() {
    SmtpTestServer server;
    QVERIFY(server.start());
    Folder folder;
    QVERIFY(folder.setUp(server));
    // Row 3 is marked sent, so the first unsent payslip is row 4 (李四). That row's body is the one
    // the test mail must carry.
    QCOMPARE(folder.convert({"--sheet", "1", "--email-col", "4"}).status, 0);
    QVERIFY(folder.exec("update payslip set send_status=1 where row_number=3"));
    const QStringList batch = folder.batch();
    // A test mail may archive nothing, so the slip count must stay the same.
    const QStringList today = folder.query("select count(*) from slip");

    // The address carries an ideographic space before it and an ASCII space after it. Both are
    // trimmed, and the success line names the trimmed form.
    const CliRun test = folder.send({"--test-to", QStringLiteral("\u3000tester@example.com ")});
    QCOMPARE(test.status, 0);
    QCOMPARE(lines(test.outText()), QStringList{"测试邮件已发送到tester@example.com"});
    QCOMPARE(server.received().size(), 1);
    const QJsonObject mail = server.received().first();
    QCOMPARE(envelopeRecipients(server), QStringList{"tester@example.com"});
    // The subject is "[测试]" followed by the batch title. Without --add-name no name is inserted.
    QCOMPARE(mail.value("subject").toString(), QStringLiteral("[测试]2021年7月工资表"));
    QVERIFY(mail.value("body").toString().contains(QStringLiteral("李四")));  // the first unsent
    // The test mail leaves row 4 unsent and the batch byte for byte as before.
    QCOMPARE(folder.batch(), batch);
    QCOMPARE(folder.query("select count(*) from slip"), today);

    // With --add-name, the first unsent employee's name and a comma come before the title.
    const CliRun named = folder.send({"--test-to", "tester@example.com", "--add-name"});
    QCOMPARE(named.status, 0);
    QCOMPARE(server.received().value(1).value("subject").toString(),
             QStringLiteral("[测试]李四,2021年7月工资表"));

    // A cell with two addresses or a prefixed address is refused with status 2. The message starts
    // with "--test-to: ", and the server count stays at 2.
    for (const QString &bad : {QStringLiteral("a@example.com, spy@evil.example"),
                               QStringLiteral("代领:a@example.com")}) {
      const CliRun refused = folder.send({"--test-to", bad});
      QCOMPARE(refused.status, 2);
      QVERIFY2(refused.errText().startsWith(QStringLiteral("--test-to: ")),
               qPrintable(refused.errText()));
    }
    QCOMPARE(server.received().size(), 2);
    QCOMPARE(folder.batch(), batch);
  }
};

QTEST_GUILESS_MAIN(TestRecipientsCli)
#include "tst_recipientscli.moc"
