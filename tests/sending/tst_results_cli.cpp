// korvane-cli status, export and archive over a batch with its record of mails and notices.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include "ResultsFixture.h"
#include "data/Data.h"
#include "support/CliRun.h"
#include "support/TestDatabase.h"
#include "support/TestPaths.h"

namespace {
// Parses the CLI's standard output as one JSON object. Output that is not JSON gives an empty
// object, so the comparisons fail cleanly.
QJsonObject json(const CliRun &run) { return QJsonDocument::fromJson(run.out).object(); }

// Each row of the workbook's first sheet as its cells joined by "|", read by openpyxl.
QStringList readWorkbook(const QString &path) {
  QProcess python;
  // Python's errors go to the test's own stderr, so an openpyxl failure shows in the log.
  python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  python.start(SystemPython(),
               {QStringLiteral("-c"),
                QStringLiteral("import sys, openpyxl\n"
                               "for row in openpyxl.load_workbook(sys.argv[1]).active.iter_rows("
                               "values_only=True):\n"
                               "    print('|'.join('' if v is None else str(v) for v in row))\n"),
                path});
  // Waits up to 60 seconds. Empty cells (None) print as empty fields, so the column positions stay
  // fixed.
  python.waitForFinished(60000);
  // Empty lines are dropped, so a workbook with no rows gives an empty list.
  return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Returns field index of every row. A row with fewer fields gives an empty string there.
QStringList column(const QStringList &rows, int index) {
  QStringList out;
  for (const QString &row : rows) out << row.section(u'|', index, index);
  return out;
}
}  // namespace

class TestResultsCli : public QObject {
  Q_OBJECT

 private slots:
  void statusAsJson();
  void exportReadBackAndImportedAgain();
  void usageErrors_data();
  void usageErrors();
  void archiveByMonthAndName();
  void purgeOnlyWithYes();
};

void TestResultsCli::statusAsJson() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  ResultsFixture::addBatch();
  const CliRun run = RunCli({QStringLiteral("status"), QStringLiteral("--folder"), folder.path()});
  QVERIFY2(run.status == 0, qPrintable(run.errText()));
  const QJsonObject out = json(run);
  // The summary counts one row of each state, with 3 sent in all.
  QCOMPARE(out.value("summary").toString(),
           QStringLiteral("已发送3，退信1，已确认1，发送失败1，未发送1"));
  const QJsonArray rows = out.value("rows").toArray();
  QCOMPARE(rows.size(), 5);
  // The whole object is compared, so the row may carry no key beyond these six.
  QCOMPARE(rows[0].toObject(), (QJsonObject{{"row", 3},
                                            {"name", "张一"},
                                            {"address", "zhangyi@korvane.test"},
                                            {"status", "confirmed"},
                                            {"reason", "收到，谢谢！"},
                                            {"time", "2026-12-01T10:15:00"}}));
  QCOMPARE(rows[1].toObject().value("status").toString(), QStringLiteral("sent"));
  QCOMPARE(rows[1].toObject().value("time").toString(), QStringLiteral("2026-12-01T09:01:00"));
  const QJsonObject bounced = rows[2].toObject();
  QCOMPARE(bounced.value("status").toString(), QStringLiteral("bounced"));
  QVERIFY2(bounced.value("reason").toString().startsWith(QStringLiteral("5.1.1 用户不存在")),
           qPrintable(bounced.value("reason").toString()));
  QCOMPARE(bounced.value("time").toString(), QStringLiteral("2026-12-01T09:05:00"));
  QCOMPARE(rows[3].toObject().value("status").toString(), QStringLiteral("failed"));
  QVERIFY(rows[3].toObject().value("reason").toString().startsWith(QStringLiteral("发送收件人")));
  QCOMPARE(rows[4].toObject().value("status").toString(), QStringLiteral("unsent"));
  // An unsent row has a JSON null time, not an empty string.
  QVERIFY(rows[4].toObject().value("time").isNull());
}

void TestResultsCli::exportReadBackAndImportedAgain() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  ResultsFixture::addBatch();
  const QString all = folder.file(QStringLiteral("结果.xlsx"));
  CliRun run = RunCli({QStringLiteral("export"), QStringLiteral("--folder"), folder.path(),
                       QStringLiteral("--out"), all});
  QVERIFY2(run.status == 0, qPrintable(run.errText()));
  // export prints the number of data rows it wrote.
  QCOMPARE(run.outText(), QStringLiteral("5\n"));
  const QStringList rows = readWorkbook(all);
  // One header row plus one row for each of the five batch rows.
  QCOMPARE(rows.size(), 6);
  QCOMPARE(rows[0], QStringLiteral("姓名|电子邮箱|状态|时间|发送账户|原因|处理建议"));
  // Column 2 gives the status in Chinese, in the same row order as status.
  QCOMPARE(column(rows, 2).mid(1), (QStringList{"已确认", "已发送", "退信", "发送失败", "未发送"}));
  // Row 3 is the bounced one, and column 6 holds its advice.
  QCOMPARE(rows[3].section(u'|', 6, 6), QStringLiteral("请核对员工的邮箱地址，更正后重新发送"));
  QCOMPARE(rows[3].section(u'|', 4, 4), QStringLiteral("人事部QQ"));

  const QString unconfirmed = folder.file(QStringLiteral("unconfirmed.xlsx"));
  run = RunCli({QStringLiteral("export"), QStringLiteral("--folder"), folder.path(),
                QStringLiteral("--out"), unconfirmed, QStringLiteral("--only"),
                QStringLiteral("unconfirmed")});
  QVERIFY2(run.status == 0, qPrintable(run.errText()));
  // The unconfirmed filter leaves a single row.
  QCOMPARE(column(readWorkbook(unconfirmed), 0).mid(1), QStringList{"王二"});

  // The rows not delivered, as a new batch in another folder.
  const QString failed = folder.file(QStringLiteral("failed.xlsx"));
  run =
      RunCli({QStringLiteral("export"), QStringLiteral("--folder"), folder.path(),
              QStringLiteral("--out"), failed, QStringLiteral("--only"), QStringLiteral("failed")});
  QVERIFY2(run.status == 0, qPrintable(run.errText()));
  // failed keeps the two rows that were not delivered: the bounced one and the one that failed to
  // send.
  QCOMPARE(run.outText(), QStringLiteral("2\n"));
  QTemporaryDir other;
  // The exported file is fed to convert, so its layout must be one that convert accepts as a new
  // batch.
  run = RunCli({QStringLiteral("convert"), failed, QStringLiteral("--folder"), other.path()});
  QVERIFY2(run.status == 0, qPrintable(run.errText()));
  run = RunCli({QStringLiteral("status"), QStringLiteral("--folder"), other.path()});
  QVERIFY2(run.status == 0, qPrintable(run.errText()));
  QStringList batch;
  for (const QJsonValue &row : json(run).value("rows").toArray())
    batch << row.toObject().value("name").toString() + u' ' +
                 row.toObject().value("address").toString() + u' ' +
                 row.toObject().value("status").toString();
  // In the new folder both rows start unsent. Their earlier states do not carry over.
  QCOMPARE(batch,
           (QStringList{"李三 lisan@korvane.test unsent", "赵四 zhaosi@korvane.test unsent"}));
}

void TestResultsCli::usageErrors_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("error");
  // Each row gives the arguments and a piece of the stderr text. Every case must exit with status
  // 2.
  QTest::newRow("export without --out") << QStringList{"export"} << "missing --out";
  QTest::newRow("export --only all")
      << QStringList{"export", "--out", "x.xlsx", "--only", "all"} << "--only takes";
  // A month must be a real YYYY-MM, so 13 is refused.
  QTest::newRow("archive --month 2026-13")
      << QStringList{"archive", "--month", "2026-13"} << "--month takes YYYY-MM";
  // Zero years is refused instead of purging everything.
  QTest::newRow("archive --purge-older-than 0")
      << QStringList{"archive", "--purge-older-than", "0"} << "purge-older-than";
}

void TestResultsCli::usageErrors() {
  QFETCH(QStringList, args);
  TestProgramFolder folder;
  QVERIFY(folder.open());
  // --folder goes after the command's own options, so the options may come in any order.
  const CliRun run = RunCli(args + QStringList{QStringLiteral("--folder"), folder.path()});
  QCOMPARE(run.status, 2);
  QFETCH(QString, error);
  QVERIFY2(run.errText().contains(error), qPrintable(run.errText()));
}

void TestResultsCli::archiveByMonthAndName() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  // The true argument adds an older payslip and mail beside the batch, which the archive then
  // lists.
  ResultsFixture::addBatch(true);
  auto archive = [&](const QStringList &filter) {
    const CliRun run = RunCli(
        QStringList{QStringLiteral("archive"), QStringLiteral("--folder"), folder.path()} + filter);
    // A failing run is logged but its output is still parsed, so the comparisons report the
    // failure.
    if (run.status != 0) qWarning("%s", qPrintable(run.errText()));
    return json(run);
  };
  // Payslips carry "date" and mails carry "time". The helper takes whichever one the entry has,
  // giving "name/date" or "name/time".
  auto names = [](const QJsonArray &list) {
    QStringList out;
    for (const QJsonValue &v : list)
      out << v.toObject().value("name").toString() + u'/' +
                 v.toObject().value(v.toObject().contains("time") ? "time" : "date").toString();
    return out;
  };
  QJsonObject out = archive({});
  // Payslips are listed newest first, with the old entry last.
  QCOMPARE(
      names(out.value("payslips").toArray()),
      (QStringList{"李三/2026-12-01", "王二/2026-12-01", "张一/2026-12-01", "李三/2023-11-30"}));
  QCOMPARE(out.value("mails").toArray().size(), 4);

  // The month filter keeps the batch's three payslips and drops the old one.
  out = archive({QStringLiteral("--month"), QStringLiteral("2026-12")});
  QCOMPARE(out.value("payslips").toArray().size(), 3);
  const QJsonArray mails = out.value("mails").toArray();
  QCOMPARE(names(mails), (QStringList{"李三/2026-12-01T09:02:00", "王二/2026-12-01T09:01:00",
                                      "张一/2026-12-01T09:00:00"}));
  QCOMPARE(mails[0].toObject().value("status").toString(), QStringLiteral("bounced"));
  QCOMPARE(mails[2].toObject().value("reason").toString(), QStringLiteral("收到，谢谢！"));
  QCOMPARE(mails[2].toObject().value("subject").toString(), QStringLiteral("张一,12月工资条"));

  // The old mail's payslip left the batch long ago: its name comes from its subject.
  out = archive({QStringLiteral("--name"), QStringLiteral("李")});
  // --name matches part of a name.
  QCOMPARE(names(out.value("payslips").toArray()),
           (QStringList{"李三/2026-12-01", "李三/2023-11-30"}));
  // The old mail's own name field is empty, hence the bare leading '/'.
  QCOMPARE(names(out.value("mails").toArray()),
           (QStringList{"李三/2026-12-01T09:02:00", "/2023-11-30T09:00:00"}));
  out = archive({QStringLiteral("--month"), QStringLiteral("2025-01")});
  // A month with no entries gives two empty arrays, not an error.
  QVERIFY(out.value("payslips").toArray().isEmpty() && out.value("mails").toArray().isEmpty());
}

void TestResultsCli::purgeOnlyWithYes() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  ResultsFixture::addBatch(true);
  // The years that put the limit into 2024, between the old entries and the batch.
  const QString years = QString::number(QDate::currentDate().year() - 2024);
  const QStringList purge{QStringLiteral("archive"), QStringLiteral("--folder"), folder.path(),
                          QStringLiteral("--purge-older-than"), years};
  // Without --yes the command only reports. It exits with 1, points to --yes on stderr, counts
  // what would go and leaves slip at 4 rows.
  CliRun run = RunCli(purge);
  QCOMPARE(run.status, 1);
  QVERIFY(run.errText().contains(QStringLiteral("--yes")));
  QJsonObject out = json(run);
  QCOMPARE(out.value("payslips").toInt(), 1);
  QCOMPARE(out.value("mails").toInt(), 1);
  QCOMPARE(out.value("purged").toBool(), false);
  QCOMPARE(Scalar(QStringLiteral("select count(*) from slip")).toInt(), 4);

  run = RunCli(purge + QStringList{QStringLiteral("--yes")});
  QVERIFY2(run.status == 0, qPrintable(run.errText()));
  QCOMPARE(json(run).value("purged").toBool(), true);
  // With --yes, the one old slip row and its mail_record row are deleted.
  QCOMPARE(Scalar(QStringLiteral("select count(*) from slip")).toInt(), 3);
  QCOMPARE(Scalar(QStringLiteral("select count(*) from mail_record")).toInt(), 3);
  // The old mail's notice went with it; the batch's own stay.
  QCOMPARE(Scalar(QStringLiteral("select count(*) from mail_delivery")).toInt(), 2);
  // The payslip table holds five rows after the purge.
  QCOMPARE(Scalar(QStringLiteral("select count(*) from payslip")).toInt(), 5);
}

QTEST_GUILESS_MAIN(TestResultsCli)
#include "tst_results_cli.moc"
