// The check before sending: the same address on several rows, empty names and the changes
// against the archive in slip, over a batch before it is stored and over the stored batch.
#include <QSqlDatabase>
#include <QTest>

#include "data/SqlText.h"
#include "sending/BatchCheck.h"
#include "sending/BatchCheckStore.h"
#include "support/TestDatabase.h"

namespace {
// "row|name|address" each.
QList<BatchRecipient> recipientsOf(const QStringList &rows) {
  QList<BatchRecipient> out;
  for (const QString &r : rows) {
    const QStringList f = r.split(QLatin1Char('|'));
    out.append({f[0].toInt(), f[1], f[2]});
  }
  return out;
}

// "name|address" each, archived in this order.
void archive(const QStringList &rows) {
  for (const QString &r : rows) {
    const QStringList f = r.split(QLatin1Char('|'));
    QVERIFY(Exec(QStringLiteral("insert into slip(f2,email_address,send_status) values(%1,%2,1)")
                     .arg(QuotedSqlText(f[0]), QuotedSqlText(f[1]))));
  }
}

// "row|name|address" each, as a conversion would have stored them.
void storeBatch(const QStringList &rows) {
  for (const QString &r : rows) {
    const QStringList f = r.split(QLatin1Char('|'));
    QVERIFY(Exec(QStringLiteral("insert into payslip(f2,email_address,html_str,row_number) "
                                "values(%1,%2,'<p/>',%3)")
                     .arg(QuotedSqlText(f[1]), QuotedSqlText(f[2]), f[0])));
  }
}

QStringList storedCheck() {
  QList<BatchFinding> findings;
  QString error;
  if (!CheckStoredBatch(DataModule1->ADOConnectionAccess, findings, error)) return {error};
  return FindingLines(findings);
}
}  // namespace

class TestBatchCheck : public QObject {
  Q_OBJECT

 private slots:
  void findings_data() {
    QTest::addColumn<QStringList>("batch");
    QTest::addColumn<QStringList>("archived");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("clean, empty archive")
        << QStringList{"3|张三|zhangsan@example.com", "4|李四|lisi@example.com"} << QStringList{}
        << QStringList{};
    QTest::newRow("clean against the archive")
        << QStringList{"3|张三|zhangsan@example.com", "4|李四|lisi@example.com"}
        << QStringList{"张三|ZhangSan@Example.com", "李四|lisi@example.com"} << QStringList{};
    QTest::newRow("same address, upper and lower case")
        << QStringList{"3|周八|Zhou8@Example.com", "4|吴九|zhou8@example.com",
                       "5|张三|zhangsan@example.com", "6|王五|ZHOU8@EXAMPLE.COM"}
        << QStringList{}
        << QStringList{"第3行 周八：与第4行、第6行使用同一邮箱地址：Zhou8@Example.com",
                       "第4行 吴九：与第3行、第6行使用同一邮箱地址：zhou8@example.com",
                       "第6行 王五：与第3行、第4行使用同一邮箱地址：ZHOU8@EXAMPLE.COM"};
    QTest::newRow("empty and blank names")
        << QStringList{"3||a@example.com", "4| \u3000|b@example.com"} << QStringList{}
        << QStringList{"第3行 ：姓名为空", "第4行  \u3000：姓名为空"};
    QTest::newRow("address changed: the most recent archived row counts")
        << QStringList{"3|郑十|zheng10.new@example.com", "4|李四|lisi@example.com"}
        << QStringList{"郑十|zheng10.old@example.com", "李四|lisi.old@example.com",
                       "郑十|zheng10@example.com", "李四|lisi@example.com"}
        << QStringList{
               "第3行 郑十：邮箱与上次发送时不同（上次：zheng10@example.com，本次："
               "zheng10.new@example.com）"};
    QTest::newRow("address the archive has under another name")
        << QStringList{"3|王十一|chen@example.com"} << QStringList{"陈十二|Chen@example.com"}
        << QStringList{"第3行 王十一：此邮箱上次发给了陈十二：chen@example.com"};
    QTest::newRow("an address passed on: only its last owner counts")
        << QStringList{"3|王十一|chen@example.com"}
        << QStringList{"陈十二|chen@example.com", "王十一|chen@example.com"} << QStringList{};
    QTest::newRow("names compared trimmed")
        << QStringList{"3|张三 |zhangsan@example.com"} << QStringList{" 张三|zhangsan@example.com"}
        << QStringList{};
    QTest::newRow("an older archive row with a whole cell text")
        << QStringList{"3|李四|lisi10@example.com"}
        << QStringList{QStringLiteral("李四|  lisi10@example.com\u3000")} << QStringList{};
  }
  void findings() {
    QFETCH(QStringList, batch);
    QFETCH(QStringList, archived);
    QFETCH(QStringList, expected);
    TestProgramFolder folder;
    QVERIFY(folder.open());
    archive(archived);
    ArchiveIndex index;
    QString error;
    QVERIFY2(index.load(DataModule1->ADOConnectionAccess, -1, error), qPrintable(error));
    const QList<BatchFinding> found = CheckBatch(recipientsOf(batch), index, {});
    QCOMPARE(FindingLines(found), expected);
    // The stored batch gives the same findings.
    storeBatch(batch);
    QCOMPARE(storedCheck(), expected);
  }

  // The conversion's findings come first for the sheet, then by row with the recomputed ones.
  void conversionFindingsAreMergedByRow() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    ArchiveIndex index;
    QString error;
    QVERIFY(index.load(DataModule1->ADOConnectionAccess, -1, error));
    const QList<BatchFinding> conversion = {
        {FindingKind::InvalidAddress, 4, QStringLiteral("李四"),
         QStringLiteral("邮箱地址无效：代领:lisi10@example.com")},
        {FindingKind::SeveralAddressColumns, 0, QString(), SeveralAddressColumnsText({3, 4, 6})}};
    const QList<BatchFinding> found =
        CheckBatch(recipientsOf({"3|张三|a@example.com", "5||b@example.com"}), index, conversion);
    QCOMPARE(FindingLines(found), (QStringList{"第3列、第4列和第6列都有邮箱地址，请确认邮箱所在列",
                                               "第4行 李四：邮箱地址无效：代领:lisi10@example.com",
                                               "第5行 ：姓名为空"}));
    QVERIFY(NeedsConfirmation(found));
    QVERIFY(!NeedsConfirmation(found.mid(1, 1)));
    QCOMPARE(FindingTabLine(found[0]),
             QStringLiteral("-\t\t第3列、第4列和第6列都有邮箱地址，请确认邮箱所在列"));
    QCOMPARE(FindingTabLine({FindingKind::EmptyName, 7, QStringLiteral("张\t三\n"), "x"}),
             QStringLiteral("7\t张 三 \tx"));
  }

  // What the conversion kept beside the batch counts while the batch is the one it was stored
  // with, and the archive is read as the conversion saw it.
  void keptFindingsBelongToTheirBatch() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    archive({"郑十|zheng10@example.com"});
    QSqlDatabase db = DataModule1->ADOConnectionAccess.database();
    QVERIFY(db.transaction());
    storeBatch({"3|郑十|zheng10@example.com", "5|李四|lisi@example.com"});
    QString error;
    QVERIFY2(StoreBatchCheck(DataModule1->ADOConnectionAccess,
                             {{FindingKind::InvalidAddress, 4, QStringLiteral("王五"),
                               QStringLiteral("邮箱地址无效：x")}},
                             2, error),
             qPrintable(error));
    QVERIFY(db.commit());
    QCOMPARE(storedCheck(), QStringList{"第4行 王五：邮箱地址无效：x"});

    // A pass archives this batch's own rows: they are not "the last time".
    archive({"郑十|zheng10.new@example.com"});
    QCOMPARE(storedCheck(), QStringList{"第4行 王五：邮箱地址无效：x"});

    // Another batch in the table (emptied and filled by a window of an older build): the kept
    // findings are dropped and the whole archive is read.
    QVERIFY(Exec("delete from payslip"));
    storeBatch({"3|郑十|zheng10@example.com"});
    QCOMPARE(storedCheck(),
             QStringList{"第3行 郑十：邮箱与上次发送时不同（上次：zheng10.new@example.com，本次："
                         "zheng10@example.com）"});
  }

  // A batch converted before the address rule holds whole cell texts: such rows are findings.
  void olderBatchWithWholeCellTexts() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    storeBatch({"3|张三|zhangsan@example.com", "4|王五|wangwu@example.com, b@example.com",
                "5|李四|代领:lisi10@example.com"});
    const QStringList found = storedCheck();
    QCOMPARE(found, (QStringList{
                        "第4行 王五：一个单元格内有多个邮箱地址：wangwu@example.com, b@example.com",
                        "第5行 李四：邮箱地址无效：代领:lisi10@example.com"}));
  }
};

QTEST_GUILESS_MAIN(TestBatchCheck)
#include "tst_batchcheck.moc"
