#pragma once

#include <QString>
#include <exception>
#include <thread>
#include <vector>

struct ReadBudget;
class ZipArchive;

// Reads the shared string table of an .xlsx package on a thread of its own, through a second
// handle on the package, while the calling thread reads the worksheet that uses it.
class XlsxStringsThread {
 public:
  // The budget is charged from both threads (its strings are atomic).
  XlsxStringsThread(const ZipArchive &zip, qint64 index, ReadBudget &budget);
  ~XlsxStringsThread();
  XlsxStringsThread(const XlsxStringsThread &) = delete;
  XlsxStringsThread &operator=(const XlsxStringsThread &) = delete;

  // Waits for the table: false and the reason when it could not be read; an exception of the
  // thread (a failed allocation) is thrown again here.
  bool finish(std::vector<QString> &strings, QString &reason);

 private:
  std::thread thread_;
  bool ok_ = false;
  QString reason_;
  std::vector<QString> strings_;
  std::exception_ptr error_;
};
