#pragma once

#include <QString>
#include <QTest>

// What a test needs of the machine (root, an X server, a program, a package) may be missing on
// a developer's machine, and the test then skips with the reason. In CI (CI=true) everything is
// installed and the tests run as root, so a missing requirement is a fault there: the test
// fails instead of passing unseen.

bool RunningUnderCi();

// Skips the current test with the reason, or fails it under CI; `missing` empty: goes on.
#define KORVANE_REQUIRE(missing)                                                      \
  do {                                                                                \
    const QString korvaneMissing_ = (missing);                                        \
    if (!korvaneMissing_.isEmpty()) {                                                 \
      if (RunningUnderCi())                                                           \
        QFAIL(qPrintable(QStringLiteral("cannot run under CI: ") + korvaneMissing_)); \
      QSKIP(qPrintable(korvaneMissing_));                                             \
    }                                                                                 \
  } while (0)

// Why a test that must run as root cannot run here; empty for root.
QString MissingRoot(const QString &why);
// Why a test cannot use the program; empty when it is on the PATH.
QString MissingProgram(const QString &program, const QString &why);
