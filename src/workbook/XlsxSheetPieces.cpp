#include "XlsxSheetPieces.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ReadLimits.h"
#include "Worksheet.h"
#include "XlsxSheetHandler.h"
#include "XmlParser.h"
#include "ZipArchive.h"

namespace {
// Expat takes a piece in slices no larger than the inflater's chunks: XmlParser refuses to let
// expat hold more than a megabyte.
constexpr size_t kSliceBytes = 64 * 1024;
// A <row> tag is some hundred bytes; one longer than this is no place to cut.
constexpr size_t kMaxRowTag = 4096;
// Pieces given to the worker and not yet parsed; pieces cut and not yet absorbed, beyond which
// this thread waits for the worker.
constexpr long long kWorkerDepth = 2;
constexpr size_t kPiecesHeld = 6;
constexpr char kOpen[] = "<worksheet><sheetData>";
constexpr char kClose[] = "</sheetData></worksheet>";

bool feedSlices(XmlParser &parser, const char *data, size_t size) {
  for (size_t at = 0; at < size; at += kSliceBytes)
    if (!parser.feed(data + at, std::min(kSliceBytes, size - at), false)) return false;
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

enum class RowTag { Numbered, Other, Cut };

// Whether text[at] starts a <row> tag with an r attribute of a row number (Numbered), or
// anything else (Other); Cut when the text ends before that is known.
RowTag rowTagAt(const std::string &text, size_t at) {
  const size_t end = std::min(text.size(), at + kMaxRowTag);
  size_t p = at + 4;
  if (p >= end) return end == text.size() ? RowTag::Cut : RowTag::Other;
  if (text.compare(at, 4, "<row") != 0 || !isBlank(text[p])) return RowTag::Other;
  for (;;) {
    while (p < end && isBlank(text[p])) ++p;
    if (p >= end) break;
    if (text[p] == '>' || text[p] == '/') return RowTag::Other;
    const size_t name = p;
    while (p < end && text[p] != '=' && text[p] != '>' && text[p] != '/' && !isBlank(text[p])) ++p;
    const size_t nameEnd = p;
    while (p < end && isBlank(text[p])) ++p;
    if (p >= end) break;
    if (text[p] != '=') return RowTag::Other;
    ++p;
    while (p < end && isBlank(text[p])) ++p;
    if (p >= end) break;
    const char quote = text[p];
    if (quote != '"' && quote != '\'') return RowTag::Other;
    const size_t value = ++p;
    while (p < end && text[p] != quote) ++p;
    if (p >= end) break;
    if (nameEnd - name == 1 && text[name] == 'r') {
      long long n = 0;
      size_t digits = 0;
      for (size_t i = value; i < p && digits < 8; ++i, ++digits) {
        if (text[i] < '0' || text[i] > '9') return RowTag::Other;
        n = n * 10 + (text[i] - '0');
      }
      return digits > 0 && p - value == digits && n >= 1 && n <= SheetLimits::kRows
                 ? RowTag::Numbered
                 : RowTag::Other;
    }
    ++p;
  }
  return end == text.size() ? RowTag::Cut : RowTag::Other;
}

// One piece: its bytes, then what its parse made of them. Used again for a later piece, so
// that its buffers are allocated (and their pages touched) once.
struct Piece {
  std::string bytes;
  Worksheet sheet;
  ReadBudget budget;  // a budget of its own, full at the start: absorb() charges what it spent
  bool read = false;
  std::exception_ptr error;
  long long worker = -1;  // its number among the worker's pieces; -1: parsed by the caller

  void clear() {
    bytes.clear();
    sheet.rewind({});
    budget.cells = ReadLimits::kCells;
    budget.merges = ReadLimits::kWorkbookMerges;
    budget.stringChars = ReadLimits::kStringChars;
    read = false;
    error = nullptr;
  }
};

void parsePiece(const XlsxBook &book, const std::string &declaration, Piece &piece) {
  piece.sheet.beginPendingStrings();
  XlsxSheetHandler handler(book, piece.budget, nullptr, piece.sheet);
  XmlParser parser(handler);
  bool read = parser.feed(declaration.data(), declaration.size(), false) &&
              parser.feed(kOpen, sizeof kOpen - 1, false);
  handler.beginPiece();
  handler.expectNumberedRow();
  read =
      read && feedSlices(parser, piece.bytes.data(), piece.bytes.size()) && handler.betweenRows();
  handler.endPiece();
  read = read && parser.feed(kClose, sizeof kClose - 1, true);
  QString reason;
  piece.read = parser.result(reason) && read;
}

// The second parser's thread: the pieces given to it, in the order given.
class PieceWorker {
 public:
  PieceWorker(const XlsxBook &book, const std::string &declaration)
      : book_(book), declaration_(declaration), thread_([this] { run(); }) {}
  ~PieceWorker() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  PieceWorker(const PieceWorker &) = delete;
  PieceWorker &operator=(const PieceWorker &) = delete;

  // The piece stays the caller's; it is not to be touched until finished() counts it.
  void give(Piece *piece) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(piece);
    }
    changed_.notify_all();
  }
  // How many of the pieces given are parsed (the first ones given).
  long long finished() {
    std::lock_guard lock(mutex_);
    return finished_;
  }
  void waitUntilFinished(long long count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_ >= count; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !queue_.empty() || quit_; });
      if (quit_) return;
      Piece &piece = *queue_.front();
      queue_.pop_front();
      lock.unlock();
      try {
        parsePiece(book_, declaration_, piece);
      } catch (...) {
        piece.error = std::current_exception();
      }
      lock.lock();
      ++finished_;
      changed_.notify_all();
    }
  }

  const XlsxBook &book_;
  const std::string &declaration_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece *> queue_;
  long long finished_ = 0;
  bool quit_ = false;
  std::thread thread_;  // last: it starts once the members it uses are there
};

// The sink of the part's bytes on the calling thread.
class PieceCutter {
 public:
  PieceCutter(const XlsxBook &book, XlsxSheetHandler &handler, XmlParser &parser, size_t pieceBytes)
      : book_(book),
        handler_(handler),
        parser_(parser),
        pieceBytes_(std::max<size_t>(pieceBytes, 1)) {}

  // Whether any piece was cut: from then on a failure means reading the part again.
  bool cut() const { return pieces_ > 0; }

  bool take(const char *data, size_t size) {
    switch (stage_) {
      case Stage::Head:
        return head(data, size);
      case Stage::Pieces:
        held_.append(data, size);
        return cutPieces();
      case Stage::Rest:
        return parser_.feed(data, size, false);
    }
    return false;
  }

  // After the part's last byte, when take() never said stop.
  bool finish() {
    if (stage_ == Stage::Pieces && !toRest()) return false;
    if (stage_ == Stage::Head && !feedSlices(parser_, held_.data(), held_.size())) return false;
    return parser_.feed(nullptr, 0, true);
  }

 private:
  enum class Stage { Head, Pieces, Rest };

  // Up to the first numbered row of <sheetData>, found by the part's handler being between
  // rows there.
  bool head(const char *data, size_t size) {
    held_.append(data, size);
    headBytes_ += size;
    if (!sawDeclaration_) {
      sawDeclaration_ = true;
      size_t start = held_.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
      if (held_.compare(start, 5, "<?xml") == 0) {
        const size_t end = held_.find("?>", start);
        if (end == std::string::npos) return giveUp();
        start = end + 2;
      }
      declaration_ = held_.substr(0, start);
      scan_ = start;
    }
    for (;;) {
      const size_t at = held_.find('<', scan_);
      if (at == std::string::npos) {
        scan_ = held_.size();
        break;
      }
      if (at + 1 >= held_.size()) break;
      // Markup whose text may hold "<row": no place to cut can be trusted after it.
      if (held_[at + 1] == '!' || held_[at + 1] == '?') return giveUp();
      const RowTag tag = rowTagAt(held_, at);
      if (tag == RowTag::Cut) break;
      scan_ = at + 1;
      if (tag == RowTag::Other) continue;
      if (!feedSlices(parser_, held_.data(), at)) return false;
      held_.erase(0, at);
      scan_ = 1;
      if (handler_.betweenRows()) {
        stage_ = Stage::Pieces;
        return cutPieces();
      }
    }
    // What cannot start a place to cut is the part's parser's already.
    const size_t keep = std::min(scan_, held_.size());
    if (!feedSlices(parser_, held_.data(), keep)) return false;
    held_.erase(0, keep);
    scan_ = 0;
    return headBytes_ <= 4 * pieceBytes_ + (1 << 20) || giveUp();
  }

  bool giveUp() {
    stage_ = Stage::Rest;
    const bool more = feedSlices(parser_, held_.data(), held_.size());
    held_ = std::string();
    return more;
  }

  // held_ starts with a numbered row: every piece of it that is complete goes to a parser.
  bool cutPieces() {
    while (held_.size() > pieceBytes_) {
      const size_t at = held_.find("<row", std::max(search_, pieceBytes_));
      if (at == std::string::npos) {
        search_ = held_.size() - std::min<size_t>(held_.size(), 3);
        break;
      }
      const RowTag tag = rowTagAt(held_, at);
      if (tag == RowTag::Cut) {
        search_ = at;
        break;
      }
      if (tag == RowTag::Other) {
        search_ = at + 1;
        continue;
      }
      std::unique_ptr<Piece> piece;
      if (spare_.empty()) {
        piece = std::make_unique<Piece>();
      } else {
        piece = std::move(spare_.back());
        spare_.pop_back();
      }
      std::swap(piece->bytes, held_);
      held_.assign(piece->bytes, at);
      piece->bytes.resize(at);
      search_ = 0;
      if (!hand(std::move(piece))) return false;
    }
    // Rows without numbers, or a row larger than a piece: the part's parser reads on.
    if (held_.size() > 2 * pieceBytes_ + kMaxRowTag) return toRest();
    return true;
  }

  // The worker is kept two pieces deep, so that it never waits for this thread, which parses a
  // piece itself only while the worker has enough; the sheets are absorbed in document order.
  bool hand(std::unique_ptr<Piece> piece) {
    ++pieces_;
    if (!worker_) worker_ = std::make_unique<PieceWorker>(book_, declaration_);
    if (order_.size() >= kPiecesHeld) {
      worker_->waitUntilFinished(order_.front()->worker + 1);
      if (!absorbDone()) return false;
    }
    if (givenToWorker_ - worker_->finished() < kWorkerDepth) {
      piece->worker = givenToWorker_++;
      worker_->give(piece.get());
    } else {
      piece->worker = -1;
      parsePiece(book_, declaration_, *piece);
    }
    order_.push_back(std::move(piece));
    return absorbDone();
  }

  bool absorbDone() {
    const long long finished = worker_ ? worker_->finished() : 0;
    while (!order_.empty() && order_.front()->worker < finished) {
      if (!absorb(*order_.front())) return false;
      order_.front()->clear();
      spare_.push_back(std::move(order_.front()));
      order_.pop_front();
    }
    return true;
  }

  bool absorbHandedOut() {
    if (worker_) worker_->waitUntilFinished(givenToWorker_);
    return absorbDone();
  }

  bool absorb(Piece &piece) {
    if (piece.error) std::rethrow_exception(piece.error);
    return piece.read && handler_.absorb(piece.sheet, piece.budget);
  }

  // The part's parser reads on from held_, which starts with a numbered row.
  bool toRest() {
    if (!absorbHandedOut()) return false;
    stage_ = Stage::Rest;
    handler_.expectNumberedRow();
    const bool more = feedSlices(parser_, held_.data(), held_.size());
    held_ = std::string();
    return more;
  }

  const XlsxBook &book_;
  XlsxSheetHandler &handler_;
  XmlParser &parser_;
  const size_t pieceBytes_;
  Stage stage_ = Stage::Head;
  std::string held_;  // Head: not yet fed; Pieces: the piece being gathered
  std::string declaration_;
  bool sawDeclaration_ = false;
  size_t scan_ = 0, search_ = 0;
  size_t headBytes_ = 0;
  long long pieces_ = 0;
  std::vector<std::unique_ptr<Piece>> spare_;
  std::deque<std::unique_ptr<Piece>> order_;  // cut and not yet absorbed, in document order
  long long givenToWorker_ = 0;
  std::unique_ptr<PieceWorker> worker_;  // last: joined before the pieces go
};
}  // namespace

SheetPiecesOutcome ReadXlsxSheetInPieces(const ZipArchive &zip, qint64 index, const XlsxBook &book,
                                         XlsxSheetHandler &handler, XmlParser &parser,
                                         size_t pieceBytes, QString &reason) {
  PieceCutter cutter(book, handler, parser, pieceBytes);
  bool more = true;
  const bool read = zip.read(
      index, ReadLimits::kLargePartBytes,
      [&](const char *data, size_t size) { return more = cutter.take(data, size); }, reason);
  if (!read) return cutter.cut() ? SheetPiecesOutcome::Redo : SheetPiecesOutcome::FailedWhole;
  if (more) more = cutter.finish();
  const bool parsed = parser.result(reason);
  // Once pieces were cut, a stop may also be a piece's: only a whole success counts.
  if (cutter.cut())
    return parsed && more ? SheetPiecesOutcome::ReadInPieces : SheetPiecesOutcome::Redo;
  return parsed ? SheetPiecesOutcome::ReadWhole : SheetPiecesOutcome::FailedWhole;
}
