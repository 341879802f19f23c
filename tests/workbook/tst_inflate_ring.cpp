/*
 * Checks that parts inflated ahead of the parse reach their consumer unchanged. The first test
 * drives ZipArchive::read directly with a sink callback, over a part of random bytes, and covers a
 * full read, a sink that stops early and a size limit. The second writes a large sheet and string
 * table of random numbers and mixed UTF-8 texts. Every cell must then read back, in order, as
 * written.
 */
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "PackageWriter.h"
#include "workbook/CellText.h"
#include "workbook/WorkbookErrors.h"
#include "workbook/WorkbookFile.h"
#include "workbook/ZipArchive.h"

// Large parts are inflated on a thread of their own ahead of the parse: what reaches the parser
// must be the part, byte for byte, whatever falls on the borders of the chunks (a tag, a number,
// a character of several UTF-8 bytes).
class TestInflateRing : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  // Bytes that hardly compress, so that the part is far above the size read ahead.
  static QByteArray noise(qsizetype size) {
    // The fixed seed 7 makes the content the same on every run, so a failure can be repeated.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char &b : bytes) b = static_cast<char>(random.bounded(256));
    return bytes;
  }

  static QString randomText(QRandomGenerator &random) {
    // ASCII, two-byte (é), three-byte (CJK) and four-byte (emoji) UTF-8 sequences mixed.
    QString text;
    // Between 1 and 12 characters, each drawn from one of four UTF-8 lengths, so chunk borders
    // often fall inside a multi-byte sequence.
    const int n = 1 + random.bounded(12);
    for (int i = 0; i < n; ++i) {
      switch (random.bounded(4)) {
        case 0:
          text += QLatin1Char(static_cast<char>('a' + random.bounded(26)));
          break;
        case 1:
          text += QStringLiteral("é");
          break;
        case 2:
          // 0x4E00 plus 0 to 1999 stays within the CJK range, each character three bytes in UTF-8.
          text += QChar(static_cast<char16_t>(0x4E00 + random.bounded(2000)));
          break;
        default:
          // One character outside the BMP: two UTF-16 units, four UTF-8 bytes.
          text += QString::fromUcs4(U"\U0001F600");
      }
    }
    return text;
  }

 private slots:
  void partArrivesWhole_data() {
    QTest::addColumn<qint64>("limit");
    // 0 never stops the sink: chunks is already 1 when first compared, so the sink never returns
    // false.
    QTest::addColumn<int>("stopAfterChunks");  // 0: never
    QTest::addColumn<bool>("ok");
    QTest::newRow("whole part") << qint64(1 << 30) << 0 << true;
    QTest::newRow("the sink stops early") << qint64(1 << 30) << 2 << true;
    // The limit of 1,000,000 is below the 3,000,001-byte part, so the read must fail partway.
    QTest::newRow("more than the limit") << qint64(1'000'000) << 0 << false;
  }
  void partArrivesWhole() {
    QFETCH(qint64, limit);
    QFETCH(int, stopAfterChunks);
    QFETCH(bool, ok);
    const QByteArray content = noise(3'000'001);
    const QString path = dir_.filePath(QStringLiteral("noise.zip"));
    QVERIFY(WritePackage(path, {{QStringLiteral("data.bin"), content}}));
    ZipArchive zip;
    QString reason;
    QVERIFY(zip.openFile(path, reason));
    const qint64 index = zip.find(QStringLiteral("data.bin"));
    // Random bytes barely compress, so the stored part stays above a megabyte and the read cannot
    // finish in one step.
    QVERIFY(zip.compressedSize(index) > 1'000'000);
    QByteArray received;
    int chunks = 0;
    const bool read = zip.read(
        index, limit,
        [&](const char *data, size_t size) {
          received.append(data, static_cast<qsizetype>(size));
          // The sink returns false on the stopAfterChunks-th chunk; the test then expects read to
          // still report success, with exactly that many chunks taken.
          return ++chunks != stopAfterChunks;
        },
        reason);
    QCOMPARE(read, ok);
    if (!ok) {
      QCOMPARE(reason, ReasonPartTooLarge());
      // Even on failure, no more than the limit may have been passed to the sink.
      QVERIFY(received.size() <= limit);
    }
    // In every case what arrived must be the start of the part, byte for byte.
    QVERIFY(content.startsWith(received));
    if (ok && stopAfterChunks == 0) QCOMPARE(received.size(), content.size());
    if (stopAfterChunks > 0) QCOMPARE(chunks, stopAfterChunks);
  }

  // A sheet and a string table far larger than one chunk, of random numbers and texts: every
  // cell reads as written.
  void largeSheetReadsAsWritten() {
    QRandomGenerator random(11);
    // 20000 rows × 6 columns gives 120,000 cells. Columns A and D hold numbers, B and E shared
    // strings and C and F inline strings, chosen by c % 3.
    const int rows = 20000, columns = 6;
    std::vector<QString> shared;
    QByteArray strings =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    QByteArray data;
    std::vector<QString> expected;
    for (int r = 1; r <= rows; ++r) {
      data += "<row r=\"" + QByteArray::number(r) + "\">";
      for (int c = 1; c <= columns; ++c) {
        const QByteArray ref =
            QByteArray(1, static_cast<char>('A' + c - 1)) + QByteArray::number(r);
        QString text;
        if (c % 3 == 1) {
          text = QString::number(random.bounded(1'000'000'000));
          data += "<c r=\"" + ref + "\"><v>" + text.toUtf8() + "</v></c>";
        } else if (c % 3 == 2) {
          text = randomText(random);
          strings += "<si><t>" + text.toUtf8() + "</t></si>";
          data +=
              "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(shared.size()) + "</v></c>";
          shared.push_back(text);
        } else {
          text = randomText(random);
          data += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text.toUtf8() + "</t></is></c>";
        }
        // expected is filled row by row, left to right, and the checks below rely on sheet.cells()
        // keeping that order.
        expected.push_back(text);
      }
      data += "</row>";
    }
    strings += "</sst>";
    XlsxParts parts;
    parts.sheets.push_back(SheetXml(data));
    parts.sharedStrings = strings;
    const QString path = dir_.filePath(QStringLiteral("large.xlsx"));
    QVERIFY(WriteXlsx(path, parts));
    {
      ZipArchive zip;
      QString reason;
      QVERIFY(zip.openFile(path, reason));
      // Both parts must stay above 256 KiB even compressed, so that they are large parts and not
      // read in one go.
      QVERIFY(zip.compressedSize(zip.find(QStringLiteral("xl/worksheets/sheet1.xml"))) >
              256 * 1024);
      QVERIFY(zip.compressedSize(zip.find(QStringLiteral("xl/sharedStrings.xml"))) > 256 * 1024);
    }
    std::vector<Worksheet> sheets;
    QString reason;
    QVERIFY2(ReadWorkbookFile(path, sheets, reason), qPrintable(reason));
    QCOMPARE(sheets.size(), size_t(1));
    const Worksheet &sheet = sheets.front();
    QCOMPARE(sheet.cells().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const Worksheet::Entry &e = sheet.cells()[i];
      // The Neutral style gives numbers as plain digits, matching QString::number above.
      QCOMPARE(CellValueText(sheet, e.value, CellTextStyle::Neutral), expected[i]);
    }
  }
};

QTEST_GUILESS_MAIN(TestInflateRing)
#include "tst_inflate_ring.moc"
