// Drives kalk's whole session loop: input handed out in reads of random sizes, some reads
// interrupted (Ctrl+C), the store's allocations made to fail, and standard output made to fail
// after some bytes. The input is a header, then the session's bytes:
//   byte 0: bit 0 JSON answers; bit 1 standard output fails; bit 2 the store's allocations
//           fail; bit 3 byte 0x02 is an interruption, not a byte of the input; bit 4 the bytes
//           0x01 COUNT CHAR stand for CHAR repeated (COUNT + 1) * 32 times (long lines);
//           bit 5 values with byte 3 % 19 decimals (--fixed); bit 6 no store messages (--quiet)
//   bytes 1-2: the byte of standard output that fails; byte 3 and 4: the first allocation to
//   fail and how many; byte 5: the seed of the read sizes and of when the input would wait.
// What must hold: no abort; each line gets exactly one answer, in order, until a write fails
// (in plain text a help request may take several lines and a quiet deletion none, so there
// only the bound that these leave is checked),
// and nothing is read or written after it; a line's JSON input is the line (its first 4096
// bytes, well-formed UTF-8 as it is, each other byte as U+FFFD); the store stays whole; the
// session takes no heap besides one block of the store for a line at most, and leaves none but
// its variables'.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/startup.h"
#include "cli/help.h"
#include "cli/line.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "cli/session.h"
#include "fuzz/fuzz_check.h"
#include "store/name_store.h"
#include "tests/json_reader.h"
#include "tests/kalk_lines.h"

namespace kalk {
namespace {

using FuzzCheck::Fail;
using FuzzCheck::Require;

constexpr size_t HeaderBytes = 6;
constexpr size_t MaxExpanded = 1 << 16;  // the session's bytes after the long runs are written out
constexpr char RunMark = '\x01';
constexpr char InterruptMark = '\x02';

// Heap calls made by the session itself, not by this target's own bookkeeping.
using FuzzCheck::CountingHeap;
using FuzzCheck::HeapCalls;

// While one lives, this target's own work is not counted as the session's.
class NotCounted {
 public:
  NotCounted() : Saved(CountingHeap) { CountingHeap = false; }
  ~NotCounted() { CountingHeap = Saved; }

 private:
  bool Saved;
};

// A piece of the session's input: bytes, or an interruption.
struct Piece {
  std::string Bytes;
  bool Interrupt = false;
};

struct Harness {
  std::vector<Piece> Pieces;
  size_t Piece = 0;
  size_t Offset = 0;
  uint64_t Random = 0;
  size_t FailAt = SIZE_MAX;
  bool WriteFailed = false;
  std::string Out, Err;
  size_t Reads = 0;

  uint64_t Next() {
    Random ^= Random << 13;
    Random ^= Random >> 7;
    Random ^= Random << 17;
    return Random;
  }
};

bool Write(void* context, Cli::Output::Channel channel, const char* data, size_t size) {
  NotCounted own;
  Harness& h = *static_cast<Harness*>(context);
  if (channel == Cli::Output::Channel::Error) {
    h.Err.append(data, size);
    return true;
  }
  Require(!h.WriteFailed, "standard output written after it failed", "(session)");
  if (h.Out.size() + size > h.FailAt) {
    h.Out.append(data, h.FailAt - h.Out.size());
    h.WriteFailed = true;
    errno = EPIPE;
    return false;
  }
  h.Out.append(data, size);
  return true;
}

bool Ready(void* context) {
  NotCounted own;
  Harness& h = *static_cast<Harness*>(context);
  return h.Next() % 4 != 0;
}

ptrdiff_t Read(void* context, char* buffer, size_t size, bool) {
  NotCounted own;
  Harness& h = *static_cast<Harness*>(context);
  Require(!h.WriteFailed, "input read after standard output failed", "(session)");
  ++h.Reads;
  while (h.Piece < h.Pieces.size() && !h.Pieces[h.Piece].Interrupt &&
         h.Offset == h.Pieces[h.Piece].Bytes.size()) {
    ++h.Piece;
    h.Offset = 0;
  }
  if (h.Piece >= h.Pieces.size()) return 0;
  if (h.Pieces[h.Piece].Interrupt) {
    ++h.Piece;
    return Cli::Session::ReadInterrupted;
  }
  const std::string& bytes = h.Pieces[h.Piece].Bytes;
  uint64_t r = h.Next();
  size_t count = r % 8 == 0 ? size : 1 + r % 61;
  if (count > bytes.size() - h.Offset) count = bytes.size() - h.Offset;
  if (count > size) count = size;
  std::memcpy(buffer, bytes.data() + h.Offset, count);
  h.Offset += count;
  return static_cast<ptrdiff_t>(count);
}

// The lines the session must answer, worked out here on their own: an interruption drops the
// line being read; the others as kalk reads them (tests/kalk_lines.h), blank ones skipped.
std::vector<std::string> ExpectedLines(const std::vector<Piece>& pieces) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  auto end = [&] {
    TestSupport::KalkLine read = TestSupport::ReadAsKalk(line);
    if (!read.Blank) lines.push_back(std::move(read.Text));
    line.clear();
    open = false;
  };
  for (const Piece& piece : pieces) {
    if (piece.Interrupt) {
      line.clear();
      open = false;
      continue;
    }
    for (char c : piece.Bytes) {
      if (c == '\n') {
        end();
      } else {
        line += c;
        open = true;
      }
    }
  }
  if (open) end();
  return lines;
}

// The answers in the output, as far as they are complete: in JSON each line one object whose
// input is checked against its line; in plain text a line of standard output, or a report of
// three lines on standard error, the two in the order of the lines unknown, so only counted.
size_t CheckAnswers(const Harness& h, bool json, const std::vector<std::string>& lines) {
  size_t complete = 0;
  for (char c : h.Out) complete += c == '\n';
  if (!json) {
    size_t errorLines = 0;
    for (char c : h.Err) errorLines += c == '\n';
    Require(errorLines % 3 == 0, "an error report is not three lines", h.Err);
    return complete + errorLines / 3;
  }
  Require(h.Err.empty(), "JSON answers wrote on standard error", h.Err);
  size_t begin = 0;
  for (size_t i = 0; i < complete; ++i) {
    size_t end = h.Out.find('\n', begin);
    std::string_view text(h.Out.data() + begin, end - begin);
    Json::Value object;
    Require(Json::Parse(text, object), "an answer is no JSON object", text);
    Require(i < lines.size(), "more answers than lines", text);
    Require(object.Has("input") && object.Text("input") == Json::AsWritten(lines[i]),
            "an answer's input is not its line", text);
    bool kinds = object.Has("error") + object.Has("deleted") + object.Has("value") + object.Has("help") +
                     object.Has("angle") ==
                 1;
    Require(kinds, "an answer is not one of value, deletion, error, help and angle", text);
    if (const Json::Value* error = object.Find("error")) {
      long code = error->Integer("code");
      // the engine's and the variables' codes, and 39 for a command that is none
      Require((code >= 1 && code <= kalk::Errors::LastResultName) || code == kalk::Errors::BadArgument,
              "an error code outside the table", text);
      Require(error->Integer("pos") >= 1, "an error position below 1", text);
    }
    begin = end + 1;
  }
  return complete;
}

}  // namespace
}  // namespace kalk

using namespace kalk;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzCheck::StartLikeKalk();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < HeaderBytes) return -1;
  const uint8_t flags = data[0];
  const bool json = flags & 1;
  const bool interrupts = flags & 8;
  const bool longRuns = flags & 16;

  Harness h;
  h.Random = 0x9E3779B97F4A7C15ULL ^ (uint64_t{data[5]} << 32 | data[5]);
  if (flags & 2) h.FailAt = size_t{data[1]} << 8 | data[2];

  // the session's bytes, with the long runs written out and the interruptions apart
  h.Pieces.push_back({});
  size_t expanded = 0;
  for (size_t i = HeaderBytes; i < size; ++i) {
    char c = static_cast<char>(data[i]);
    if (interrupts && c == InterruptMark) {
      h.Pieces.push_back({"", true});
      h.Pieces.push_back({});
      continue;
    }
    size_t times = 1;
    if (longRuns && c == RunMark && i + 2 < size) {
      times = (size_t{data[i + 1]} + 1) * 32;
      c = static_cast<char>(data[i + 2]);
      i += 2;
    }
    if (expanded + times > MaxExpanded) break;
    h.Pieces.back().Bytes.append(times, c);
    expanded += times;
  }
  const std::vector<std::string> lines = ExpectedLines(h.Pieces);

  NameStore::Store& store = FuzzCheck::DefaultStore();
  FuzzCheck::StartInput();
  if (flags & 4) FuzzCheck::StoreMemory.ScheduleFailure(data[3] + 1, data[4] + 1);
  Cli::Style style;
  if (flags & 32) style.FixedDecimals = data[3] % 19;
  style.Quiet = (flags & 64) != 0;
  Cli::Session::Start(json ? Cli::Session::Mode::Json : Cli::Session::Mode::Plain, {Write, &h}, style);
  HeapCalls = 0;
  CountingHeap = true;
  Cli::Session::End end = Cli::Session::ReadLines({Read, Ready, &h});
  bool finished = Cli::Session::Finish();
  CountingHeap = false;
  FuzzCheck::StoreMemory.ScheduleFailure(0);

  FuzzCheck::RequireStoreWhole("(after the session)");
  Require(!store.MessagePending, "a store message was left pending", "(after the session)");
  Require(HeapCalls <= static_cast<int64_t>(lines.size()), "the session took more heap than a block a line",
          "(after the session)");
  Require(FuzzCheck::StoreMemory.LiveBlocks() - FuzzCheck::StartState.Blocks == store.VariableCount(),
          "the session left blocks besides its variables'", "(after the session)");
  const size_t answers = CheckAnswers(h, json, lines);
  // in plain text a help answer may have several lines, and a quiet deletion has none
  bool helpLines = false;
  for (const std::string& line : lines) helpLines = helpLines || Cli::Help::IsRequest(line);
  const bool moreLines = !json && helpLines;
  const bool fewerLines = !json && style.Quiet;
  if (h.WriteFailed) {
    Require(end == Cli::Session::End::WriteFailed || !finished, "a failed write went unreported",
            "(session)");
    Require(moreLines || answers <= lines.size(), "more answers than lines", "(session)");
  } else {
    Require(end == Cli::Session::End::InputEnded && finished, "the session did not end with its input",
            "(session)");
    Require((answers == lines.size()) || (moreLines && answers > lines.size()) ||
                (fewerLines && answers < lines.size()) || (moreLines && fewerLines),
            "not one answer for each line", "(session)");
    // an error object, never an input's echo of one: an echo's quotes are all escaped
    Require(Cli::Session::AnyLineFailed() ==
                (answers > 0 &&
                 (json ? h.Out.find("\",\"error\":{\"code\":") != std::string::npos : !h.Err.empty())),
            "the failed-line flag disagrees with the answers", "(session)");
  }

  // back to the state after start-up, so that every input runs on the same store
  FuzzCheck::BackToStart();
  return 0;
}
