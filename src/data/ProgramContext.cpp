/*
 * Keeps a stack of contexts behind one atomic pointer. Each constructor records the current
 * context as its previous one and becomes current, and each destructor puts the recorded one back,
 * so contexts must end newest first. A context given no shipped-files folder takes the previous
 * one's.
 */
#include "ProgramContext.h"

#include <QDir>
#include <atomic>

#include "Clock.h"

namespace {
// Read by background threads that call the old operations; written on the window thread.
std::atomic<const ProgramContext *> currentContext{nullptr};

QString withSeparator(const QString &folder) {
  // cleanPath drops a trailing slash, so one is added back: "/tmp/x/" becomes "/tmp/x", then
  // "/tmp/x/" again.
  QString path = QDir::cleanPath(folder);
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  return path;
}
}  // namespace

ProgramContext::ProgramContext(const QString &folder) : ProgramContext(folder, Clock::instance()) {}

ProgramContext::ProgramContext(const QString &folder, Clock &clock,
                               const QString &shippedFilesFolder)
    : folder_(withSeparator(folder)), clock_(clock), previous_(currentContext.load()) {
  // Empty means not given: take the enclosing context's, or stay empty (the executable's folder)
  // when there is none.
  if (!shippedFilesFolder.isEmpty())
    shippedFilesFolder_ = withSeparator(shippedFilesFolder);
  else if (previous_)
    shippedFilesFolder_ = previous_->shippedFilesFolder_;
  currentContext.store(this);
}

ProgramContext::~ProgramContext() { currentContext.store(previous_); }

const ProgramContext *ProgramContext::current() { return currentContext.load(); }
