#include "InflateRing.h"

#include <zip.h>

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {
constexpr size_t kChunkBytes = 64 * 1024;
constexpr int kChunks = 8;

// Fills buffer as far as the entry goes: the byte count, or -1 on an error.
zip_int64_t fill(zip_file_t *file, char *buffer, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    const zip_int64_t n = zip_fread(file, buffer + filled, size - filled);
    if (n < 0) return -1;
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  return static_cast<zip_int64_t>(filled);
}

// The ring between the inflating thread (the producer) and the sink (the consumer). Chunk
// `produced % kChunks` is the producer's until it is counted in produced, and then the
// consumer's until it is counted in consumed.
struct Ring {
  std::array<std::unique_ptr<char[]>, kChunks> chunks;
  std::array<size_t, kChunks> sizes{};
  std::mutex mutex;
  std::condition_variable changed;
  long long produced = 0, consumed = 0;
  bool finished = false;  // the producer wrote its last chunk
  bool stopped = false;   // the consumer wants no more
  int error = ZIP_ER_OK;
};

void produce(zip_file_t *file, qint64 limit, Ring &ring) {
  qint64 total = 0;
  for (;;) {
    long long slot = 0;
    {
      std::unique_lock lock(ring.mutex);
      ring.changed.wait(lock,
                        [&] { return ring.stopped || ring.produced - ring.consumed < kChunks; });
      if (ring.stopped) return;
      slot = ring.produced % kChunks;
    }
    const zip_int64_t n = fill(file, ring.chunks[slot].get(), kChunkBytes);
    int error = ZIP_ER_OK;
    if (n < 0) error = zip_error_code_zip(zip_file_get_error(file));
    total += n > 0 ? n : 0;
    if (error == ZIP_ER_OK && total > limit) error = kInflateTooLarge;
    std::lock_guard lock(ring.mutex);
    if (error != ZIP_ER_OK || n == 0) {
      ring.error = error;
      ring.finished = true;
    } else {
      ring.sizes[slot] = static_cast<size_t>(n);
      ++ring.produced;
      if (static_cast<size_t>(n) < kChunkBytes) ring.finished = true;
    }
    ring.changed.notify_all();
    if (ring.finished) return;
  }
}
}  // namespace

int InflateHere(zip_file *file, qint64 limit, const InflateSink &sink) {
  char buffer[64 * 1024];
  qint64 total = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) return zip_error_code_zip(zip_file_get_error(file));
    if (n == 0) return ZIP_ER_OK;
    total += n;
    if (total > limit) return kInflateTooLarge;
    if (!sink(buffer, static_cast<size_t>(n))) return ZIP_ER_OK;
  }
}

int InflateAhead(zip_file *file, qint64 limit, const InflateSink &sink) {
  Ring ring;
  for (auto &chunk : ring.chunks) chunk = std::make_unique<char[]>(kChunkBytes);
  std::thread producer(produce, file, limit, std::ref(ring));
  // Also when the sink throws (a failed allocation while parsing): the producer is stopped and
  // joined before the ring goes away.
  struct Join {
    Ring &ring;
    std::thread &thread;
    ~Join() {
      {
        std::lock_guard lock(ring.mutex);
        ring.stopped = true;
      }
      ring.changed.notify_all();
      thread.join();
    }
  } join{ring, producer};
  int error = ZIP_ER_OK;
  for (;;) {
    long long slot = 0;
    {
      std::unique_lock lock(ring.mutex);
      ring.changed.wait(lock, [&] { return ring.produced > ring.consumed || ring.finished; });
      if (ring.produced == ring.consumed) {  // finished, and every chunk went to the sink
        error = ring.error;
        break;
      }
      slot = ring.consumed % kChunks;
    }
    const bool more = sink(ring.chunks[slot].get(), ring.sizes[slot]);
    std::lock_guard lock(ring.mutex);
    ++ring.consumed;
    if (!more) ring.stopped = true;
    ring.changed.notify_all();
    if (!more) break;
  }
  return error;
}
