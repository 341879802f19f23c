/*
 * Reads zip packages through libzip. Opening from a path or a memory buffer builds a map from
 * normalized part names to entry indices; find looks parts up in that map. read inflates one entry
 * into a caller's sink, on a second thread for large parts. The path or buffer is kept, so
 * openSameAs can open a second handle whose map must match the first.
 */
#include "ZipArchive.h"

#include <zip.h>

#include <QFile>

#include "InflateRing.h"
#include "ReadLimits.h"
#include "WorkbookErrors.h"

namespace {
// Below this many compressed bytes a thread costs more than it saves.
constexpr qint64 kInflateThreadBytes = 256 * 1024;

// libzip error codes fall into three reasons: encryption, I/O failure, and everything else as
// damage.
QString reasonFor(int zipError) {
  switch (zipError) {
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_ENCRNOTSUPP:
      return ReasonPasswordProtected();
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
      return ReasonCannotRead();
    default:
      return ReasonDamaged();
  }
}
}  // namespace

ZipArchive::~ZipArchive() {
  if (archive_) zip_discard(archive_);
}

bool ZipArchive::openFile(const QString &path, QString &reason) {
  path_ = path;
  int error = 0;
  archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
  if (!archive_) {
    reason = reasonFor(error);
    return false;
  }
  return indexEntries(reason);
}

bool ZipArchive::openMemory(const void *data, size_t size, QString &reason) {
  data_ = data;
  size_ = size;
  zip_error_t error;
  zip_error_init(&error);
  // Flag 0: libzip does not free the buffer, which stays with the caller.
  zip_source_t *source = zip_source_buffer_create(data, size, 0, &error);
  if (source) {
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    // The archive takes ownership of the source only when the open succeeds, so a failed open
    // frees it here.
    if (!archive_) zip_source_free(source);
  }
  if (!archive_) {
    reason = reasonFor(zip_error_code_zip(&error));
    zip_error_fini(&error);
    return false;
  }
  zip_error_fini(&error);
  return indexEntries(reason);
}

bool ZipArchive::openSameAs(const ZipArchive &other, QString &reason) {
  // Reopens from the same buffer or path; the map comparison below keeps entry indices
  // interchangeable between the two handles.
  if (!(other.data_ ? openMemory(other.data_, other.size_, reason) : openFile(other.path_, reason)))
    return false;
  // A file replaced in between is another package.
  if (entries_ == other.entries_) return true;
  reason = ReasonCannotRead();
  return false;
}

QString ZipArchive::normalizedName(const QString &partName) {
  QString name = partName;
  // For example, "\xl\Worksheets\Sheet1.xml" becomes "xl/worksheets/sheet1.xml".
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (name.startsWith(QLatin1Char('/'))) name.remove(0, 1);
  return name.toLower();
}

bool ZipArchive::indexEntries(QString &reason) {
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  // The entry count is checked against the limit before reserve sizes the map by it.
  if (count < 0 || count > ReadLimits::kZipEntries) {
    reason = count < 0 ? ReasonDamaged() : ReasonTooManyParts();
    return false;
  }
  entries_.reserve(static_cast<qsizetype>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    const char *name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    // An entry libzip cannot name is skipped, so its index never appears in the map.
    if (!name) continue;
    // The first of two entries with the same name wins.
    const QString key = normalizedName(QString::fromUtf8(name));
    if (!entries_.contains(key)) entries_.insert(key, i);
  }
  return true;
}

qint64 ZipArchive::find(const QString &partName) const {
  return entries_.value(normalizedName(partName), -1);
}

bool ZipArchive::read(qint64 index, qint64 limit,
                      const std::function<bool(const char *, size_t)> &sink,
                      QString &reason) const {
  // A negative index, which find returns for a missing part, is reported as damage.
  if (!archive_ || index < 0) {
    reason = ReasonDamaged();
    return false;
  }
  zip_file_t *file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
  if (!file) {
    reason = reasonFor(zip_error_code_zip(zip_get_error(archive_)));
    return false;
  }
  // A large part is inflated on a thread of its own while the sink parses the chunks before:
  // the parse then costs about what the inflating alone would.
  const int zipError = compressedSize(index) >= kInflateThreadBytes
                           ? InflateAhead(file, limit, sink)
                           : InflateHere(file, limit, sink);
  zip_fclose(file);
  // Exceeding limit gets its own reason; every other non-OK code goes through reasonFor.
  if (zipError == kInflateTooLarge) {
    reason = ReasonPartTooLarge();
    return false;
  }
  if (zipError != ZIP_ER_OK) {
    reason = reasonFor(zipError);
    return false;
  }
  return true;
}

bool ZipArchive::readAll(qint64 index, qint64 limit, QByteArray &out, QString &reason) const {
  out.clear();
  return read(
      index, limit,
      [&out](const char *data, size_t size) {
        out.append(data, static_cast<qsizetype>(size));
        return true;
      },
      reason);
}

// Returns 0 when the archive is not open, the index is negative, or libzip cannot state the
// compressed size.
qint64 ZipArchive::compressedSize(qint64 index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (!archive_ || index < 0 ||
      zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
      !(st.valid & ZIP_STAT_COMP_SIZE))
    return 0;
  return static_cast<qint64>(st.comp_size);
}
