#pragma once

#include <QDateTime>
#include <QList>
#include <QRandomGenerator>
#include <functional>
#include <optional>

#include "data/Clock.h"

// The one clock of the tests. Time: the system's while `time` is unset, with waits that return
// at once; once set, it stands still except that every wait moves it on by its length, nothing
// slept (and onTime may act on the new time: a stop request). Draws: the test's list, each
// kept inside [0, bound), then those of a seeded generator when seed() was called, else 0.
// Every bound asked for is recorded.
class FakeClock : public Clock {
 public:
  QDateTime time;
  QList<int> draws;
  QList<int> bounds;
  std::function<void(const QDateTime &)> onTime;

  FakeClock() = default;
  explicit FakeClock(const QDateTime &start) : time(start) {}

  void seed(quint32 value) { random_.emplace(value); }

  QDateTime now() const override { return time.isValid() ? time : Clock::now(); }
  void sleepMs(int milliseconds) override {
    if (!time.isValid()) return;
    time = time.addMSecs(milliseconds);
    if (onTime) onTime(time);
  }
  int randomBelow(int bound) override {
    bounds << bound;
    if (!draws.isEmpty()) return qBound(0, draws.takeFirst(), qMax(0, bound - 1));
    if (bound <= 0) return 0;
    return random_ ? static_cast<int>(random_->bounded(bound)) : 0;
  }

 private:
  std::optional<QRandomGenerator> random_;
};
