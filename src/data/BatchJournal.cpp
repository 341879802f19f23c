#include "BatchJournal.h"

#include <QSqlQuery>

#include "DbConnection.h"

BatchJournal::BatchJournal(DbConnection &connection) : connection_(connection) {
  QString errorText;
  if (!connection_.ensureOpen(errorText)) return;  // the transaction reports it
  QSqlQuery q(connection_.database());
  // The pragma answers with the mode now in force: still "wal" while others read the file.
  if (!q.exec(QStringLiteral("PRAGMA journal_mode=DELETE")) || !q.next() ||
      q.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
    return;
  active_ = true;
  q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
}

BatchJournal::~BatchJournal() {
  if (!active_ || !connection_.isOpen()) return;
  QString ignored;
  QSqlDatabase db = connection_.database();
  ConfigureSqliteConnection(db, ignored);  // the write-ahead log and its sync level again
}
