#pragma once

#include <QObject>
#include <memory>

#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

// The frame of a test class that drives the windows: the application set up once as at
// start-up, then for every test function a fresh program folder with its database open and
// scripted answers to every question a window asks. A class that needs more for each test
// declares its own init() and calls this one first.
class WindowTestCase : public QObject {
  Q_OBJECT

 protected:
  std::unique_ptr<TestProgramFolder> folder_;
  std::unique_ptr<ScriptedInteraction> ui_;

 protected slots:
  void initTestCase();
  void init();
  void cleanup();
};
