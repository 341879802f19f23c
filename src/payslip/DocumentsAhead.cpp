#include "DocumentsAhead.h"

namespace {
// Enough to ride over an uneven document; each holds a payslip of a few kilobytes.
constexpr size_t kAhead = 16;
}  // namespace

DocumentsAhead::DocumentsAhead(Build build, std::vector<int> rows)
    : build_(std::move(build)), rows_(std::move(rows)), thread_([this] { run(); }) {}

DocumentsAhead::~DocumentsAhead() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void DocumentsAhead::run() {
  for (const int row : rows_) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopped_ || ready_.size() < kAhead; });
      if (stopped_) return;
    }
    QByteArray document;
    try {
      document = build_(row).toUtf8();
    } catch (...) {
      std::lock_guard lock(mutex_);
      error_ = std::current_exception();
      changed_.notify_all();
      return;
    }
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(document));
    changed_.notify_all();
  }
}

QByteArray DocumentsAhead::next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !ready_.empty() || error_; });
  if (ready_.empty()) std::rethrow_exception(error_);
  QByteArray document = std::move(ready_.front());
  ready_.pop_front();
  changed_.notify_all();
  return document;
}
