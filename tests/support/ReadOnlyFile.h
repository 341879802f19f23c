#pragma once

#include <QFileDevice>
#include <QString>

// Makes one existing file read-only for this process and every program it starts, in a way
// that holds for root too, who writes through any file mode: as root a read-only bind mount of
// the file onto itself, otherwise the file's mode. ok() says whether the file now really
// refuses writing; undone on destruction.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const QString &path);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile &) = delete;
  ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

  bool ok() const { return ok_; }
  QString error() const { return error_; }

 private:
  QString path_;
  bool ok_ = false;
  bool mounted_ = false;
  bool modeChanged_ = false;
  QFileDevice::Permissions permissions_;
  QString error_;
};

// A test that cannot run here skips with the reason, except in CI (CI=true), where it fails.
#define KORVANE_SKIP_UNLESS_CI(reason)                                   \
  do {                                                                   \
    const QString korvaneReason = (reason);                              \
    if (qEnvironmentVariable("CI") == QLatin1String("true"))             \
      QFAIL(qPrintable(QStringLiteral("cannot run: ") + korvaneReason)); \
    QSKIP(qPrintable(korvaneReason));                                    \
  } while (0)
