#pragma once

#include <QObject>
#include <QString>

#include "ImapSession.h"
#include "InboxCheck.h"

class Clock;

// Runs the inbox check of a folder on a background thread with a connection of its own, so the
// window that asked stays live, and reports on the thread that started it. Destroyed meanwhile
// (its window closed), the check still ends normally and its report goes nowhere.
class InboxCheckRunner : public QObject {
  Q_OBJECT

 public:
  InboxCheckRunner(QString databasePath, Clock &clock, ImapPolicy policy = DefaultImapPolicy(),
                   QObject *parent = nullptr);

  bool isRunning() const { return running_; }
  // False when a check is still running (the request is dropped: it would read the same).
  bool start();

 signals:
  void progress(const QString &line);
  // ok false: the folder's database failed (errorText); an inbox that could not be read is in
  // the summary.
  void finished(bool ok, const InboxCheckSummary &summary, const QString &errorText);

 private:
  QString databasePath_;
  Clock &clock_;
  ImapPolicy policy_;
  bool running_ = false;
};
