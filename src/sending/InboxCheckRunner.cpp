/*
 * Runs the inbox check on a background thread with its own DbConnection on the stored database
 * path. Every progress line and the final result are posted back through the application object's
 * event queue. running_ is set by start and cleared only when the final report is delivered, so a
 * second start meanwhile returns false.
 */
#include "InboxCheckRunner.h"

#include <QCoreApplication>
#include <QPointer>

#include "data/DbConnection.h"
#include "threads/BackgroundThread.h"

InboxCheckRunner::InboxCheckRunner(QString databasePath, Clock &clock, ImapPolicy policy,
                                   QObject *parent)
    : QObject(parent),
      databasePath_(std::move(databasePath)),
      clock_(clock),
      policy_(std::move(policy)) {}

bool InboxCheckRunner::start() {
  if (running_) return false;
  running_ = true;
  // Reports go through the application object, which outlives this runner; the pointer is
  // only looked at there, on this thread.
  const QPointer<InboxCheckRunner> self(this);
  const auto post = [self](std::function<void(InboxCheckRunner &)> report) {
    // Called from the background thread, invokeMethod queues the functor on the application
    // object's thread.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [self, report] {
      if (self) report(*self);
    });
  };
  StartBackgroundThread(
      "inbox-check", [post, path = databasePath_, &clock = clock_, policy = policy_] {
        InboxCheckSummary summary;
        QString error;
        bool ok = false;
        {
          DbConnection connection;
          connection.setDatabasePath(path);
          InboxCheck check(connection, clock, policy);
          check.setProgress([&post](const QString &line) {
            post([line](InboxCheckRunner &runner) { emit runner.progress(line); });
          });
          ok = check.run(summary, error);
        }
        post([ok, summary, error](InboxCheckRunner &runner) {
          // Cleared only here, so a runner destroyed before the report arrives never sees it.
          runner.running_ = false;
          emit runner.finished(ok, summary, error);
        });
      });
  return true;
}
