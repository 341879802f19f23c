#pragma once

#include <QDate>
#include <QDateTime>
#include <functional>

// Time, waits and random draws go through here, so that tests can run a paced send loop
// without waiting and with chosen draws.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const;
  QDate today() const { return now().date(); }
  // Blocks the calling thread for the given number of milliseconds.
  virtual void sleepMs(int milliseconds);
  // A uniformly drawn whole number in [0, bound); 0 when bound <= 0.
  virtual int randomBelow(int bound);

  // The clock of the current ProgramContext, else the system clock; for the windows and the
  // operations they call. Core classes take their clock as an argument.
  static Clock &instance();
};
