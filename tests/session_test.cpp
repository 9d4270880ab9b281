// kalk's line handling and its session loop, driven in the test's own process: lines through
// cli/line directly, and whole sessions with an input and an output of the test's making, so
// that reads of any size, an interrupted read, a read error, a failed write and an allocation
// failure can each be set up exactly.
#include "cli/session.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/startup.h"
#include "cli/line.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "store/name_store.h"
#include "tests/counting_heap.h"
#include "tests/json_reader.h"
#include "tests/kalk_lines.h"

namespace kalk {
namespace {

using Cli::LineKind;
using Cli::Session::Mode;

// The thread's default store, which kalk's line handling works on, and the heap it counts its
// blocks on: of static storage, so that it serves the store to the end of the process.
NameStore::Store& DefaultStore() { return Startup::ThreadEngine().Store; }
TestSupport::CountingHeap StoreMemory;

// Every test starts on a started engine with no variables, ANS 0 and the random generator at
// its start.
void FreshStore() {
  static const bool started = [] {
    Cli::StopEngine();  // an empty store may change heaps
    DefaultStore().Memory = StoreMemory.Heap();
    Cli::StartEngine();
    return true;
  }();
  (void)started;
  DefaultStore().ClearVariables();
  DefaultStore().SetConstantValue("ANS", 0);
  DefaultStore().MessagePending = false;
  Startup::ThreadEngine().Random.Reset();
  StoreMemory.ScheduleFailure(0);
}

bool SameBits(Real80 a, Real80 b) { return std::memcmp(&a, &b, 10) == 0; }

// --- one line through cli/line ---

struct LineRow {
  std::string Line;
  LineKind Kind;
  int Code;  // Failed: the error record
  int Pos;
  std::string Text;  // Failed: the error's text; Assigned and Deleted: the stored name
  Real80 Value;      // Value and Assigned
};

// The rows run in order on one store: an assignment is seen by the rows after it.
TEST(LineHandling, EachLineKindWithItsCodePositionAndText) {
  FreshStore();
  const LineRow rows[] = {
      {"1+1", LineKind::Value, 0, 0, "", 2},
      {"x = 2", LineKind::Assigned, 0, 0, "X", 2},
      {"x*x", LineKind::Value, 0, 0, "", 4},
      // a tab is a blank around the name and after "="
      {"\tx\t=\t5", LineKind::Failed, 18, 5, "\t5", 0},
      {"\tx\t= 5", LineKind::Assigned, 0, 0, "X", 5},
      {"x=\t", LineKind::Deleted, 0, 0, "X", 0},
      {"x", LineKind::Failed, 18, 1, "X", 0},
      {"  Y\t=  2^10", LineKind::Assigned, 0, 0, "Y", 1024},
      {"y =\t 5", LineKind::Failed, 18, 4, "\t", 0},  // the expression goes to the engine as typed
      {"y = \t ", LineKind::Deleted, 0, 0, "Y", 0},
      {"\t=1", LineKind::Failed, 29, 2, "", 0},
      {"a\tb=1", LineKind::Failed, 29, 2, "a\tb", 0},
      // ANS holds the last result and cannot be hidden or deleted
      {"ans=5", LineKind::Failed, 34, 1, "ANS", 0},
      {" ANS =", LineKind::Failed, 34, 2, "ANS", 0},
      {"ans", LineKind::Value, 0, 0, "", 1024},
      // other constants may still be hidden by a variable
      {"e=2", LineKind::Assigned, 0, 0, "E", 2},
      {"e*e", LineKind::Value, 0, 0, "", 4},
      {"e=", LineKind::Deleted, 0, 0, "E", 0},
      {"sin = 1", LineKind::Failed, 31, 1, "SIN", 0},
      {"2x = 1", LineKind::Failed, 29, 1, "2x", 0},
      {"x = 1/0", LineKind::Failed, 9, 7, "", 0},
      {"nosuch =", LineKind::Failed, 32, 1, "NOSUCH", 0},
      {std::string(41, 'n') + "=1", LineKind::Failed, 30, 41, std::string(41, 'n'), 0},
      {std::string(240, '1'), LineKind::Failed, 3, 240, "", 0},
      {std::string(230, '1') + "=" + std::string(20, '2'), LineKind::Failed, 3, 240, "", 0},
  };
  for (const LineRow& row : rows) {
    SCOPED_TRACE(row.Line.substr(0, 60));
    Cli::LineResult result = Cli::RunLine(row.Line);
    ASSERT_EQ(static_cast<int>(result.Kind), static_cast<int>(row.Kind));
    switch (row.Kind) {
      case LineKind::Failed:
        EXPECT_EQ(result.Code, row.Code);
        EXPECT_EQ(result.Pos, static_cast<uint32_t>(row.Pos));
        EXPECT_EQ(result.Text.View(), row.Text);
        break;
      case LineKind::Assigned:
        EXPECT_EQ(result.Name.View(), row.Text);
        EXPECT_TRUE(SameBits(result.Value, row.Value));
        break;
      case LineKind::Deleted:
        EXPECT_EQ(result.Name.View(), row.Text);
        break;
      case LineKind::Value:
        EXPECT_TRUE(SameBits(result.Value, row.Value));
        break;
    }
  }
}

TEST(LineHandling, BlankMeansSpacesAndTabs) {
  EXPECT_TRUE(Cli::IsBlankLine(""));
  EXPECT_TRUE(Cli::IsBlankLine(" \t \t"));
  EXPECT_FALSE(Cli::IsBlankLine(" \r"));
  EXPECT_FALSE(Cli::IsBlankLine(std::string_view("\0", 1)));
  EXPECT_FALSE(Cli::IsBlankLine("\v\f"));
}

// --- whole sessions ---

// The test's own input and output for a session. The input is a list of events: bytes
// (handed out in reads of at most Chunk bytes), an interruption, or a read error; an event
// may say that the input would wait before it. Standard output can be made to fail.
class FakeIo {
 public:
  struct Event {
    std::string Bytes;
    ptrdiff_t Special = 0;  // ReadInterrupted or ReadError instead of bytes
    bool Waits = false;     // the input would wait before this event
  };

  std::vector<Event> Events;
  size_t Chunk = SIZE_MAX;
  size_t FailAfter = SIZE_MAX;  // standard output fails once it would pass this many bytes
  int FailErrno = EPIPE;

  std::string Out, Err;
  int StandardWrites = 0;
  std::vector<size_t> WriteEnds;  // where each write of standard output ended in Out
  int Reads = 0;
  int ReadsAfterFailure = 0;
  std::vector<std::string> OutWhenWaiting;  // standard output as the input began each wait

  void Add(std::string bytes, bool waits = false) { Events.push_back({std::move(bytes), 0, waits}); }
  void AddSpecial(ptrdiff_t special) { Events.push_back({"", special, false}); }

  Cli::Output::Sink Sink() { return {Write, this}; }
  Cli::Session::Input Input() { return {Read, Ready, this}; }

  // Runs a whole session on this input in mode.
  Cli::Session::End Run(Mode mode) {
    Cli::Session::Start(mode, Sink());
    Cli::Session::End end = Cli::Session::ReadLines(Input());
    int readErrno = errno;
    Cli::Session::Finish();
    errno = readErrno;
    return end;
  }

 private:
  static bool Write(void* context, Cli::Output::Channel channel, const char* data, size_t size) {
    FakeIo& io = *static_cast<FakeIo*>(context);
    if (channel == Cli::Output::Channel::Error) {
      io.Err.append(data, size);
      return true;
    }
    ++io.StandardWrites;
    if (io.Out.size() + size > io.FailAfter) {
      io.Out.append(data, io.FailAfter - io.Out.size());
      io.Failed = true;
      errno = io.FailErrno;
      return false;
    }
    io.Out.append(data, size);
    io.WriteEnds.push_back(io.Out.size());
    return true;
  }

  static bool Ready(void* context) {
    FakeIo& io = *static_cast<FakeIo*>(context);
    return io.Next >= io.Events.size() || io.Offset > 0 || !io.Events[io.Next].Waits;
  }

  static ptrdiff_t Read(void* context, char* buffer, size_t size, bool) {
    FakeIo& io = *static_cast<FakeIo*>(context);
    ++io.Reads;
    if (io.Failed) ++io.ReadsAfterFailure;
    if (io.Next >= io.Events.size()) return 0;
    const Event& event = io.Events[io.Next];
    if (io.Offset == 0 && event.Waits) io.OutWhenWaiting.push_back(io.Out);
    if (event.Special != 0) {
      ++io.Next;
      if (event.Special == Cli::Session::ReadError) errno = EIO;
      return event.Special;
    }
    size_t count = event.Bytes.size() - io.Offset;
    if (count > size) count = size;
    if (count > io.Chunk) count = io.Chunk;
    std::memcpy(buffer, event.Bytes.data() + io.Offset, count);
    io.Offset += count;
    if (io.Offset == event.Bytes.size()) {
      ++io.Next;
      io.Offset = 0;
    }
    return static_cast<ptrdiff_t>(count);
  }

  size_t Next = 0;
  size_t Offset = 0;
  bool Failed = false;
};

struct Answers {
  std::string Out, Err;
};

// Each line answered by itself through Session::AnswerLine, on a fresh store: what a session
// must write for those lines.
Answers AnswerEach(const std::vector<std::string>& lines, Mode mode) {
  FreshStore();
  FakeIo io;
  Cli::Session::Start(mode, io.Sink());
  for (const std::string& line : lines) Cli::Session::AnswerLine(line);
  Cli::Session::Finish();
  return {io.Out, io.Err};
}

// Lines with comments: of a comment alone, short and long, and after an assignment, a
// command, a help request and a long expression; a line whose "#" comes past the bytes a line
// keeps, after blanks and after an expression too long anyway.
std::string Comments() {
  return "# a header\nz = 3 # metres = m\n  \t# indented\r\n#\n" + std::string(5000, ' ') + "# far\n" +
         std::string(4096, ' ') + "\t\r#\n" + "z*2 #" + std::string(5000, 'c') + "\n" + ":rad # r\n:deg#\n" +
         "? z # help\n" + std::string(4200, '4') + "# late\n" + std::string(4095, ' ') + "#\r\n";
}

std::string SessionInput() {
  return "x = 2\r\n\n \t \r\n" + std::string("x^10\nans+1\r") + "\n1/0\n" + std::string(5000, ' ') +
         "\t\r\n" + std::string(4096, ' ') + "\r\r\n" + std::string(4095, '1') + "\r\n" +
         std::string(4096, '(') + "\r\n" + std::string(4097, '2') + "\n" + std::string(300, ' ') + "1\n" +
         std::string("1\0+2\n", 5) + "\xC3\xA9\n" + std::string(4094, '3') + "\xC3\xA9\xC3\xA9\n" +
         "y=\t\n? sin\n \t?*\n?" + std::string(239, 'x') + "\n" + Comments() + "ans";
}

// Lines cut at any place between reads are the same lines: every read size gives the answers
// of the lines answered one by one.
TEST(Session, ReadsOfAnySizeGiveTheSameAnswers) {
  const std::string input = SessionInput();
  for (Mode mode : {Mode::Plain, Mode::Json}) {
    SCOPED_TRACE(mode == Mode::Json ? "json" : "plain");
    Answers expected = AnswerEach(TestSupport::AnsweredLines(input), mode);
    ASSERT_FALSE(expected.Out.empty());
    for (size_t chunk : {1ul, 2ul, 3ul, 7ul, 64ul, 4095ul, 4096ul, 4097ul, 65536ul}) {
      FreshStore();
      FakeIo io;
      io.Add(input);
      io.Chunk = chunk;
      EXPECT_EQ(io.Run(mode), Cli::Session::End::InputEnded);
      EXPECT_EQ(io.Out, expected.Out) << "reads of " << chunk;
      EXPECT_EQ(io.Err, expected.Err) << "reads of " << chunk;
    }
  }
}

// A line of a megabyte or more is read in a bounded buffer and answered as error 3 with the
// display the whole line would have had; in JSON its input is its beginning.
TEST(Session, OverlongLineIsAnsweredFromItsBeginning) {
  for (std::string line : {std::string(1 << 20, '7'), std::string(200, ' ') + std::string(1 << 20, '('),
                           std::string(5000, ' ') + "x", std::string(4096, ' ') + "\r "}) {
    SCOPED_TRACE(line.size());
    Answers whole = AnswerEach({line}, Mode::Plain);
    FreshStore();
    FakeIo io;
    io.Add(line + "\n1+1\n");
    io.Run(Mode::Plain);
    EXPECT_EQ(io.Err, whole.Err);
    EXPECT_EQ(io.Out, "2\n");

    FreshStore();
    FakeIo json;
    json.Add(line + "\n");
    json.Run(Mode::Json);
    Json::Value object;
    ASSERT_TRUE(Json::Parse(json.Out.substr(0, json.Out.size() - 1), object)) << json.Out.substr(0, 200);
    EXPECT_EQ(object.Text("input"), line.substr(0, 4096));
    const Json::Value* error = object.Find("error");
    ASSERT_NE(error, nullptr) << json.Out.substr(0, 200);
    EXPECT_EQ(error->Integer("code"), 3);
    EXPECT_EQ(error->Integer("pos"), 240);
  }
}

// "#" starts a comment: a line of blanks and a comment gets no answer, in JSON neither; the
// other lines are answered as their part before the "#", and an answer shows the line as
// typed. A comment may take a line past the bytes it keeps: the line is answered from them,
// as any long line is, and a comment alone is skipped however long.
TEST(Session, CommentLinesAreSkippedAndAnswersShowTheComment) {
  const std::string input =
      "# a header\n  \t# indented\nx = 2  # metres = m\n:rad # r\n? x # h\n1/0 # oops\n" +
      std::string(6000, ' ') + "# far\nx*3 #" + std::string(6000, 'c') + "\n";
  const struct {
    Mode mode;
    std::string out;
    std::string err;
  } rows[] = {
      {Mode::Plain, "Nova promenna X= 2\nUhly: radiany\nX: promenna\n  hodnota: 2\n6\n",
       "1/0 # oops\n  ^\nChyba 9: Deleni nulou\n"},
      {Mode::Json,
       "{\"input\":\"x = 2  # metres = "
       "m\",\"name\":\"X\",\"value\":\"2\",\"bits\":\"4000:8000000000000000\"}\n"
       "{\"input\":\":rad # r\",\"angle\":\"rad\"}\n"
       "{\"input\":\"? x # h\",\"help\":\"X: promenna\\n  hodnota: 2\\n\"}\n"
       "{\"input\":\"1/0 # oops\",\"error\":{\"code\":9,\"pos\":3,\"text\":\"\"},\"message\":\"Deleni "
       "nulou\"}\n"
       "{\"input\":\"x*3 #" +
           std::string(4096 - 5, 'c') + "\",\"value\":\"6\",\"bits\":\"4001:C000000000000000\"}\n",
       ""},
  };
  for (const auto& row : rows) {
    FreshStore();
    kalk::SetAngleUnit(kalk::AngleUnits::Degrees);
    FakeIo io;
    io.Add(input);
    EXPECT_EQ(io.Run(row.mode), Cli::Session::End::InputEnded);
    EXPECT_EQ(io.Out, row.out);
    EXPECT_EQ(io.Err, row.err);
  }
  kalk::SetAngleUnit(kalk::AngleUnits::Degrees);
}

// Ctrl+C at a terminal: the line being typed is dropped, the session goes on with its store.
TEST(Session, InterruptedReadDropsTheLineBeingTyped) {
  FreshStore();
  FakeIo io;
  io.Add("x=3\n4*");
  io.AddSpecial(Cli::Session::ReadInterrupted);
  io.Add("x*ans\n");
  io.AddSpecial(Cli::Session::ReadInterrupted);
  io.Add("1+");
  io.AddSpecial(Cli::Session::ReadInterrupted);
  EXPECT_EQ(io.Run(Mode::Plain), Cli::Session::End::InputEnded);
  EXPECT_EQ(io.Out, "Nova promenna X= 3\n9\n");
  EXPECT_EQ(io.Err, "");
}

// Answers before waiting: whoever feeds kalk line by line gets each answer before kalk waits
// for the next line; while more input is ready, the answers stay in the buffer.
TEST(Session, AnswersAreWrittenBeforeTheInputWaits) {
  FreshStore();
  FakeIo io;
  io.Add("x=2\nx+1\n", true);
  io.Add("x*5\n", true);
  io.Add("1/0\n", true);
  io.Add("ans\n", true);
  io.Run(Mode::Plain);
  ASSERT_EQ(io.OutWhenWaiting.size(), 4u);
  EXPECT_EQ(io.OutWhenWaiting[1], "Nova promenna X= 2\n3\n");
  EXPECT_EQ(io.OutWhenWaiting[2], "Nova promenna X= 2\n3\n10\n");
  EXPECT_EQ(io.OutWhenWaiting[3], "Nova promenna X= 2\n3\n10\n");
  EXPECT_EQ(io.Out, "Nova promenna X= 2\n3\n10\n10\n");

  // a thousand lines in reads that are all ready: one write at the end
  FreshStore();
  FakeIo ready;
  for (int i = 0; i < 1000; ++i) ready.Add("1+1\n");
  ready.Run(Mode::Json);
  EXPECT_EQ(ready.StandardWrites, 1);
}

// The buffer went out whenever it filled, in the middle of a line, so that a kalk ended by a
// signal left half a line behind. Every write of standard output ends at a line end; a line
// longer than the buffer (the JSON answer of ?* with thousands of variables) goes out in
// pieces, whole and in order.
TEST(Session, StandardOutputIsWrittenAtLineEnds) {
  std::string input;
  for (int i = 0; i < 3000; ++i) input += "v" + std::to_string(i) + " = " + std::to_string(i) + "/7\n";
  input += "?*\n1/3\n";
  for (Mode mode : {Mode::Plain, Mode::Json}) {
    SCOPED_TRACE(mode == Mode::Json ? "json" : "plain");
    Answers expected = AnswerEach(TestSupport::AnsweredLines(input), mode);
    FreshStore();
    FakeIo io;
    io.Add(input);
    io.Run(mode);
    ASSERT_EQ(io.Out, expected.Out);
    ASSERT_GT(io.WriteEnds.size(), 2u);
    // the one line that may be cut: the JSON answer of ?*, longer than the buffer
    size_t longBegin = io.Out.size(), longEnd = io.Out.size();
    if (mode == Mode::Json) {
      longBegin = io.Out.find("{\"input\":\"?*\"");
      longEnd = io.Out.find('\n', longBegin);
      ASSERT_GT(longEnd - longBegin, Cli::Output::BufferBytes);
    }
    for (size_t end : io.WriteEnds) {
      if (end > longBegin && end <= longEnd) continue;
      EXPECT_EQ(io.Out[end - 1], '\n') << "a write ends in the middle of a line, at " << end;
    }
  }
}

// A failed write ends the session at once: nothing more is read, nothing more is written,
// and the errno of the failure is kept for the message.
TEST(Session, FirstFailedWriteEndsTheSession) {
  for (Mode mode : {Mode::Plain, Mode::Json}) {
    SCOPED_TRACE(mode == Mode::Json ? "json" : "plain");
    // the reader went away: the first write, before the input waits, fails
    FreshStore();
    FakeIo io;
    io.FailAfter = 0;
    for (int i = 0; i < 10; ++i) io.Add("1+1\n", true);
    EXPECT_EQ(io.Run(mode), Cli::Session::End::WriteFailed);
    EXPECT_EQ(io.Reads, 1);
    EXPECT_EQ(io.ReadsAfterFailure, 0);
    EXPECT_TRUE(Cli::Output::Failed());
    EXPECT_EQ(Cli::Output::FailureErrno(), EPIPE);

    // a disk that fills while the buffer is written out, in the middle of an answer
    FreshStore();
    FakeIo full;
    full.FailAfter = 100000;
    full.FailErrno = ENOSPC;
    std::string lines;
    for (int i = 0; i < 40000; ++i) lines += "1/3\n";
    full.Add(lines);
    full.Add(lines);
    EXPECT_EQ(full.Run(mode), Cli::Session::End::WriteFailed);
    EXPECT_EQ(full.ReadsAfterFailure, 0);
    EXPECT_EQ(full.Out.size(), 100000u);
    EXPECT_EQ(Cli::Output::FailureErrno(), ENOSPC);
    int writes = full.StandardWrites;
    Cli::Session::AnswerLine("1+1");
    Cli::Session::Finish();
    EXPECT_EQ(full.StandardWrites, writes) << "a write after the failure";
  }
}

TEST(Session, ReadErrorEndsTheSessionAfterTheAnswersSoFar) {
  FreshStore();
  FakeIo io;
  io.Add("1+1\n2*");
  io.AddSpecial(Cli::Session::ReadError);
  io.Add("3\n");
  EXPECT_EQ(io.Run(Mode::Plain), Cli::Session::End::ReadFailed);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(io.Out, "2\n");
}

// An allocation failure of the store is error 33 on that line; the lines before and after are
// answered, the variables stay readable, and the session goes on in both modes.
TEST(Session, AllocationFailureIsErrorThirtyThreeOnThatLine) {
  const std::string input = "a=1\nb=2\nc=3\na+b\nb\nc=\nd=4\nd\n";
  for (Mode mode : {Mode::Plain, Mode::Json}) {
    SCOPED_TRACE(mode == Mode::Json ? "json" : "plain");
    FreshStore();
    FakeIo io;
    io.Add(input);
    StoreMemory.ScheduleFailure(3);  // the store's third block: the entry of C
    EXPECT_EQ(io.Run(mode), Cli::Session::End::InputEnded);
    StoreMemory.ScheduleFailure(0);
    EXPECT_TRUE(Cli::Session::AnyLineFailed());
    if (mode == Mode::Plain) {
      EXPECT_EQ(io.Out, "Nova promenna A= 1\nNova promenna B= 2\n3\n2\nNova promenna D= 4\n4\n");
      EXPECT_EQ(io.Err, "c=3\n^\nChyba 33: Nedostatek pameti\nc=\n^\nChyba 32: Promenna neexistuje: C\n");
      continue;
    }
    bool ok = false;
    std::vector<Json::Value> objects = Json::ParseLines(io.Out, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(objects.size(), 8u);
    const Json::Value* error = objects[2].Find("error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(objects[2].Text("input"), "c=3");
    EXPECT_EQ(error->Integer("code"), 33);
    EXPECT_EQ(error->Integer("pos"), 1);
    EXPECT_EQ(objects[2].Text("message"), "Nedostatek pameti");
    EXPECT_EQ(objects[3].Text("value"), "3");
    EXPECT_EQ(objects[5].Find("error")->Integer("code"), 32);
    EXPECT_EQ(objects[6].Text("name"), "D");
    EXPECT_EQ(objects[7].Text("value"), "4");
    EXPECT_EQ(io.Err, "");
  }

  // with every allocation failing, every new variable is refused and the rest goes on
  FreshStore();
  FakeIo io;
  std::string lines = "1+1\n";
  for (int i = 0; i < 100; ++i) lines += "v" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  io.Add(lines + "ans*3\n");
  StoreMemory.ScheduleFailure(1, 1000);
  io.Run(Mode::Plain);
  StoreMemory.ScheduleFailure(0);
  EXPECT_EQ(io.Out, "2\n6\n");
  size_t refused = 0;
  for (size_t at = 0; (at = io.Err.find("Chyba 33: Nedostatek pameti\n", at)) != std::string::npos; ++at)
    ++refused;
  EXPECT_EQ(refused, 100u);
  EXPECT_EQ(DefaultStore().VariableCount(), 0);
}

}  // namespace
}  // namespace kalk
