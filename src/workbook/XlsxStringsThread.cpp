/*
 * Reads the shared string table on a worker thread started by the constructor. The thread sets
 * ok_, reason_, strings_ or error_, and finish reads them only after the join, which makes those
 * writes visible.
 */
#include "XlsxStringsThread.h"

#include "ReadLimits.h"
#include "XlsxParts.h"
#include "ZipArchive.h"

XlsxStringsThread::XlsxStringsThread(const ZipArchive &zip, qint64 index, ReadBudget &budget) {
  thread_ = std::thread([this, &zip, index, &budget] {
    try {
      ZipArchive own;
      XlsxBook book;
      ok_ =
          own.openSameAs(zip, reason_) && ReadXlsxSharedStrings(own, index, book, budget, reason_);
      strings_ = std::move(book.sharedStrings);
    } catch (...) {
      error_ = std::current_exception();
    }
  });
}

XlsxStringsThread::~XlsxStringsThread() {
  // Also joined here, so the thread never outlives the members it writes when finish is not
  // called.
  if (thread_.joinable()) thread_.join();
}

bool XlsxStringsThread::finish(std::vector<QString> &strings, QString &reason) {
  thread_.join();
  if (error_) std::rethrow_exception(error_);
  if (!ok_) {
    reason = reason_;
    return false;
  }
  strings = std::move(strings_);
  return true;
}
