/*
 * Wraps the readers module's compound-file calls. open and openMemory check the eight-byte
 * signature, load the module and store the module's handle in file_. The stream calls turn a name
 * into its index in the module's top-level name list and pass that index back.
 */
#include "OleCompoundFile.h"

#include <QFile>

#include "ReadersModule.h"

OleCompoundFile::~OleCompoundFile() {
  // file_ is set only after an Opened result, so readers_ is non-null here; a failed or never-made
  // open leaves nothing to close.
  if (file_) readers_->closeCompoundFile(file_);
}

OleCompoundFile::OpenResult OleCompoundFile::opened(int result) {
  switch (result) {
    case ReadersEntries::Opened:
      return OpenResult::Opened;
    case ReadersEntries::Damaged:
      return OpenResult::Damaged;
    default:
      return OpenResult::CannotRead;
  }
}

OleCompoundFile::OpenResult OleCompoundFile::open(const QString &path) {
  {
    // Sniff the signature first: libgsf's error for a non-OLE file is no different from others.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return OpenResult::CannotRead;
    const QByteArray head = file.read(8);
    if (head != QByteArray::fromHex("d0cf11e0a1b11ae1")) return OpenResult::NotCompoundFile;
  }
  QString ignored;
  if (!(readers_ = Readers(ignored))) return OpenResult::ReaderMissing;
  return opened(readers_->openCompoundFile(QFile::encodeName(path), file_));
}

OleCompoundFile::OpenResult OleCompoundFile::openMemory(const void *data, size_t size) {
  // The size test comes first so that the eight-byte comparison never reads past a shorter buffer.
  if (size < 8 || QByteArray::fromRawData(static_cast<const char *>(data), 8) !=
                      QByteArray::fromHex("d0cf11e0a1b11ae1"))
    return OpenResult::NotCompoundFile;
  QString ignored;
  if (!(readers_ = Readers(ignored))) return OpenResult::ReaderMissing;
  return opened(readers_->openCompoundMemory(data, size, file_));
}

QStringList OleCompoundFile::streamNames() const {
  // Before a successful open there are no names, so every lookup gives -1 and the stream calls
  // fail without touching readers_.
  if (!file_) return {};
  return readers_->streamNames(file_);
}

int OleCompoundFile::indexOf(const QString &name) const {
  const QStringList names = streamNames();
  for (int i = 0; i < names.size(); ++i)
    if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

qint64 OleCompoundFile::streamSize(const QString &name) const {
  const int index = indexOf(name);
  if (index < 0) return -1;
  return readers_->streamSize(file_, index);
}

bool OleCompoundFile::readStream(const QString &name, qint64 maxSize, QByteArray &bytes) const {
  const int index = indexOf(name);
  if (index < 0) return false;
  return readers_->readStream(file_, index, maxSize, bytes);
}
