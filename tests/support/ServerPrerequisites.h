#pragma once

#include <QString>
#include <QStringList>
#include <QTest>

// The real mail servers (Postfix, Dovecot) run from the distribution's programs and need root to
// switch to their service users. Where they cannot run, a test skips, except under CI (CI=true),
// where every test must really run and a missing server is a failure.

// Empty when every program exists and we are root; else why the servers cannot run here.
QString MissingServerPrerequisite(const QStringList &programs);
bool RunningUnderCi();

// Skips the current test with the reason, or fails it under CI; `missing` empty: goes on.
#define KORVANE_REQUIRE_SERVER(missing)              \
  do {                                               \
    const QString why_ = (missing);                  \
    if (!why_.isEmpty()) {                           \
      if (RunningUnderCi()) QFAIL(qPrintable(why_)); \
      QSKIP(qPrintable(why_));                       \
    }                                                \
  } while (0)
