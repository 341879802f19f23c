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
