#pragma once

#include <QtGlobal>
#include <cstddef>
#include <functional>

struct zip_file;

// Streams the decompressed bytes of an open zip entry to a sink in chunks; the sink returns
// false to stop. Both return 0 (ZIP_ER_OK), libzip's error code, or kInflateTooLarge when more
// than limit bytes come out, which is checked before the bytes reach the sink.
constexpr int kInflateTooLarge = -1;
using InflateSink = std::function<bool(const char *, size_t)>;

// On the calling thread.
int InflateHere(zip_file *file, qint64 limit, const InflateSink &sink);
// A thread of its own inflates into a small ring of chunks ahead of the sink, which runs on the
// calling thread; the entry is not touched from the caller until it returns.
int InflateAhead(zip_file *file, qint64 limit, const InflateSink &sink);
