// OLE2 compound files over libgsf, for the readers module (workbook/ReadersModule.h).
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>

#include <algorithm>
#include <mutex>

#include "ReadersParts.h"

namespace {
// libgsf reports every oddity of a damaged file on stderr, some as CRITICAL assertions, and
// GLib's object system may add its own; the reader refuses such a file with its own reason,
// which is all the user sees. Messages of those domains are dropped while this thread works in
// libgsf; at other times GLib's own handler shows them.
thread_local int quietDepth = 0;

struct QuietGLib {
  QuietGLib() { ++quietDepth; }
  ~QuietGLib() { --quietDepth; }
  QuietGLib(const QuietGLib &) = delete;
  QuietGLib &operator=(const QuietGLib &) = delete;
};

void RouteGLibLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    const auto levels = GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING |
                                       G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG);
    // Part of libgsf logs without a domain (a child it cannot read: "Unable to get child[0]
    // for infile ..."): nullptr is GLib's default domain.
    for (const char *domain : {static_cast<const char *>(nullptr), "libgsf", "libgsf:msole",
                               "libgsf:utils", "GLib-GObject", "GLib"})
      g_log_set_handler(
          domain, levels,
          [](const gchar *logDomain, GLogLevelFlags level, const gchar *message, gpointer) {
            if (quietDepth == 0) g_log_default_handler(logDomain, level, message, nullptr);
          },
          nullptr);
  });
}

struct CompoundFile {
  GsfInput *input = nullptr;
  GsfInfile *infile = nullptr;

  ~CompoundFile() {
    const QuietGLib quiet;
    if (infile) g_object_unref(infile);
    if (input) g_object_unref(input);
  }
};

ReadersEntries::OpenResult openInput(GsfInput *input, void *&file) {
  if (!input) return ReadersEntries::CannotRead;
  auto *opened = new CompoundFile;
  opened->input = input;
  GError *error = nullptr;
  opened->infile = gsf_infile_msole_new(input, &error);
  if (!opened->infile) {
    if (error) g_error_free(error);
    delete opened;
    return ReadersEntries::Damaged;
  }
  file = opened;
  return ReadersEntries::Opened;
}

GsfInfile *infileOf(void *file) { return static_cast<CompoundFile *>(file)->infile; }
}  // namespace

ReadersEntries::OpenResult OpenCompoundFile(const QByteArray &localPath, void *&file) {
  RouteGLibLog();
  const QuietGLib quiet;
  GError *error = nullptr;
  GsfInput *input = gsf_input_stdio_new(localPath.constData(), &error);
  if (!input) {
    if (error) g_error_free(error);
    return ReadersEntries::CannotRead;
  }
  return openInput(input, file);
}

ReadersEntries::OpenResult OpenCompoundMemory(const void *data, size_t size, void *&file) {
  RouteGLibLog();
  const QuietGLib quiet;
  return openInput(
      gsf_input_memory_new(static_cast<const guint8 *>(data), static_cast<gsf_off_t>(size), FALSE),
      file);
}

void CloseCompoundFile(void *file) { delete static_cast<CompoundFile *>(file); }

QStringList CompoundStreamNames(void *file) {
  const QuietGLib quiet;
  QStringList names;
  const int count = gsf_infile_num_children(infileOf(file));
  for (int i = 0; i < count; ++i) {
    const char *name = gsf_infile_name_by_index(infileOf(file), i);
    names.append(name ? QString::fromUtf8(name) : QString());
  }
  return names;
}

qint64 CompoundStreamSize(void *file, int index) {
  const QuietGLib quiet;
  GsfInput *stream = gsf_infile_child_by_index(infileOf(file), index);
  if (!stream) return -1;
  const qint64 size = gsf_input_size(stream);
  g_object_unref(stream);
  return size;
}

bool ReadCompoundStream(void *file, int index, qint64 maxSize, QByteArray &bytes) {
  const QuietGLib quiet;
  GsfInput *stream = gsf_infile_child_by_index(infileOf(file), index);
  if (!stream) return false;
  const gsf_off_t size = gsf_input_size(stream);
  bool ok = size >= 0 && size <= maxSize;
  if (ok) {
    bytes.resize(static_cast<qsizetype>(size));
    constexpr gsf_off_t kChunk = 1 << 20;
    for (gsf_off_t done = 0; ok && done < size;) {
      const gsf_off_t step = std::min(kChunk, size - done);
      ok = gsf_input_read(stream, static_cast<size_t>(step),
                          reinterpret_cast<guint8 *>(bytes.data() + done)) != nullptr;
      done += step;
    }
  }
  g_object_unref(stream);
  if (!ok) bytes.clear();
  return ok;
}
