// The most recent row of each name and address kept beside the archive, which the check before
// sending reads instead of slip: they follow the archive as payslips are archived and purged,
// are made again when slip was changed behind their back, and a check that cannot write them,
// or that must see the archive as it was at its conversion, reads slip and finds the same.
#include <QDate>
#include <QSqlDatabase>
#include <QTest>

#include "data/SqlText.h"
#include "sending/ArchiveRecipients.h"
#include "sending/BatchCheck.h"
#include "sending/SendArchive.h"
#include "support/TestDatabase.h"

namespace {
DbConnection &connection() { return DataModule1->ADOConnectionAccess; }

// "name|address|send_time" each, archived in this order.
void archive(const QStringList &rows) {
  for (const QString &r : rows) {
    const QStringList f = r.split(QLatin1Char('|'));
    QVERIFY(Exec(QStringLiteral("insert into slip(f2,email_address,send_status,send_time) "
                                "values(%1,%2,1,%3)")
                     .arg(QuotedSqlText(f[0]), QuotedSqlText(f[1]),
                          QuotedSqlText(f.value(2, QStringLiteral("2026-12-01"))))));
  }
}

// What the check knows: "name→address" for every name asked, "address→name" for every address.
QStringList known(const ArchiveIndex &index, const QStringList &names,
                  const QStringList &addresses) {
  QStringList out;
  for (const QString &n : names) {
    const ArchiveIndex::Address *a = index.addressOf(n);
    out << n + QStringLiteral("→") + (a ? a->stored + u'/' + a->key : QStringLiteral("-"));
  }
  for (const QString &a : addresses) out << a + QStringLiteral("→") + index.nameOf(a);
  return out;
}

QStringList loaded(const QStringList &names, const QStringList &addresses, int lastId = -1) {
  ArchiveIndex index;
  QString error;
  if (!index.load(connection(), lastId, error)) return {error};
  return known(index, names, addresses);
}

// The same, read from slip: inside a transaction, where the kept rows cannot be made, and
// without them (dropped until the rollback).
QStringList loadedFromSlip(const QStringList &names, const QStringList &addresses,
                           int lastId = -1) {
  QSqlDatabase db = connection().database();
  if (!db.transaction()) return {QStringLiteral("no transaction")};
  for (const char *table : {"archive_name", "archive_address", "archive_span"})
    if (!Exec(QStringLiteral("drop table if exists ") + QLatin1String(table)))
      return {QStringLiteral("no drop")};
  const QStringList out = loaded(names, addresses, lastId);
  db.rollback();
  return out;
}

// "first-last": the payslip_ids of slip the kept rows were made up to; empty when never made.
QString span() {
  return Scalar("select group_concat(first_id||'-'||last_id) from archive_span").toString();
}
QString slipSpan() {
  return Scalar("select coalesce(min(payslip_id),0)||'-'||coalesce(max(payslip_id),0) from slip")
      .toString();
}
}  // namespace

class TestArchiveRecipients : public QObject {
  Q_OBJECT

 private slots:
  // Every kind of archived row gives the same answers from the kept rows as from slip; a check
  // against the archive as its batch's conversion saw it (a batch partly sent since) reads slip
  // up to that row.
  void keptRowsAnswerAsSlip_data() {
    QTest::addColumn<int>("lastId");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("whole archive")
        << -1
        << QStringList{"张三→Zhang San <zs@example.com>/zhang san <zs@example.com>",
                       "李四→  lisi@example.com\u3000/lisi@example.com",
                       "王五→代领:w5@example.com/代领:w5@example.com",
                       "陈十二→chen@example.com/chen@example.com",
                       "王十一→CHEN@example.com/chen@example.com",
                       "→-",
                       "zhangsan@example.com→张三",
                       "zhang san <zs@example.com>→张三",
                       "lisi@example.com→李四",
                       "chen@example.com→王十一",
                       "nobody@example.com→",
                       "代领:w5@example.com→王五"};
    QTest::newRow("up to the third row")
        << 3
        << QStringList{"张三→ZhangSan@Example.com/zhangsan@example.com",
                       "李四→  lisi@example.com\u3000/lisi@example.com",
                       "王五→-",
                       "陈十二→-",
                       "王十一→-",
                       "→-",
                       "zhangsan@example.com→张三",
                       "zhang san <zs@example.com>→",
                       "lisi@example.com→李四",
                       "chen@example.com→",
                       "nobody@example.com→",
                       "代领:w5@example.com→"};
  }
  void keptRowsAnswerAsSlip() {
    QFETCH(int, lastId);
    QFETCH(QStringList, expected);
    TestProgramFolder folder;
    QVERIFY(folder.open());
    archive({" 张三 |ZhangSan@Example.com", "李四|  lisi@example.com\u3000", "|nobody@example.com",
             "张三|Zhang San <zs@example.com>", "王五|代领:w5@example.com",
             "陈十二|chen@example.com", "王十一|CHEN@example.com"});
    const QStringList names{"张三", "李四", "王五", "陈十二", "王十一", ""};
    const QStringList addresses{"zhangsan@example.com", "zhang san <zs@example.com>",
                                "lisi@example.com",     "chen@example.com",
                                "nobody@example.com",   "代领:w5@example.com"};
    QCOMPARE(loaded(names, addresses, lastId), expected);
    QCOMPARE(span(), QStringLiteral("1-7"));
    QCOMPARE(loadedFromSlip(names, addresses, lastId), expected);
  }

  // Rows archived after the kept rows were made reach the next check.
  void followsRowsArchivedSince() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    archive({"郑十|zheng10.old@example.com", "李四|lisi@example.com"});
    QCOMPARE(loaded({"郑十"}, {}),
             QStringList{"郑十→zheng10.old@example.com/zheng10.old@example.com"});
    archive({"郑十|zheng10@example.com", "王五|lisi@example.com"});
    QCOMPARE(loaded({"郑十", "李四"}, {"lisi@example.com"}),
             (QStringList{"郑十→zheng10@example.com/zheng10@example.com",
                          "李四→lisi@example.com/lisi@example.com", "lisi@example.com→王五"}));
    QCOMPARE(span(), QStringLiteral("1-4"));
  }

  // A purge removes rows by their date, which need not be slip's first: the kept rows are made
  // again from what is left.
  void purgeForgetsItsRows() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    archive({"周八|zhou8.old@example.com|2026-06-01", "吴九|wu9@example.com|2023-05-01",
             "周八|zhou8@example.com|2026-11-01"});
    QCOMPARE(loaded({"吴九"}, {}), QStringList{"吴九→wu9@example.com/wu9@example.com"});
    SendArchive archiveOf(connection());
    ArchivePurge purge;
    QString error;
    QVERIFY2(archiveOf.purgeOlderThan(2, QDate(2026, 12, 13), purge, error), qPrintable(error));
    QCOMPARE(purge.payslips, 1);
    QCOMPARE(span(), QString());
    QCOMPARE(
        loaded({"吴九", "周八"}, {"wu9@example.com"}),
        (QStringList{"吴九→-", "周八→zhou8@example.com/zhou8@example.com", "wu9@example.com→"}));
    QCOMPARE(span(), QStringLiteral("1-3"));
    // Purged to the last row: nothing is known any more.
    QVERIFY2(archiveOf.purgeOlderThan(0, QDate(2026, 12, 13), purge, error), qPrintable(error));
    QCOMPARE(purge.payslips, 2);
    QCOMPARE(loaded({"周八"}, {"zhou8@example.com"}),
             (QStringList{"周八→-", "zhou8@example.com→"}));
    QCOMPARE(span(), QStringLiteral("0-0"));
  }

  // slip changed by other means (an older build's purge, a restored file): the kept rows are
  // made again rather than keep names slip no longer has.
  void madeAgainWhenSlipChangedBehindThem_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("oldest rows deleted") << "delete from slip where payslip_id<=2";
    QTest::newRow("newest rows deleted") << "delete from slip where payslip_id>=3";
    QTest::newRow("emptied") << "delete from slip";
    QTest::newRow("emptied and refilled")
        << "delete from slip; insert into slip(payslip_id,f2,email_address) "
           "values(9,'吴九','new.owner@example.com')";
  }
  void madeAgainWhenSlipChangedBehindThem() {
    QFETCH(QString, change);
    TestProgramFolder folder;
    QVERIFY(folder.open());
    archive({"吴九|wu9@example.com", "周八|zhou8@example.com", "张三|zs@example.com",
             "李四|lisi@example.com"});
    const QStringList names{"吴九", "周八", "张三", "李四"};
    const QStringList addresses{"wu9@example.com", "new.owner@example.com"};
    QCOMPARE(loaded(names, addresses).size(), 6);
    for (const QString &sql : change.split(QStringLiteral("; "))) QVERIFY(Exec(sql));
    QCOMPARE(loaded(names, addresses), loadedFromSlip(names, addresses));
    QCOMPARE(span(), slipSpan());
  }

  // A check that cannot write (here: inside a transaction) still answers, from slip, and leaves
  // nothing behind; the next check makes the kept rows. With nothing archived, nothing is
  // written: a disk with room for nothing more still lets the pass start.
  void checkWithoutWritingReadsSlip() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    QCOMPARE(loaded({"张三"}, {}), QStringList{"张三→-"});
    QCOMPARE(Scalar("select count(*) from sqlite_master where name like 'archive_%'").toInt(), 0);
    archive({"张三|zs@example.com"});
    QCOMPARE(loadedFromSlip({"张三"}, {}), QStringList{"张三→zs@example.com/zs@example.com"});
    QCOMPARE(Scalar("select count(*) from sqlite_master where name like 'archive_%'").toInt(), 0);
    QCOMPARE(loaded({"张三"}, {}), QStringList{"张三→zs@example.com/zs@example.com"});
    QCOMPARE(span(), QStringLiteral("1-1"));
  }
};

QTEST_GUILESS_MAIN(TestArchiveRecipients)
#include "tst_archive_recipients.moc"
