#pragma once

#include <QString>
#include <QStringList>
#include <QTest>

#include "TestRequirement.h"

// The real mail servers (Postfix, Dovecot) run from the distribution's programs and need root to
// switch to their service users.

// Empty when every program exists and we are root; else why the servers cannot run here.
QString MissingServerPrerequisite(const QStringList &programs);

// KORVANE_REQUIRE under the name the server tests know it by.
#define KORVANE_REQUIRE_SERVER(missing) KORVANE_REQUIRE(missing)
