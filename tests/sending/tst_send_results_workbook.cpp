// The send results workbook: read back by openpyxl (another program's view of the file) and by
// our own import, which must take a corrected export as a new batch.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "sending/SendResultsWorkbook.h"
#include "support/CliRun.h"
#include "support/TestPaths.h"

namespace {
// Parses ISO date-time text. Text that does not parse gives an invalid QDateTime.
QDateTime at(const char *iso) { return QDateTime::fromString(QLatin1String(iso), Qt::ISODate); }

// Seven rows, one or more of each status. Fields are name, address, status, time, account, reason,
// advice. Only the last row has its own advice.
QList<SendResultRow> batchResults() {
  using S = DeliveryStatus;
  return {
      {"张一", "zhangyi@korvane.test", S::Confirmed, at("2024-05-10T10:15:00"), "人事部QQ",
       "收到，谢谢！", ""},
      {"王二", "wanger@korvane.test", S::Sent, at("2024-05-10T09:01:00"), "人事部QQ", "", ""},
      {"李三", "lisan@korvane.test", S::Bounced, at("2024-05-10T09:03:10"), "人事部QQ",
       "5.1.1 用户不存在（550 5.1.1 <lisan@korvane.test>: Recipient address rejected: User "
       "unknown）",
       ""},
      {"赵四", "zhaosi@korvane.test", S::Failed, at("2024-05-10T09:04:00"), "hr@korvane.test",
       "发送收件人地址失败：553 5.7.1 <hr@korvane.test>: Sender address rejected", ""},
      {"钱五", "qianwu@korvane.test", S::Deferred, at("2024-05-10T13:00:00"), "人事部QQ",
       "4.4.1 对方服务器无应答", ""},
      {"孙六", "sunliu@korvane.test", S::Unsent, QDateTime(), "", "", ""},
      {"周七", "zhouqi@korvane.test", S::Bounced, at("2024-05-10T09:07:00"), "人事部QQ",
       "5.2.2 邮箱已满", "请电话通知周七清理邮箱"},
  };
}

// What openpyxl reads from the file, as JSON.
QJsonObject readWithOpenpyxl(const QString &path) {
  // Converts date values to ISO text and prints JSON with the sheet names, freeze pane, filter
  // range, rows, widths of A to G and the number format of D2.
  const char *script = R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.active
rows = []
for row in sheet.iter_rows(values_only=True):
    rows.append([v.isoformat() if hasattr(v, "isoformat") else v for v in row])
print(json.dumps({"sheets": book.sheetnames, "freeze": sheet.freeze_panes,
                  "filter": sheet.auto_filter.ref, "rows": rows,
                  "widths": [sheet.column_dimensions[c].width for c in "ABCDEFG"],
                  "time_format": sheet["D2"].number_format}, ensure_ascii=False))
)";
  QProcess python;
  // Python errors go to the test log. If the script fails, the empty output parses to an empty
  // object.
  python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  python.start(SystemPython(), {QStringLiteral("-c"), QString::fromUtf8(script), path});
  python.waitForFinished(60000);
  return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// The batch that korvane-cli convert stored: name and address of each row.
QStringList storedBatch(const QString &folder) {
  // The connection lives in an inner scope so that db and query are destroyed before
  // removeDatabase, which Qt requires.
  QStringList rows;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("read"));
    db.setDatabaseName(folder + QStringLiteral("/payslip.mdb"));
    if (db.open()) {
      QSqlQuery query(QStringLiteral("select f2,email_address from payslip order by payslip_id"),
                      db);
      while (query.next()) rows << query.value(0).toString() + u' ' + query.value(1).toString();
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("read"));
  return rows;
}
}  // namespace

class TestSendResultsWorkbook : public QObject {
  Q_OBJECT

 private slots:
  void openpyxlReadsWhatWasWritten();
  void exportOfFailuresImportsAsNewBatch();
  void filters();
  void failsWithoutLeavingAFile();
};

void TestSendResultsWorkbook::openpyxlReadsWhatWasWritten() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("发送结果.xlsx"));
  QList<SendResultRow> rows = batchResults();
  // A 40000-character reason checks how the writer handles text longer than a cell takes.
  rows[6].reason = QString(40000, QChar(u'长'));  // beyond what a cell holds
  QString error;
  QVERIFY2(WriteSendResultsWorkbook(path, rows, error), qPrintable(error));
  // No ".part" file is left beside the finished workbook.
  QVERIFY(!QFile::exists(path + QStringLiteral(".part")));

  const QJsonObject book = readWithOpenpyxl(path);
  QCOMPARE(book.value("sheets").toArray(), QJsonArray{QStringLiteral("发送结果")});
  QCOMPARE(book.value("freeze").toString(), QStringLiteral("A2"));
  // The filter covers the header and seven rows across the seven columns.
  QCOMPARE(book.value("filter").toString(), QStringLiteral("A1:G8"));
  QCOMPARE(book.value("time_format").toString(), QStringLiteral("yyyy-mm-dd hh:mm"));
  const QJsonArray widths = book.value("widths").toArray();
  QVERIFY(widths[1].toDouble() >= 30 && widths[5].toDouble() >= 50);
  const QJsonArray table = book.value("rows").toArray();
  QCOMPARE(table.size(), 8);
  QCOMPARE(table[0].toArray(),
           (QJsonArray{"姓名", "电子邮箱", "状态", "时间", "发送账户", "原因", "处理建议"}));
  QCOMPARE(table[1].toArray(),
           (QJsonArray{"张一", "zhangyi@korvane.test", "已确认", "2024-05-10T10:15:00", "人事部QQ",
                       "收到，谢谢！", QJsonValue()}));
  // Only the address column holds an "@"; the advice follows the reason's code.
  QCOMPARE(table[3].toArray(),
           (QJsonArray{"李三", "lisan@korvane.test", "退信", "2024-05-10T09:03:10", "人事部QQ",
                       "5.1.1 用户不存在（550 5.1.1 <lisan＠korvane.test>: Recipient address "
                       "rejected: User unknown）",
                       "请核对员工的邮箱地址，更正后重新发送"}));
  QCOMPARE(table[4].toArray()[4].toString(), QStringLiteral("hr＠korvane.test"));
  // The unsent row has empty time, account and reason, and its advice is filled in.
  QCOMPARE(table[6].toArray(), (QJsonArray{"孙六", "sunliu@korvane.test", "未发送", QJsonValue(),
                                           QJsonValue(), QJsonValue(), "尚未发送"}));
  // The long reason is cut to 32000 characters.
  QCOMPARE(table[7].toArray()[5].toString().size(), 32000);
  QCOMPARE(table[7].toArray()[6].toString(), QStringLiteral("请电话通知周七清理邮箱"));
}

void TestSendResultsWorkbook::exportOfFailuresImportsAsNewBatch() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("failed.xlsx"));
  // NotDelivered keeps the two bounced rows and the failed one.
  QList<SendResultRow> failed = FilterSendResults(batchResults(), SendResultsFilter::NotDelivered);
  failed[0].address = QStringLiteral("lisan.corrected@korvane.test");  // as HR corrects it
  QString error;
  QVERIFY2(WriteSendResultsWorkbook(path, failed, error), qPrintable(error));

  // inspect finds the header in row 1, data from row 2, names in column 1 and addresses in column
  // 2.
  const CliRun inspect = RunCli({QStringLiteral("inspect"), path});
  QCOMPARE(inspect.status, 0);
  const QJsonObject sheet =
      QJsonDocument::fromJson(inspect.out).object().value("sheets").toArray()[0].toObject();
  QCOMPARE(sheet.value("first_data_row").toInt(), 2);
  QCOMPARE(sheet.value("email_col").toInt(), 2);
  QCOMPARE(sheet.value("name_col").toInt(), 1);
  QCOMPARE(sheet.value("data_rows").toInt(), 3);

  // No finding to confirm: the batch goes in as it is.
  const CliRun convert =
      RunCli({QStringLiteral("convert"), path, QStringLiteral("--folder"), dir.path()});
  QVERIFY2(convert.status == 0, qPrintable(convert.errText()));
  QCOMPARE(storedBatch(dir.path()),
           (QStringList{"李三 lisan.corrected@korvane.test", "赵四 zhaosi@korvane.test",
                        "周七 zhouqi@korvane.test"}));
}

// Unconfirmed keeps the sent and deferred rows. Bounced keeps only the two bounced rows.
void TestSendResultsWorkbook::filters() {
  auto names = [](SendResultsFilter filter) {
    QStringList out;
    for (const SendResultRow &row : FilterSendResults(batchResults(), filter)) out << row.name;
    return out.join(u',');
  };
  QCOMPARE(names(SendResultsFilter::All), QStringLiteral("张一,王二,李三,赵四,钱五,孙六,周七"));
  QCOMPARE(names(SendResultsFilter::NotDelivered), QStringLiteral("李三,赵四,周七"));
  QCOMPARE(names(SendResultsFilter::Bounced), QStringLiteral("李三,周七"));
  QCOMPARE(names(SendResultsFilter::Unconfirmed), QStringLiteral("王二,钱五"));
  // "unconfirmed" parses, but "all" is rejected, and the call returns false.
  SendResultsFilter parsed = SendResultsFilter::All;
  QVERIFY(SendResultsFilterFromName(QStringLiteral("unconfirmed"), parsed));
  QCOMPARE(parsed, SendResultsFilter::Unconfirmed);
  QVERIFY(!SendResultsFilterFromName(QStringLiteral("all"), parsed));
}

// The parent folder does not exist, so writing fails with an error and leaves nothing in the
// directory.
void TestSendResultsWorkbook::failsWithoutLeavingAFile() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("no-such-folder/results.xlsx"));
  QString error;
  QVERIFY(!WriteSendResultsWorkbook(path, batchResults(), error));
  QVERIFY2(error.startsWith(QStringLiteral("无法写入文件：")), qPrintable(error));
  QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(TestSendResultsWorkbook)
#include "tst_send_results_workbook.moc"
