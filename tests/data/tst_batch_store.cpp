/*
 * Tests Utf8Statement against the Qt SQL driver's own binding, and tests how BatchJournal switches
 * the SQLite journal mode. All of it runs on database files in a temporary folder. The crash test
 * reruns this same executable as a child, with kBatchChild set to a database path. main then runs
 * batchAndDie instead of the tests, and the parent inspects the file the killed child left behind.
 * The helpers scalar and exec open the connection on demand and return an invalid QVariant or
 * false on any failure, so a failing query shows up as a failed comparison.
 */
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "data/BatchJournal.h"
#include "data/DbConnection.h"
#include "data/Utf8Statement.h"

namespace {
// Name of the environment variable whose presence selects child mode; its value is the database
// path.
const char kBatchChild[] = "KORVANE_BATCH_AND_DIE";
const QString kTable = QStringLiteral("create table batch(id integer primary key, t text, n int)");
const QString kInsert = QStringLiteral("insert into batch(t, n) values(?, ?)");

// Returns the first column of the first row. It is invalid if the open fails, the statement fails
// or the result has no rows.
QVariant scalar(DbConnection &connection, const QString &sql) {
  QString errorText;
  if (!connection.ensureOpen(errorText)) return {};
  QSqlQuery q(connection.database());
  return q.exec(sql) && q.next() ? q.value(0) : QVariant();
}

bool exec(DbConnection &connection, const QString &sql) {
  QString errorText;
  if (!connection.ensureOpen(errorText)) return false;
  QSqlQuery q(connection.database());
  return q.exec(sql);
}

// Stores rows of a batch of a few megabytes in one transaction under BatchJournal, then dies
// before the commit, as a power cut would end it.
int batchAndDie(const QString &path) {
  // Distinct exit codes 3 to 6 tell which step failed. Any normal exit fails the parent's
  // CrashExit check.
  DbConnection connection;
  connection.setDatabasePath(path);
  QString errorText;
  if (!connection.ensureOpen(errorText)) return 3;
  const BatchJournal journal(connection);
  if (!journal.active()) return 4;
  QSqlDatabase db = connection.database();
  // One explicit transaction, so every change below is still uncommitted when the process is
  // killed.
  db.transaction();
  // Empties the table inside the transaction. The parent then expects the old rows back, which
  // proves the deletion was undone too.
  exec(connection, QStringLiteral("delete from batch"));
  Utf8Statement insert(connection);
  if (!insert.prepare(kInsert, errorText)) return 5;
  // 2000 rows of 2000 characters each, 4,000,000 characters in all.
  for (int i = 0; i < 2000; ++i) {
    insert.bindText(1, QString(2000, QChar(0x5DE5)));
    insert.bindInt(2, i);
    if (!insert.exec(errorText)) return 6;
  }
  insert.finish();
  // SIGKILL cannot be caught and skips exit handlers, so stdio buffers are flushed first. The kill
  // then ends the process with neither a commit nor a rollback.
  std::fflush(nullptr);
  raise(SIGKILL);
  // Only reached if the signal did not end the process.
  return 7;
}
}  // namespace

// Payslips stored as the conversion stores them: texts bound as UTF-8, and the batch written
// once under a rollback journal that still keeps the old batch whole when the writer dies.
class TestBatchStore : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

 private slots:
  void textsBindAsTheDriverBindsThem_data() {
    QTest::addColumn<QString>("text");
    // A null and an empty string must stay distinct after binding: NULL against ''.
    QTest::newRow("null") << QString();
    QTest::newRow("empty") << QString(QLatin1String(""));
    QTest::newRow("ASCII with quotes") << QStringLiteral("it's \"5000\"");
    QTest::newRow("Chinese and an emoji") << QStringLiteral("工资条 \U0001F600 é");
    // An embedded U+0000 checks that the text is bound by its length, not cut at the first zero.
    QTest::newRow("NUL inside") << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
  }
  void textsBindAsTheDriverBindsThem() {
    QFETCH(QString, text);
    DbConnection connection;
    connection.setDatabasePath(dir_.filePath(QStringLiteral("bind.db")));
    QVERIFY(exec(connection, QStringLiteral("drop table if exists batch")));
    QVERIFY(exec(connection, kTable));
    // The driver's own binding is the reference.
    QSqlQuery q(connection.database());
    QVERIFY(q.prepare(kInsert));
    q.addBindValue(text);
    q.addBindValue(1);
    QVERIFY(q.exec());
    Utf8Statement insert(connection);
    QString errorText;
    QVERIFY(insert.prepare(kInsert, errorText));
    insert.bindText(1, text);
    insert.bindInt(2, 2);
    QVERIFY2(insert.exec(errorText), qPrintable(errorText));
    // Ordered by n so the driver's row comes first. Its value, SQLite type and hex bytes become
    // the expectation for the second row.
    QSqlQuery check(QStringLiteral("select t, typeof(t), hex(t) from batch order by n"),
                    connection.database());
    QVERIFY(check.next());
    const QVariant expected = check.value(0);
    const QString expectedType = check.value(1).toString(), expectedHex = check.value(2).toString();
    QVERIFY(check.next());
    QCOMPARE(check.value(0).isNull(), expected.isNull());
    // The text must also round-trip unchanged. For the null row both sides read back as an empty
    // string.
    QCOMPARE(check.value(0).toString(), text);
    QCOMPARE(check.value(1).toString(), expectedType);
    QCOMPARE(check.value(2).toString(), expectedHex);
  }

  void failureGivesTheEngineMessage() {
    DbConnection connection;
    connection.setDatabasePath(dir_.filePath(QStringLiteral("fail.db")));
    // t is NOT NULL here, so binding a null QString must make exec fail.
    QVERIFY(exec(connection, QStringLiteral("create table batch(t text not null, n int)")));
    Utf8Statement insert(connection);
    QString errorText;
    QVERIFY(insert.prepare(QStringLiteral("insert into batch(t, n) values(?, ?)"), errorText));
    insert.bindText(1, QString());
    insert.bindInt(2, 1);
    QVERIFY(!insert.exec(errorText));
    QVERIFY2(errorText.contains(QLatin1String("NOT NULL constraint failed")),
             qPrintable(errorText));
    // The statement is ready for the next row after a failure.
    insert.bindText(1, QStringLiteral("x"));
    insert.bindInt(2, 2);
    QVERIFY2(insert.exec(errorText), qPrintable(errorText));
    // Only the second, valid row was stored; the failed one left nothing.
    QCOMPARE(scalar(connection, QStringLiteral("select count(*) from batch")).toInt(), 1);
  }

  void journalOnlyWhileAlone() {
    const QString path = dir_.filePath(QStringLiteral("journal.db"));
    DbConnection connection;
    connection.setDatabasePath(path);
    QVERIFY(exec(connection, kTable));
    {
      const BatchJournal journal(connection);
      // With no other reader, the journal takes effect: delete mode with synchronous FULL while it
      // lives.
      QVERIFY(journal.active());
      QCOMPARE(scalar(connection, QStringLiteral("PRAGMA journal_mode")).toString(),
               QStringLiteral("delete"));
      QCOMPARE(scalar(connection, QStringLiteral("PRAGMA synchronous")).toInt(), 2);  // FULL
    }
    // Leaving the scope restores WAL with synchronous NORMAL.
    QCOMPARE(scalar(connection, QStringLiteral("PRAGMA journal_mode")).toString(),
             QStringLiteral("wal"));
    QCOMPARE(scalar(connection, QStringLiteral("PRAGMA synchronous")).toInt(), 1);  // NORMAL

    // Another connection reading the file at that moment (the send window's list): the log
    // stays.
    QVERIFY(exec(connection, QStringLiteral("insert into batch(t, n) values('a', 1), ('b', 2)")));
    DbConnection reader;
    reader.setDatabasePath(path);
    QString errorText;
    QVERIFY(reader.ensureOpen(errorText));
    QSqlQuery reading(QStringLiteral("select t from batch"), reader.database());
    // reading now holds an open read on the file. This is the case in which BatchJournal must not
    // switch modes.
    QVERIFY(reading.next());
    {
      const BatchJournal journal(connection);
      QVERIFY(!journal.active());
      QCOMPARE(scalar(connection, QStringLiteral("PRAGMA journal_mode")).toString(),
               QStringLiteral("wal"));
      // Writes still succeed in WAL mode while the reader is open.
      QVERIFY(exec(connection, QStringLiteral("insert into batch(t, n) values('c', 3)")));
    }
    reading.finish();
    // 'a', 'b' and 'c': the reader sees all three rows once its earlier statement is finished.
    QCOMPARE(scalar(reader, QStringLiteral("select count(*) from batch")).toInt(), 3);
  }

  void writerDyingKeepsTheOldBatch() {
    const QString path = dir_.filePath(QStringLiteral("crash.db"));
    {
      DbConnection connection;
      connection.setDatabasePath(path);
      QVERIFY(exec(connection, kTable));
      QVERIFY(exec(connection, QStringLiteral("insert into batch(t, n) values('old', 1), "
                                              "('older', 2)")));
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kBatchChild), path);
    child.setProcessEnvironment(env);
    // Starts this same executable. main sees the variable and runs batchAndDie.
    child.start(QCoreApplication::applicationFilePath(), {});
    // Waits up to 60 s for a child writing several megabytes.
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);  // SIGKILL, in the middle of the batch
    QVERIFY(QFile::exists(path + QLatin1String("-journal")));  // the hot journal it left

    DbConnection connection;
    connection.setDatabasePath(path);
    // Reopening the file must roll back the hot journal: the file is intact, and the two old rows
    // are back despite the child's delete.
    QCOMPARE(scalar(connection, QStringLiteral("PRAGMA integrity_check")).toString(),
             QStringLiteral("ok"));
    QCOMPARE(
        scalar(connection, QStringLiteral("select group_concat(t, ',') from batch")).toString(),
        QStringLiteral("old,older"));
    // WAL again after the crash, even though the child died while BatchJournal had switched the
    // file to delete mode.
    QCOMPARE(scalar(connection, QStringLiteral("PRAGMA journal_mode")).toString(),
             QStringLiteral("wal"));
  }
};

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  // In child mode the tests never run.
  if (qEnvironmentVariableIsSet(kBatchChild)) return batchAndDie(qEnvironmentVariable(kBatchChild));
  TestBatchStore test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_batch_store.moc"
