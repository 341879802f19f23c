#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Builds the payslip documents of a list of rows on a thread of its own, a few ahead of the
// caller, who takes them in row order: the building of one payslip overlaps the storing of the
// one before. The build function must be safe to call from another thread (the builders read
// the finished worksheet and keep their caches per thread).
class DocumentsAhead {
 public:
  using Build = std::function<QString(int row)>;
  DocumentsAhead(Build build, std::vector<int> rows);
  // Stops the thread (it finishes the document at hand) and waits for it.
  ~DocumentsAhead();
  DocumentsAhead(const DocumentsAhead &) = delete;
  DocumentsAhead &operator=(const DocumentsAhead &) = delete;

  // The next row's document in UTF-8, as it is stored: the encoding is done on the building
  // thread too. An exception of the builder (a failed allocation) is thrown here.
  QByteArray next();

 private:
  void run();

  const Build build_;
  const std::vector<int> rows_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<QByteArray> ready_;
  bool stopped_ = false;
  std::exception_ptr error_;
  std::thread thread_;  // last: started once everything above exists
};
