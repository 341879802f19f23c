/*
 * Sets the application up once, then builds a fresh folder, open database and scripted answers per
 * test, freeing the answers first.
 */
#include "WindowTestCase.h"

#include <QApplication>
#include <QTest>

#include "app/Application.h"

void WindowTestCase::initTestCase() {
  SetUpApplication(*qobject_cast<QApplication *>(QCoreApplication::instance()));
}

void WindowTestCase::init() {
  folder_ = std::make_unique<TestProgramFolder>();
  QVERIFY(folder_->open());
  ui_ = std::make_unique<ScriptedInteraction>();
}

void WindowTestCase::cleanup() {
  ui_.reset();
  folder_.reset();
}
