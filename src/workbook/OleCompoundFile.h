#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct ReadersEntries;

// An OLE2 compound file (the container of .xls and of encrypted OOXML files), opened with
// libgsf in the readers module (ReadersModule.h). Stream names are looked up case-insensitively
// at the top level.
class OleCompoundFile {
 public:
  // ReaderMissing: the readers module cannot be loaded (Readers() tells why).
  enum class OpenResult { Opened, CannotRead, NotCompoundFile, Damaged, ReaderMissing };

  OleCompoundFile() = default;
  ~OleCompoundFile();
  OleCompoundFile(const OleCompoundFile &) = delete;
  OleCompoundFile &operator=(const OleCompoundFile &) = delete;

  OpenResult open(const QString &path);
  // The same for a file held in memory; the bytes must outlive this object.
  OpenResult openMemory(const void *data, size_t size);
  QStringList streamNames() const;
  bool hasStream(const QString &name) const { return indexOf(name) >= 0; }
  // The whole stream, or false when it is missing, larger than maxSize or cannot be read.
  bool readStream(const QString &name, qint64 maxSize, QByteArray &bytes) const;
  // The stream's size as the directory states it, -1 when there is no such stream.
  qint64 streamSize(const QString &name) const;

 private:
  int indexOf(const QString &name) const;
  static OpenResult opened(int result);

  const ReadersEntries *readers_ = nullptr;
  void *file_ = nullptr;  // the module's, when opened
};
