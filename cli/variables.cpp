#include "variables.h"

#include <fcntl.h>
#include <kalk/kalk.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include "console.h"
#include "fixed_text.h"
#include "line.h"
#include "messages.h"
#include "output.h"

namespace Cli::Variables {

namespace {

using StateFile::Descriptor;

// The bits are those of the x87 80-bit real, the engine's long double.
static_assert(std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10);

constinit StateFile::Place Current = {};
constinit bool InUse = false;
constinit bool SaveFailing = false;  // the last save failed, and that was said

// The names changed since the last save. Changes of more names between two saves (only while
// saves fail) are kept as "all of the session's variables" besides these: then a variable that
// this session deleted after the first MaxPending names may stay in the file, but none that it
// set, and none that another session keeps, is lost.
constexpr int MaxPending = 256;
struct PendingName {
  char Chars[kalk::MaxVariableNameLength];
  size_t Length;
  bool Written;  // in the file being written
  std::string_view View() const { return {Chars, Length}; }
};
constinit PendingName Pending[MaxPending] = {};
constinit int PendingCount = 0;
constinit bool AllPending = false;

constinit StateFile::LineBuffers Buffers = {};
constinit char CopyBuffer[1 << 16] = {};
constinit char OutBuffer[1 << 16] = {};

// Unreadable lines are reported one by one up to this many; the rest are counted.
constexpr long ReportedLines = 10;

constexpr std::string_view FileName = "variables";
// The file's first line when kalk makes it.
constexpr std::string_view Header =
    "# kalk: promenne interaktivnich sezeni, NAZEV = bity hodnoty (jako \"bits\" v kalk --json)  # hodnota\n";

// --- the lines of the file ---

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The hex digits of text as a number; false when one is none.
bool ReadHex(std::string_view text, uint64_t& value) {
  value = 0;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return true;
}

// The value of "SEEE:MMMMMMMMMMMMMMMM", as kalk::Bits writes it; false for any other text, and
// for the patterns that the x87 unit does not take as numbers (a biased exponent other than 0
// with the significand's integer bit clear), which no computation gives.
bool ReadBits(std::string_view text, long double& value) {
  uint64_t signExponent = 0;
  uint64_t significand = 0;
  if (text.size() != 21 || text[4] != ':' || !ReadHex(text.substr(0, 4), signExponent) ||
      !ReadHex(text.substr(5), significand))
    return false;
  if ((signExponent & 0x7FFF) != 0 && (significand >> 63) == 0) return false;
  unsigned char bytes[sizeof(long double)] = {};
  const uint16_t high = static_cast<uint16_t>(signExponent);
  std::memcpy(bytes, &significand, sizeof significand);
  std::memcpy(bytes + sizeof significand, &high, sizeof high);
  std::memcpy(&value, bytes, sizeof value);
  return true;
}

enum class LineRead { Blank, Variable, Unreadable };

// One line of the file without its LF (and a CR before it): blank or a comment, a variable
// with its name and value, or neither.
LineRead ReadLine(std::string_view line, std::string_view& name, long double& value) {
  const std::string_view code = kalk::LineWithoutComment(line);
  if (IsBlankLine(code)) return LineRead::Blank;
  const size_t equals = code.find('=');
  if (equals == std::string_view::npos) return LineRead::Unreadable;
  name = TrimBlanks(code.substr(0, equals));
  if (!kalk::CheckVariableName(name).Ok() || !ReadBits(TrimBlanks(code.substr(equals + 1)), value))
    return LineRead::Unreadable;
  return LineRead::Variable;
}

// The line of a variable: its name, its bits, and its display form in a comment.
FixedText<kalk::MaxVariableNameLength + 64> FileLine(std::string_view name, long double value) {
  FixedText<kalk::MaxVariableNameLength + 64> line;
  line += name;
  line += " = ";
  line += kalk::Bits(value).View();
  line += "  # ";
  // the display form starts with the blank of a sign that is not there
  line += TrimBlanks(kalk::Display(value).View());
  line += '\n';
  return line;
}

// --- reports ---

// A failure of the file: said, with the file's path and the reason.
void ReportFailure(Message message, int error) { StateFile::PutFailure(Say(message), Current.Path, error); }

// The file cannot be used: said once, and it is left alone for the rest of the session.
void Refuse(Message message, int error) {
  if (!InUse) return;
  InUse = false;
  ReportFailure(message, error);
}

// message, the file's path and after it ":LINE" when line is not 0 (the path comes from the
// environment: its control bytes are shown as "?").
void Report(Message message, long line = 0) {
  FixedText<32> end;
  if (line != 0) {
    end += ':';
    end.AppendNumber(static_cast<uint32_t>(line));
  }
  end += '\n';
  Output::PutError(Say(message));
  PutVisible(Current.Path, Output::PutError);
  Output::PutError(end.View());
}

// --- saving ---

// The new file's bytes, written out a buffer at a time.
class Writer {
 public:
  explicit Writer(int fd) : Fd(fd) {}
  void Put(std::string_view text) {
    while (!text.empty() && Good) {
      const size_t room = sizeof OutBuffer - Used;
      const size_t part = text.size() < room ? text.size() : room;
      std::memcpy(OutBuffer + Used, text.data(), part);
      Used += part;
      text.remove_prefix(part);
      if (Used == sizeof OutBuffer) Flush();
    }
  }
  // Writes out what the buffer holds; false, with errno set, once a write has failed.
  bool Flush() {
    if (Good && Used > 0 && !Console::WriteAll(Fd, OutBuffer, Used)) {
      Good = false;
      Error = errno;
    }
    Used = 0;
    if (!Good) errno = Error;
    return Good;
  }
  bool Ok() const { return Good; }

 private:
  int Fd;
  size_t Used = 0;
  bool Good = true;
  int Error = 0;
};

// Copies fd's bytes from offset from to offset end.
bool CopyPart(int fd, off_t from, off_t end, Writer& out) {
  while (from < end && out.Ok()) {
    const off_t left = end - from;
    const size_t size = left < off_t{sizeof CopyBuffer} ? static_cast<size_t>(left) : sizeof CopyBuffer;
    const ssize_t count = StateFile::ReadAt(fd, CopyBuffer, size, from);
    if (count <= 0) return count == 0;
    out.Put(std::string_view(CopyBuffer, static_cast<size_t>(count)));
    from += count;
  }
  return out.Ok();
}

// Whether two names are one variable's: letter case does not matter, as in the store.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    const char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
    if (x != y) return false;
  }
  return true;
}

PendingName* FindPending(std::string_view name) {
  for (int i = 0; i < PendingCount; ++i)
    if (SameName(Pending[i].View(), name)) return &Pending[i];
  return nullptr;
}

// Writes the variable's line when the session has it; deleted, it has none.
void PutVariable(std::string_view name, Writer& out) {
  const kalk::Result now = kalk::GetVariable(name);
  if (now.Ok()) out.Put(FileLine(name, now.Value).View());
}

// The new file: the old one's lines (size bytes of old, -1 for none) as they were, but for the
// lines of the changed variables, the first of which gives its place to the variable's line
// now; then the changed variables that were not in it. False with errno set on a failure.
bool WriteMerged(int old, off_t size, Writer& out) {
  if (size <= 0) out.Put(Header);
  for (int i = 0; i < PendingCount; ++i) Pending[i].Written = false;
  off_t keptFrom = 0;  // the old bytes from here on are still to be copied
  bool copied = true;
  auto visit = [&](off_t offset, const char* text, size_t length, bool whole) {
    if (!whole) return;  // no variable's line: kept as it is
    std::string_view line(text, length);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view name;
    long double value;
    if (ReadLine(line, name, value) != LineRead::Variable) return;
    PendingName* pending = FindPending(name);
    if (pending == nullptr && !(AllPending && kalk::GetVariable(name).Ok())) return;
    // the line goes: the lines before it are copied, and its LF goes with it
    copied = copied && CopyPart(old, keptFrom, offset, out);
    keptFrom = offset + static_cast<off_t>(length) + 1;
    if (keptFrom > size) keptFrom = size;
    if (pending != nullptr && !pending->Written) {
      PutVariable(pending->View(), out);
      pending->Written = true;
    }
  };
  const bool read = size <= 0 || StateFile::ForEachLine(old, 0, size, Buffers, visit);
  if (!read || !copied || !CopyPart(old, keptFrom, size, out)) return false;
  // a last line without its LF ends here, before a line goes after it
  char last = '\n';
  if (keptFrom < size && StateFile::ReadAt(old, &last, 1, size - 1) == 1 && last != '\n') out.Put("\n");
  for (int i = 0; i < PendingCount; ++i)
    if (!Pending[i].Written) PutVariable(Pending[i].View(), out);
  if (AllPending) {
    // the session's other variables, in place of the changes it could not keep by name
    kalk::ForEachVariable([&out](const kalk::NamedValue& entry) {
      if (FindPending(entry.Name.View()) == nullptr) out.Put(FileLine(entry.Name.View(), entry.Value).View());
      return true;
    });
  }
  return out.Flush();
}

enum class Saving { Saved, Refused, Failed };

// What is not the user's own is refused; anything else that fails may work another time.
Saving Stopped(int& error) {
  error = errno == ELOOP ? EPERM : errno;  // a link in the file's place
  return error == EPERM || error == EISDIR ? Saving::Refused : Saving::Failed;
}

// The file written anew, with the changes since the last save.
Saving WriteFile(int& error) {
  StateFile::PathParts parts;
  StateFile::SplitPath(Current.Path, parts);
  Descriptor folder;
  Descriptor lock;
  if (!StateFile::OpenOwnFolder(parts.Folder, Current.OwnFolder, folder) ||
      !StateFile::TakeLock(folder.Get(), parts.Name, LOCK_EX, lock))
    return Stopped(error);
  // the file as it is now: every save takes the lock before it replaces the file
  Descriptor old;
  old = openat(folder.Get(), parts.Name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat oldInfo {};
  if (!old.Valid() && errno != ENOENT) return Stopped(error);
  if (old.Valid() && !StateFile::IsOwn(old.Get(), S_IFREG, oldInfo)) return Stopped(error);
  char temporary[PATH_MAX];
  Descriptor out;
  out = StateFile::MakeTemporary(folder.Get(), parts.Name, temporary);
  if (!out.Valid()) return Stopped(error);
  Writer writer(out.Get());
  if (!WriteMerged(old.Get(), old.Valid() ? oldInfo.st_size : -1, writer) ||
      (old.Valid() && !StateFile::KeepAccess(out.Get(), oldInfo))) {
    error = errno;
    unlinkat(folder.Get(), temporary, 0);
    return Saving::Failed;
  }
  if (!StateFile::Replace(folder.Get(), temporary, parts.Name, out)) return Stopped(error);
  return Saving::Saved;
}

// Saves the changes; at the end of the session, a failure is said whether or not it was.
void Save(bool last) {
  int error = 0;
  switch (WriteFile(error)) {
    case Saving::Saved:
      PendingCount = 0;
      AllPending = false;
      if (SaveFailing) Report(Message::VariablesSavedAgain);
      SaveFailing = false;
      return;
    case Saving::Refused:
      return Refuse(Message::VariablesWriteRefused, error);
    case Saving::Failed:
      if (last) {
        ReportFailure(Message::VariablesLastChangesLost, error);
      } else if (!SaveFailing) {
        ReportFailure(Message::VariablesSaveFailed, error);
      }
      SaveFailing = true;
      return;
  }
}

}  // namespace

StateFile::Place Locate(const char* kalkVariables, const char* stateHome, const char* home) {
  return StateFile::Locate(kalkVariables, stateHome, home, FileName);
}

void Open(const StateFile::Place& place) {
  Current = place;
  InUse = Current.Path[0] != '\0';
  SaveFailing = false;
  PendingCount = 0;
  AllPending = false;
  if (Current.TooLong) Refuse(Message::VariablesReadFailed, ENAMETOOLONG);
}

bool Active() { return InUse; }

void Load() {
  if (!InUse) return;
  StateFile::PathParts parts;
  StateFile::SplitPath(Current.Path, parts);
  Descriptor folder;
  Descriptor lock;
  Descriptor file;
  if (!StateFile::OpenOwnFolder(parts.Folder, false, folder)) {
    if (errno != ENOENT) Refuse(Message::VariablesReadFailed, errno);
    return;
  }
  if (!StateFile::TakeLock(folder.Get(), parts.Name, LOCK_SH, lock))
    return Refuse(Message::VariablesReadFailed, errno);
  file = openat(folder.Get(), parts.Name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat info {};
  if (!file.Valid() && errno == ENOENT) return;
  if (!file.Valid() || !StateFile::IsOwn(file.Get(), S_IFREG, info))
    return Refuse(Message::VariablesReadFailed, errno == ELOOP ? EPERM : errno);
  long number = 0;
  long unreadable = 0;
  const bool read = StateFile::ForEachLine(
      file.Get(), 0, info.st_size, Buffers, [&](off_t, const char* text, size_t length, bool whole) {
        ++number;
        std::string_view line(text, length);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view name;
        long double value = 0;
        const LineRead kind = whole ? ReadLine(line, name, value) : LineRead::Unreadable;
        if (kind == LineRead::Blank) return;
        if (kind == LineRead::Variable && kalk::SetVariable(name, value).Ok()) return;
        // a line that is read but not restored (no memory for it) stays in the file as well
        if (++unreadable <= ReportedLines)
          Report(kind == LineRead::Variable ? Message::VariableNotRestored : Message::VariablesLineUnreadable,
                 number);
      });
  if (!read) return Refuse(Message::VariablesReadFailed, errno);
  if (unreadable > ReportedLines) {
    FixedText<32> count;
    count.AppendNumber(static_cast<uint32_t>(unreadable));
    count += '\n';
    Output::PutError(Say(Message::VariablesMoreUnreadable));
    Output::PutError(count.View());
  }
  // a name given twice is one variable
  const int restored = kalk::ForEachVariable([](const kalk::NamedValue&) { return true; });
  if (restored > 0) {
    FixedText<256> notice;
    notice += Say(Message::VariablesRestored);
    notice.AppendNumber(static_cast<uint32_t>(restored));
    notice += Say(Message::VariablesRestoredTail);
    Output::PutError(notice.View());
  }
}

void Changed(std::string_view name) {
  if (!InUse) return;
  if (!AllPending && FindPending(name) == nullptr) {
    if (PendingCount == MaxPending || name.size() > kalk::MaxVariableNameLength) {
      AllPending = true;
    } else {
      PendingName& added = Pending[PendingCount++];
      std::memcpy(added.Chars, name.data(), name.size());
      added.Length = name.size();
    }
  }
  Save(false);
}

void Finish() {
  if (InUse && (PendingCount > 0 || AllPending)) Save(true);
}

}  // namespace Cli::Variables
