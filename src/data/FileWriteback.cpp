#include "FileWriteback.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>

FileWriteback::FileWriteback(const QString &path) {
#ifdef SYNC_FILE_RANGE_WRITE
  // A descriptor of our own: the writing applies to the file's pages, whoever changed them.
  fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
#else
  Q_UNUSED(path);
#endif
}

FileWriteback::~FileWriteback() {
  if (fd_ >= 0) ::close(fd_);
}

void FileWriteback::start() {
#ifdef SYNC_FILE_RANGE_WRITE
  if (fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}
