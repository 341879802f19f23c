#pragma once

#include <QString>

class Clock;

// What the windows, and the operations they call by their old names, work on: the program
// folder, the clock, and the folder of the files shipped with the program. Core classes take
// what they need as arguments instead; the program makes one context at start, and a test
// makes its own (a temporary folder, a simulated clock, shipped files missing) for as long as
// it lives. The newest context alive is the current one; contexts are made and ended on the
// window thread, newest first.
class ProgramContext {
 public:
  // Whatever is not given comes from the context around it (or, with none, the system clock and
  // the executable's folder).
  explicit ProgramContext(const QString &folder);
  ProgramContext(const QString &folder, Clock &clock,
                 const QString &shippedFilesFolder = QString());
  ~ProgramContext();
  ProgramContext(const ProgramContext &) = delete;
  ProgramContext &operator=(const ProgramContext &) = delete;

  const QString &folder() const { return folder_; }  // ends with '/'
  Clock &clock() const { return clock_; }
  // Empty: the executable's folder.
  const QString &shippedFilesFolder() const { return shippedFilesFolder_; }

  // nullptr when none is alive.
  static const ProgramContext *current();

 private:
  QString folder_;
  Clock &clock_;
  QString shippedFilesFolder_;
  const ProgramContext *previous_;
};
