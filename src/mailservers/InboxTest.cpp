/*
 * Holds the single inbox tester the program installs and runs it on request. A mutex lets
 * installing and testing happen on different threads.
 */
#include "InboxTest.h"

#include <mutex>

namespace {
std::mutex testerMutex;
InboxTester &installed() {
  static InboxTester tester;
  return tester;
}
}  // namespace

void SetInboxTester(InboxTester tester) {
  std::lock_guard<std::mutex> lock(testerMutex);
  installed() = std::move(tester);
}

bool TestInbox(const InboxTestAccount &account, QString &text) {
  InboxTester tester;
  {
    std::lock_guard<std::mutex> lock(testerMutex);
    // The tester is copied under the lock and run outside it, so a blocking test never holds the
    // mutex.
    tester = installed();
  }
  if (!tester) {
    text = QStringLiteral("无法测试收件服务器");
    return false;
  }
  return tester(account, text);
}
