#pragma once

#include <QString>

// Starts the system writing a file's changed pages to disk without waiting for them. A large
// transaction leaves hundreds of megabytes in the page cache, which the commit's sync would
// then write while nothing else runs; started as the pages come, that writing overlaps the
// work. Only a head start: the commit's sync still decides durability. Does nothing where the
// file cannot be opened or the system has no such call.
class FileWriteback {
 public:
  explicit FileWriteback(const QString &path);
  ~FileWriteback();
  FileWriteback(const FileWriteback &) = delete;
  FileWriteback &operator=(const FileWriteback &) = delete;

  // Starts writing the pages changed so far.
  void start();

 private:
  int fd_ = -1;
};
