#pragma once

#include <QTest>

#include "ScriptedSend.h"
#include "SendFixture.h"
#include "data/Data.h"
#include "sending/PayslipList.h"
#include "sending/SendEngine.h"
#include "sending/SendPacer.h"

// A pass in simulated time over every unsent row of the open batch, the transport answering as
// scripted; the events the engine emitted are in `seen`.
struct SimulatedPass {
  SimulatedClock clock;
  ScriptedTransport transport{clock};
  ClockPacer pacer{clock};
  SendEngine engine{DataModule1->ADOConnectionAccess, clock, transport, pacer};
  PayslipList list;
  EngineEvents seen;
  SimulatedPass() { seen.listen(engine); }
  void run(SendOptions options) {
    QString error;
    QVERIFY2(list.open(DataModule1->ADOQueryAccessComm, error), qPrintable(error));
    list.selectUnsent();
    options.emailTitle = QStringLiteral("11月工资条");
    QCOMPARE(engine.start(list, options), SendEngine::Start::Started);
  }
};
