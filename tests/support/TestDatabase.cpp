/*
 * Gives each test its own program folder and data module, and runs SQL on that module's shared
 * query. The constructor saves the global DataModule1 and points it at a new module. The
 * destructor restores the global before freeing the module, so it never points at a freed one.
 */
#include "TestDatabase.h"

#include <QTest>

TestProgramFolder::TestProgramFolder() : context_(dir_.path()), previous_(DataModule1) {
  module_ = std::make_unique<TDataModule1>();
  DataModule1 = module_.get();
}

TestProgramFolder::~TestProgramFolder() {
  DataModule1 = previous_;
  module_.reset();
}

QString TestProgramFolder::path() const { return dir_.path() + QLatin1Char('/'); }

bool TestProgramFolder::open() {
  QString error;
  if (!OpenPayslipDatabase(error)) {
    qWarning("OpenPayslipDatabase failed: %s", qPrintable(error));
    return false;
  }
  return true;
}

// Given an error pointer, the caller gets the text and nothing is logged; without one, only a
// failure is logged.
bool Exec(const QString &sql, QString *error) {
  QString text;
  const bool ok = SqlExec(sql, DataModule1->ADOQueryAccessComm, text);
  if (error) *error = text;
  if (!ok && !error) qWarning("%s", qPrintable(text));
  return ok;
}

// A null QVariant when the select fails.
QVariant Scalar(const QString &sql) {
  QString error;
  if (!SqlOpen(sql, DataModule1->ADOQueryAccessComm, error)) {
    qWarning("%s", qPrintable(error));
    return {};
  }
  return DataModule1->ADOQueryAccessComm.field(0);
}
