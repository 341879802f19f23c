/*
 * Runs OpenWorkbook with Qt Test against fixtures and against files built on the spot, then checks
 * what the returned SpreadsheetInstance reads. Each test opens a file, activates a sheet by
 * 1-based index, and queries names, used ranges, merge areas and cell text. For a file that cannot
 * be opened, the test instead checks the message and that the out pointer ends up empty. The
 * private open helper logs any failure and returns that empty pointer, so a test needs only
 * QVERIFY(book). The last test releases a book through CloseWorkbook and then QuitWorkbookApp.
 */
#include <zip.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "PackageWriter.h"
#include "SheetDump.h"
#include "workbook/WorkbookAccess.h"
#include "workbook/WorkbookErrors.h"

// OpenWorkbook and the operations callers read a workbook through: 1-based sheets, rows
// and columns on the active worksheet, used ranges, merged areas, the failure messages.
class TestOpenWorkbook : public QObject {
  Q_OBJECT

  std::unique_ptr<SpreadsheetInstance> open(const QString &path) {
    std::unique_ptr<SpreadsheetInstance> book;
    QString message;
    // On failure the message goes to the test log, so a later QVERIFY(book) failure shows why the
    // open failed.
    if (!OpenWorkbook(path, book, message)) qWarning("%s", qPrintable(message));
    return book;
  }

  // Copies a fixture into the temporary directory under a chosen name, so the file's extension
  // need not match its content, and returns the new path.
  static QString copyTo(const QTemporaryDir &dir, const QString &fixture, const QString &name) {
    const QString target = dir.filePath(name);
    QFile::copy(FixturePath(fixture), target);
    return target;
  }

 private slots:
  void missingFile() {
    // The pointer starts out holding an instance, so the final check proves that a failed open
    // resets it rather than leaving it untouched.
    std::unique_ptr<SpreadsheetInstance> book =
        std::make_unique<SpreadsheetInstance>(QString(), std::vector<Worksheet>());
    QString message;
    QVERIFY(!OpenWorkbook(QStringLiteral("/nonexistent/工资表.xlsx"), book, message));
    QCOMPARE(message, QStringLiteral("要打开的Excel文件不存在!"));
    QVERIFY(!book);
  }

  void failuresNameTheFileAndTheReason_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    // Plain text and a zero-byte file are both reported as not being a workbook, not as damaged.
    QTest::newRow("a text file") << QByteArray("姓名 邮箱\n张三 a@b.c\n") << ReasonNotAWorkbook();
    QTest::newRow("an empty file") << QByteArray() << ReasonNotAWorkbook();
    QFile fixture(FixturePath(QStringLiteral("payroll.xlsx")));
    fixture.open(QIODevice::ReadOnly);
    const QByteArray whole = fixture.readAll();
    // Keeping only the first half of the fixture (for example 10000 bytes cut to 5000) is expected
    // to be reported as damaged.
    QTest::newRow("an .xlsx cut in half") << whole.left(whole.size() / 2) << ReasonDamaged();
    QByteArray flipped = whole;
    // Starts 40 bytes after the first occurrence of the sheet part's name and XORs the next 300
    // bytes with a fixed mask, corrupting the compressed data while the archive structure stays in
    // place.
    const qsizetype sheetData = whole.indexOf("xl/worksheets/sheet1.xml") + 40;
    for (qsizetype i = sheetData; i < sheetData + 300; ++i)
      flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    QTest::newRow("an .xlsx with damaged compressed data") << flipped << ReasonDamaged();
  }
  void failuresNameTheFileAndTheReason() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("工资表.xlsx"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    std::unique_ptr<SpreadsheetInstance> book;
    QString message;
    QVERIFY(!OpenWorkbook(path, book, message));
    // The full message is the fixed prefix, the path exactly as passed, the fixed suffix, and then
    // the row's reason.
    QCOMPARE(message, QStringLiteral("打开文件:") + path + QStringLiteral("出错!") + reason);
    QVERIFY(!book);
  }

  void aZipWithoutWorkbookIsNoWorkbook() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("letter.docx"));
    // A valid zip package that holds only a document part, with no workbook part, counts as not a
    // workbook.
    QVERIFY(WritePackage(path, {{QStringLiteral("word/document.xml"), "<document/>"}}));
    std::unique_ptr<SpreadsheetInstance> book;
    QString message;
    QVERIFY(!OpenWorkbook(path, book, message));
    QVERIFY(message.endsWith(ReasonNotAWorkbook()));
  }

  void aPasswordOnTheZipEntriesIsReported() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("locked.xlsx"));
    QVERIFY(QFile::copy(FixturePath(QStringLiteral("payroll.xlsx")), path));
    // Makes the copy writable by its owner so libzip can rewrite it on zip_close.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), 0, &error);
    QVERIFY(z);
    // Every entry is given AES-256 encryption with a password; zip_close writes the encrypted
    // archive back before OpenWorkbook reads it.
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
      QCOMPARE(zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_AES_256, "secret"),
               0);
    QCOMPARE(zip_close(z), 0);
    std::unique_ptr<SpreadsheetInstance> book;
    QString message;
    QVERIFY(!OpenWorkbook(path, book, message));
    QVERIFY2(message.endsWith(ReasonPasswordProtected()), qPrintable(message));
  }

  void formatByContentNotByExtension_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("sheetName");
    QTest::newRow(".xlsx") << "payroll.xlsx"
                           << "2026年11月";
    QTest::newRow("CSV") << "payroll_gb18030.csv"
                         << "工资表";  // named after the file
    QTest::newRow("HTML") << "payroll.html"
                          << "2026年11月";
    QTest::newRow("XML 2003") << "payroll.xml"
                              << "2026年11月";
  }
  void formatByContentNotByExtension() {
    QFETCH(QString, fixture);
    QFETCH(QString, sheetName);
    QTemporaryDir dir;
    // Every copy is named .xls whatever it holds, so only the content can select the reader; cell
    // (4, 4) is row 4, column 4 in 1-based terms.
    auto book = open(copyTo(dir, fixture, QStringLiteral("工资表.xls")));
    QVERIFY(book);
    QCOMPARE(book->activeSheetName(), sheetName);
    QCOMPARE(book->cellText(4, 4), QStringLiteral("zhangsan@example.com"));
  }

  void usedRanges_data() {
    QTest::addColumn<int>("sheet");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("lastRow");
    QTest::addColumn<int>("lastColumn");
    QTest::newRow("empty sheet: 1 x 1") << 1 << 1 << 1 << 1 << 1;
    // Data starting at B3 and spanning 10 rows by 4 columns ends at row 3 + 10 - 1 = 12 and column
    // 2 + 4 - 1 = 5.
    QTest::newRow("B3 spanning 10 x 4 ends at row 12, column 5") << 2 << 10 << 4 << 12 << 5;
    // On sheet 4, merge areas widen the used range even when they hold no text.
    QTest::newRow("merged areas count, even an empty one") << 4 << 7 << 8 << 7 << 8;
  }
  void usedRanges() {
    QFETCH(int, sheet);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, lastRow);
    QFETCH(int, lastColumn);
    auto book = open(FixturePath(QStringLiteral("edge_cases.xlsx")));
    QVERIFY(book);
    book->activate(sheet);
    QCOMPARE(book->usedRowCount(), rows);
    QCOMPARE(book->usedColumnCount(), columns);
    QCOMPARE(book->usedLastRow(), lastRow);
    QCOMPARE(book->usedLastColumn(), lastColumn);
    // An empty sheet still reports a 1 x 1 used range, but its A1 reads as empty text.
    if (sheet == 1) QCOMPARE(book->cellText(1, 1), QString());
  }

  void mergedBlockOfTwoByThree() {
    auto book = open(FixturePath(QStringLiteral("edge_cases.xlsx")));
    QVERIFY(book);
    book->activate(4);
    QCOMPARE(book->activeSheetName(), QStringLiteral("Merged"));
    // The merge B2:D3 covers rows 2..3 and columns 2..4, giving a 2 x 3 area; every covered cell
    // reports that size, and only the top-left cell B2 carries the text.
    for (int r = 2; r <= 3; ++r)
      for (int c = 2; c <= 4; ++c) {
        QVERIFY(book->cellMerged(r, c));
        QCOMPARE(book->mergeAreaRows(r, c), 2);
        QCOMPARE(book->mergeAreaColumns(r, c), 3);
        QCOMPARE(book->cellText(r, c),
                 r == 2 && c == 2 ? QStringLiteral("block value") : QString());
      }
    // B4, just below the area, is unmerged and reports itself as a 1 x 1 area.
    QVERIFY(!book->cellMerged(4, 2));
    QCOMPARE(book->mergeAreaRows(4, 2), 1);
    QCOMPARE(book->mergeAreaColumns(4, 2), 1);
  }

  void hiddenSheetsAreCountedAndActivated() {
    auto book = open(FixturePath(QStringLiteral("many_sheets.xlsx")));
    QVERIFY(book);
    QCOMPARE(book->worksheetCount(), 5);
    // Sheet indices are 1-based and count hidden sheets, so a hidden sheet can be activated like
    // any other.
    QCOMPARE(book->worksheetName(3), QStringLiteral("It's"));
    book->activate(4);
    QCOMPARE(book->activeSheetName(), QStringLiteral("Very hidden"));
    QCOMPARE(book->cellText(1, 1), QStringLiteral("sheet Very hidden"));
    book->activate(6);  // out of range: the active sheet stays
    QCOMPARE(book->activeIndex(), 4);
  }

  void numbersReadWithTheLocalesDecimalSeparator() {
    const QLocale previous;
    // The German default locale is set both while opening and while reading the text, and each
    // time the previous default is restored at once, so other tests never see it; 1234.5 is then
    // expected to read as "1234,5".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto book = open(FixturePath(QStringLiteral("edge_cases.xlsx")));
    QLocale::setDefault(previous);
    QVERIFY(book);
    book->activate(3);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString text = book->cellText(1, 2);
    QLocale::setDefault(previous);
    QCOMPARE(text, QStringLiteral("1234,5"));
  }

  void quitEmptiesTheReference() {
    auto book = open(FixturePath(QStringLiteral("payroll.xlsx")));
    QVERIFY(book);
    CloseWorkbook(book.get());
    // QuitWorkbookApp takes the pointer by reference and empties it; calling it a second time on
    // the empty pointer must leave it empty.
    QuitWorkbookApp(book);
    QVERIFY(!book);
    QuitWorkbookApp(book);  // an empty reference is left alone
    QVERIFY(!book);
  }
};

QTEST_GUILESS_MAIN(TestOpenWorkbook)
#include "tst_open_workbook.moc"
