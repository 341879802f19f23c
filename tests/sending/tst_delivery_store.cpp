/*
 * Records delivery notices for one mail key, with RecordDeliveryNotice into a database at a path
 * in an empty temporary folder, then reads them back with StoredDeliveries. The checks are that
 * the strongest status holds whatever the order of the notices, and that recording the same
 * notices a second time leaves the stored row as it was. Reading before anything was recorded
 * gives an empty result.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "data/DbConnection.h"
#include "data/DbQuery.h"
#include "sending/DeliveryStore.h"

// The stored status of a mail after a sequence of notices about it: the strongest one holds, and
// reading the same notices again changes nothing.
class DeliveryStoreTest : public QObject {
  Q_OBJECT

 private:
  // Every notice concerns key 7 and has the same time. The summary is set only when a code is
  // given, and the detail only for a reply. Only the Message-ID passed in differs between calls.
  static DeliveryNotice notice(DeliveryStatus status, const QString &code, const QByteArray &id) {
    DeliveryNotice n;
    n.key = 7;
    n.status = status;
    n.reason.code = code;
    n.reason.summary = code.isEmpty() ? QString() : QStringLiteral("用户不存在");
    n.time = QDateTime(QDate(2026, 12, 1), QTime(9, 30));
    n.detail = status == DeliveryStatus::Confirmed ? QStringLiteral("收到，谢谢") : QString();
    n.noticeMessageId = id;
    return n;
  }

 private slots:
  void strongestNoticeHolds_data() {
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QString>("expected");
    using S = DeliveryStatus;
    QTest::newRow("bounce") << QList<int>{int(S::Bounced)} << "bounced";
    QTest::newRow("delay then bounce")
        << QList<int>{int(S::Deferred), int(S::Bounced)} << "bounced";
    QTest::newRow("bounce then delay")
        << QList<int>{int(S::Bounced), int(S::Deferred)} << "bounced";
    QTest::newRow("bounce then reply")
        << QList<int>{int(S::Bounced), int(S::Confirmed)} << "confirmed";
    QTest::newRow("reply then bounce")
        << QList<int>{int(S::Confirmed), int(S::Bounced)} << "confirmed";
  }
  void strongestNoticeHolds() {
    QFETCH(QList<int>, statuses);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    DbConnection connection;
    connection.setDatabasePath(dir.filePath(QStringLiteral("payslip.mdb")));
    DbQuery query(connection);
    QString error;
    // The second pass repeats the same notices with the same ids; the stored row must match the
    // first pass exactly, and there must still be only one.
    for (int pass = 0; pass < 2; ++pass) {  // the mailbox read twice
      for (int i = 0; i < statuses.size(); ++i) {
        const auto status = DeliveryStatus(statuses[i]);
        // A bounce carries 5.1.1, a delay 4.4.1 and a reply no code.
        const QString code = status == DeliveryStatus::Bounced    ? QStringLiteral("5.1.1")
                             : status == DeliveryStatus::Deferred ? QStringLiteral("4.4.1")
                                                                  : QString();
        QVERIFY2(RecordDeliveryNotice(
                     query, notice(status, code, "<n" + QByteArray::number(i) + ">"), error),
                 qPrintable(error));
      }
      const auto stored = StoredDeliveries(query);
      QCOMPARE(stored.size(), 1);
      QCOMPARE(DeliveryStatusName(stored.value(7).status), expected);
      // A winning bounce keeps its code and reason. A winning reply keeps its text and leaves the
      // code empty, even when a bounce was recorded before it.
      if (expected == QLatin1String("bounced")) {
        QCOMPARE(stored.value(7).code, QStringLiteral("5.1.1"));
        QVERIFY(stored.value(7).reason.startsWith(QStringLiteral("5.1.1 用户不存在")));
      } else {
        QCOMPARE(stored.value(7).detail, QStringLiteral("收到，谢谢"));
        QVERIFY(stored.value(7).code.isEmpty());
      }
    }
  }

  // Nothing was ever recorded at this path, so StoredDeliveries must return an empty map.
  void noTableReadsAsNothing() {
    QTemporaryDir dir;
    DbConnection connection;
    connection.setDatabasePath(dir.filePath(QStringLiteral("payslip.mdb")));
    DbQuery query(connection);
    QVERIFY(StoredDeliveries(query).isEmpty());
  }
};

QTEST_GUILESS_MAIN(DeliveryStoreTest)
#include "tst_delivery_store.moc"
