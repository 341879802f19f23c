/*
 * Time comes from the real system clock, sleeps go to the calling thread, and random draws come
 * from Qt's global generator; instance() uses the static system clock whenever no ProgramContext
 * is current.
 */
#include "Clock.h"

#include <QRandomGenerator>
#include <QThread>

#include "ProgramContext.h"

namespace {
Clock systemClock;
}  // namespace

QDateTime Clock::now() const { return QDateTime::currentDateTime(); }

void Clock::sleepMs(int milliseconds) {
  if (milliseconds > 0) QThread::msleep(static_cast<unsigned long>(milliseconds));
}

int Clock::randomBelow(int bound) {
  return bound <= 0 ? 0 : static_cast<int>(QRandomGenerator::global()->bounded(bound));
}

Clock &Clock::instance() {
  const ProgramContext *context = ProgramContext::current();
  return context ? context->clock() : systemClock;
}
