#pragma once

class DbConnection;

// While it lives, the connection keeps a rollback journal instead of its write-ahead log, for
// one large transaction that fills new pages: the write-ahead log writes every page twice (into
// the log, then into the file at the checkpoint), a rollback journal only the original of a page
// it changes, and pages past the file's old end have none. A crash in the middle still leaves
// the file as it was before the transaction (the journal rolls it back on the next open); the
// journal is synced before the file is written (synchronous=FULL). While another connection is
// reading the file the log cannot be left and nothing changes. Afterwards the connection is back
// to its write-ahead log.
class BatchJournal {
 public:
  explicit BatchJournal(DbConnection &connection);
  ~BatchJournal();
  BatchJournal(const BatchJournal &) = delete;
  BatchJournal &operator=(const BatchJournal &) = delete;

  bool active() const { return active_; }

 private:
  DbConnection &connection_;
  bool active_ = false;
};
