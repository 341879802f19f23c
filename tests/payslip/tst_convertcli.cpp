// korvane-cli convert, run as a real process: what it stores is what render gives for each row.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "data/CodePage.h"
#include "data/Data.h"
#include "data/Scramble.h"
#include "support/CliRun.h"
#include "support/TestPaths.h"
#include "workbook/SheetLayout.h"
#include "workbook/WorkbookAccess.h"

namespace {
// Builds the path of a payslip fixture under the test data folder; it does not check that the file
// exists.
QString fixture(const QString &name) {
  return TestDataDir() + QStringLiteral("/payslip/fixtures/") + name;
}

// Succeeds only when the file opens and every byte is written, so a short write counts as a
// failure; WriteOnly truncates a file that is already there.
bool writeFile(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Gives an empty array both for a missing file and for an empty one, so a comparison with a prior
// read cannot tell the two apart.
QByteArray readFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One payslip record as storedRows reads it: f1, f2, f3, email and html in the order of its
// select, with row as the sheet row number, 0 until set.
struct StoredRow {
  QString f1, f2, f3, email, html;
  int row = 0;
};

// The row numbers of the rows marked sent.
QStringList sentRows(const QString &folder) {
  // Opens the payslip database of the given folder; the trailing slash is appended before
  // PayslipDatabasePath builds the path.
  DbConnection connection;
  connection.setDatabasePath(PayslipDatabasePath(folder + QLatin1Char('/')));
  DbQuery query(connection);
  QString error;
  QStringList rows;
  // Matches only the mark that failedOrRefusedConversionKeepsThePreviousBatch sets: send_status 1
  // together with err_msg 'x'. On failure the one-element list holding the error text makes a
  // QCOMPARE fail and show the message.
  if (!query.open(QStringLiteral("select row_number from payslip where send_status=1 and "
                                 "err_msg='x' order by payslip_id"),
                  error))
    return {error};
  for (; !query.eof(); query.next()) rows << query.field(0).toString();
  return rows;
}

// Returns an empty list when the query cannot open, so a folder where no database or table was
// made reads as zero rows; errors relies on this.
QList<StoredRow> storedRows(const QString &folder) {
  DbConnection connection;
  connection.setDatabasePath(PayslipDatabasePath(folder + QLatin1Char('/')));
  DbQuery query(connection);
  QString error;
  QList<StoredRow> rows;
  // Ordered by payslip_id, so the list follows the order in which convert inserted the rows.
  if (!query.open(QStringLiteral("select f1,f2,f3,email_address,html_str,row_number from payslip "
                                 "order by payslip_id"),
                  error))
    return rows;
  for (; !query.eof(); query.next())
    rows.append({query.field(0).toString(), query.field(1).toString(), query.field(2).toString(),
                 query.field(3).toString(), query.field(4).toString(), query.field(5).toInt()});
  return rows;
}
}  // namespace

// Runs the CLI as a separate process through RunCli and then reads the database it left in a
// temporary folder.
class TestConvertCli : public QObject {
  Q_OBJECT

 private slots:
  // Builds three layouts for each of five formats of the same workbook, plus a sheet-4 case with
  // two header rows for every format but CSV; nameColumn is the column whose text f2 must hold.
  void storedRowsAreTheRenderedRows_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("nameColumn");
    QTest::addColumn<QList<int>>("rows");
    // Row 5 holds its address only inside the name cell, with the name: no single address, so
    // it is left out; row 6, the totals row, has no address.
    const QList<int> payrollRows = {3, 4};
    for (const char *file :
         {"payslips.xls", "payslips.xlsx", "payslips.xml", "payslips.html", "payslips.csv"}) {
      // Sheet 1 with default options: names come from column 2.
      QTest::addRow("%s horizontal", file) << file << 1 << QStringList{} << 2 << payrollRows;
      QTest::addRow("%s vertical, e-mail shown", file)
          << file << 1 << QStringList{"--vertical", "--show-email"} << 2 << payrollRows;
      // With --name-col 3 the names are read from column 3, and with --first-data-row 2 the stored
      // rows are still 3 and 4.
      QTest::addRow("%s first data row and name column moved", file)
          << file << 1 << QStringList{"--first-data-row", "2", "--name-col", "3"} << 3
          << payrollRows;
      if (QByteArray(file).endsWith(".csv")) continue;  // the first sheet alone
      // Sheet 4 has two header rows, so its stored rows are 4 and 5 instead of 3 and 4.
      QTest::addRow("%s two header rows", file)
          << file << 4 << QStringList{} << 2 << QList<int>{4, 5};
    }
  }
  void storedRowsAreTheRenderedRows() {
    QFETCH(QString, file);
    QFETCH(int, sheet);
    QFETCH(QStringList, options);
    QFETCH(int, nameColumn);
    QFETCH(QList<int>, rows);
    QTemporaryDir folder;
    // The ad text is scrambled and written as Latin-1 bytes; the footer mixes CRLF, a blank line
    // and markup.
    QVERIFY(writeFile(folder.filePath("ad.txt"), ScrambleText("<p>广告</p>").toLatin1()));
    QVERIFY(writeFile(folder.filePath("footer.txt"), "人事部\r\n\r\n<b>2021</b>\n"));
    // Shared by convert and every render call, so both read the same sheet, footer and folder.
    const QStringList common = {QStringLiteral("--sheet"),  QString::number(sheet),
                                QStringLiteral("--footer"), folder.filePath("footer.txt"),
                                QStringLiteral("--folder"), folder.path()};

    const CliRun run =
        RunCli(QStringList{QStringLiteral("convert"), fixture(file)} + common + options);
    // Success means empty stderr, status 0 and a summary on stdout starting with 共转换.
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.startsWith("共转换"));

    std::unique_ptr<SpreadsheetInstance> excel;
    QString message;
    // Opens the same workbook in-process to read cell text independently of the CLI.
    QVERIFY2(OpenWorkbook(fixture(file), excel, message), qPrintable(message));
    excel->activate(sheet);
    const QList<StoredRow> stored = storedRows(folder.path());
    // Rows without a single address are not stored, so the count must equal the expected rows
    // exactly.
    QCOMPARE(stored.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
      const int row = rows[i];
      // The --name-col flag and its value are removed together (remove(nameAt, 2)) before render;
      // for example {"--first-data-row","2","--name-col","3"} becomes {"--first-data-row","2"}.
      QStringList renderOptions = options;
      const qsizetype nameAt = renderOptions.indexOf(QStringLiteral("--name-col"));
      if (nameAt >= 0) renderOptions.remove(nameAt, 2);
      const CliRun render = RunCli(QStringList{QStringLiteral("render"), fixture(file),
                                               QStringLiteral("--row"), QString::number(row)} +
                                   common + renderOptions);
      QCOMPARE(render.status, 0);
      // Stored records are compared index by index with the expected rows, so convert must insert
      // them in row order.
      QCOMPARE(stored[i].row, row);
      // The stored HTML, as UTF-8, must equal render's stdout byte for byte.
      QCOMPARE(stored[i].html.toUtf8(), render.out);
      // f1 and f3 always come from columns 1 and 3; only f2 follows the name column.
      QCOMPARE(stored[i].f1, excel->cellText(row, 1));
      QCOMPARE(stored[i].f2, excel->cellText(row, nameColumn));
      QCOMPARE(stored[i].f3, excel->cellText(row, 3));
      QString address;
      // GetRowEmail must find an address for every stored row, and that address must be what was
      // stored.
      QVERIFY(GetRowEmail(*excel, row, address));
      QCOMPARE(stored[i].email, address);
    }
    // Row 3 of every layout holds this address.
    QCOMPARE(stored[0].email, QStringLiteral("zhangsan@example.com"));
    // Only sheet 1 has the padded address in row 4 and the name-plus-address cell in row 5 that
    // stdout reports as invalid.
    if (sheet == 1) {
      QCOMPARE(stored[1].email, QStringLiteral("lisi@example.com"));  // trimmed
      // Row 5's cell is no address of its own: it is listed, not stored.
      QVERIFY2(run.outText().contains(QStringLiteral("\t邮箱地址无效：王五 wangwu@example.com\n")),
               qPrintable(run.outText()));
    }
  }

  // An ad.txt of 4 MB is taken for a damaged one: no payslip carries it (it once made every
  // stored payslip 4 MB larger).
  void oversizedAdTextIsIgnored() {
    // The ad text is the marker followed by 1 << 20 = 1,048,576 'x' characters, scrambled before
    // it is written.
    QTemporaryDir folder;
    const QString marker = QStringLiteral("广告");
    QVERIFY(writeFile(folder.filePath("ad.txt"),
                      ScrambleText(marker + QString(1 << 20, QLatin1Char('x'))).toLatin1()));
    // No --sheet or --footer is given, so convert picks its defaults from the workbook and the
    // folder.
    const CliRun run = RunCli({"convert", fixture("conversion.xlsx"), "--folder", folder.path()});
    QCOMPARE(run.status, 0);
    const QList<StoredRow> rows = storedRows(folder.path());
    QCOMPARE(rows.size(), 3);
    for (const StoredRow &row : rows) {
      QVERIFY(!row.html.contains(marker));
      // Bounds each stored payslip at under 100,000 characters, well below the ad text's size.
      QVERIFY(row.html.size() < 100000);
    }
  }

  // No --sheet: the first worksheet holding an address; no 姓名 header: names from column 2;
  // the footer from tail.txt (8-bit code page); the proposed subject into Mass.ini.
  void defaultsFromTheWorkbookAndTheFolder() {
    QTemporaryDir folder;
    // tail.txt is written in the ANSI code page with a CRLF ending, and must still come out as
    // readable text in the footer.
    QVERIFY(writeFile(folder.filePath("tail.txt"), ToAnsiCodePage("财务部\r\n")));
    // Mass.ini already holds an SMTP section, which must survive the conversion unchanged.
    QVERIFY(writeFile(folder.filePath("Mass.ini"), "[SMTP]\r\nServer=3\r\n"));
    const CliRun first = RunCli({"convert", fixture("conversion.xlsx"), "--folder", folder.path()});
    QCOMPARE(first.err, QByteArray());
    QCOMPARE(first.status, 0);
    // The exact summary: 4 data rows, 1 without an address, 3 stored.
    QCOMPARE(QString::fromUtf8(first.out),
             QStringLiteral("共转换4条数据.其中1条数据无电子邮件地址，无法转换，实际转换3条数据用于"
                            "发送。\n"));
    const QList<StoredRow> rows = storedRows(folder.path());
    QCOMPARE(rows.size(), 3);
    // With no 姓名 header, f2 takes column 2, which in this fixture holds the department.
    QCOMPARE(rows[0].f2, QStringLiteral("研发部"));
    // The footer line loses its CRLF and is wrapped as <a>…</a><br>.
    QVERIFY(rows[0].html.contains(QStringLiteral("<a>财务部</a><br>")));
    // The EMAIL section with the proposed TITLE is appended after the existing SMTP section.
    QCOMPARE(QString::fromUtf8(readFile(folder.filePath("Mass.ini"))),
             QStringLiteral("[SMTP]\r\nServer=3\r\n[EMAIL]\r\nTITLE=2021年6月工资表\r\n"));

    // A second run replaces the batch; --subject replaces the title.
    const CliRun second = RunCli({"convert", fixture("conversion.xlsx"), "--folder", folder.path(),
                                  "--subject", "六月工资", "--name-col", "3"});
    QCOMPARE(second.status, 0);
    // Still 3 records and not 6, so the second run replaced the batch; with --name-col 3, f2 now
    // holds 5000.
    QCOMPARE(storedRows(folder.path()).size(), 3);
    QCOMPARE(storedRows(folder.path()).value(0).f2, QStringLiteral("5000"));
    // TITLE is rewritten in the existing EMAIL section instead of a second section being appended.
    QCOMPARE(QString::fromUtf8(readFile(folder.filePath("Mass.ini"))),
             QStringLiteral("[SMTP]\r\nServer=3\r\n[EMAIL]\r\nTITLE=六月工资\r\n"));
  }

  // A conversion that fails or is refused leaves the previous batch exactly as it was, sent
  // marks included; Mass.ini keeps the previous subject.
  void failedOrRefusedConversionKeepsThePreviousBatch_data() {
    // args are appended to the convert command, and message must equal the whole of stderr once
    // trimmed.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // The database refuses row 5 (a trigger of the test's), after rows 3 and 4 were stored.
    QTest::newRow("a row that cannot be stored")
        << QStringList{"--sheet", "3"}
        << QStringLiteral("发生系统错误！无法写入发送数据库,无法发送邮件！测试：第5行无法写入");
    // Row 50 lies past the sheet's last used row, row 6.
    QTest::newRow("first data row below the sheet")
        << QStringList{"--sheet", "3", "--first-data-row", "50"}
        << QStringLiteral(
               "--first-data-row: 起始行第50行超出了工作表的使用区域（最后一行是第6行）！");
    // Column 5 lies past the sheet's last used column, column 4.
    QTest::newRow("name column right of the sheet")
        << QStringList{"--sheet", "3", "--name-col", "5"}
        << QStringLiteral("--name-col: 姓名所在列第5列超出了工作表的使用区域（最后一列是第4列）！");
  }
  void failedOrRefusedConversionKeepsThePreviousBatch() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir folder;
    // Builds the baseline batch from sheet 2; it must succeed before anything is marked.
    QCOMPARE(
        RunCli({"convert", fixture("conversion.xlsx"), "--folder", folder.path(), "--sheet", "2"})
            .status,
        0);
    // Mass.ini bytes are captured so the failed run can be shown to leave them untouched.
    const QByteArray ini = readFile(folder.filePath("Mass.ini"));
    {
      // The braces destroy the query and the connection before the CLI process opens the same
      // database.
      DbConnection connection;
      connection.setDatabasePath(PayslipDatabasePath(folder.path() + QLatin1Char('/')));
      DbQuery query(connection);
      QString error;
      // Marks row 3 with exactly the combination sentRows filters on.
      QVERIFY2(
          query.exec("update payslip set send_status=1, err_msg='x' where row_number=3", error),
          qPrintable(error));
      // In SQLite, raise(abort, …) cancels the insert of row 5 and returns the given text, which
      // appears at the end of the expected stderr.
      QVERIFY2(
          query.exec("create trigger refuse_row_5 before insert on payslip "
                     "when new.row_number=5 begin select raise(abort,'测试：第5行无法写入'); end",
                     error),
          qPrintable(error));
    }
    // Rereads the database on each call and turns every record into "row:f2:email", so two calls
    // can be compared.
    const auto batch = [&] {
      QStringList out;
      for (const StoredRow &r : storedRows(folder.path()))
        out << QStringLiteral("%1:%2:%3").arg(r.row).arg(r.f2, r.email);
      return out;
    };
    const QStringList before = batch();
    QCOMPARE(before.size(), 3);

    const CliRun run = RunCli(
        QStringList{"convert", fixture("conversion.xlsx"), "--folder", folder.path()} + args);
    // Every failure case exits with status 2 and prints nothing on stdout.
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(QString::fromUtf8(run.err).trimmed(), message);
    // The baseline rows, the sent mark on row 3 and the Mass.ini bytes must all be as they were.
    QCOMPARE(batch(), before);
    QCOMPARE(sentRows(folder.path()), QStringList{"3"});
    QCOMPARE(readFile(folder.filePath("Mass.ini")), ini);
  }

  // The name of 51 characters in row 5 of that sheet is cut to 50, and the sheet converts.
  void longNameIsCut() {
    QTemporaryDir folder;
    const CliRun run =
        RunCli({"convert", fixture("conversion.xlsx"), "--folder", folder.path(), "--sheet", "3"});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    const QList<StoredRow> rows = storedRows(folder.path());
    // Sheet 3 has no trigger here, so all 4 of its rows are stored; rows[2] is sheet row 5.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[2].row, 5);
    // f2 keeps 50 of the name's 51 characters, while the HTML keeps all 51.
    QCOMPARE(rows[2].f2, QString(50, QChar(u'部')));
    QVERIFY(rows[2].html.contains(QString(51, QChar(u'部'))));
  }

  // A stray value in XFD1 makes each payslip over 2 MB: refused, the last batch left alone,
  // unless --allow-large.
  void largePayslipsNeedAllowLarge() {
    QTemporaryDir folder;
    // The baseline from the default sheet stores 3 rows.
    QCOMPARE(RunCli({"convert", fixture("conversion.xlsx"), "--folder", folder.path()}).status, 0);
    const CliRun refused =
        RunCli({"convert", fixture("conversion.xlsx"), "--folder", folder.path(), "--sheet", "4"});
    QCOMPARE(refused.status, 2);
    // The message names the first oversized row, its size and the used range that reaches column
    // XFD.
    QVERIFY2(QString::fromUtf8(refused.err)
                 .startsWith(QStringLiteral("工资条过大：第13行的工资条有2.1 MB，工作表的使用区域为"
                                            "A1:XFD14。")),
             refused.err.constData());
    // The refused run left the 3 baseline rows.
    QCOMPARE(storedRows(folder.path()).size(), 3);

    const CliRun allowed = RunCli({"convert", fixture("conversion.xlsx"), "--folder", folder.path(),
                                   "--sheet", "4", "--allow-large"});
    // With --allow-large the same sheet replaces the batch with its 2 rows.
    QCOMPARE(allowed.status, 0);
    const QList<StoredRow> rows = storedRows(folder.path());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].f2, QStringLiteral("张三"));
  }

  // "@" stands for the test's own temporary folder and is swapped in by errors(); "folder that is
  // a file" passes an existing fixture file as the folder.
  void errors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("folder that is a file")
        << QStringList{"convert", fixture("payslips.xls"), "--folder", fixture("payslips.xlsx")};
    QTest::newRow("missing file") << QStringList{"convert", "/nonexistent/x.xls", "--folder",
                                                 QDir::tempPath()};
    QTest::newRow("sheet without address")
        << QStringList{"convert", fixture("payslips.xls"), "--sheet", "8", "--folder", "@"};
    // The fixture path climbs out of payslip/fixtures into the workbook fixtures.
    QTest::newRow("no sheet with address") << QStringList{
        "convert", fixture("../../workbook/fixtures/dates_1900.xlsx"), "--folder", "@"};
    QTest::newRow("sheet out of range")
        << QStringList{"convert", fixture("payslips.xls"), "--sheet", "9", "--folder", "@"};
    QTest::newRow("name column not a number")
        << QStringList{"convert", fixture("payslips.xls"), "--name-col", "x", "--folder", "@"};
    QTest::newRow("missing footer") << QStringList{
        "convert", fixture("payslips.xls"), "--footer", "/nonexistent/f.txt", "--folder", "@"};
  }
  void errors() {
    QFETCH(QStringList, args);
    QTemporaryDir folder;
    // Only arguments that are exactly "@" are replaced, so paths that merely contain "@" stay as
    // they are.
    args.replaceInStrings(QRegularExpression("^@$"), folder.path());
    const CliRun run = RunCli(args);
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QByteArray());
    QVERIFY(!run.err.trimmed().isEmpty());
    // The fresh temporary folder must hold no rows after a refused command, and storedRows reads a
    // missing database as empty.
    QCOMPARE(storedRows(folder.path()).size(), 0);
  }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(TestConvertCli)
#include "tst_convertcli.moc"
