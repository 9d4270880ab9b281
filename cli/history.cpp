#include "history.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "fixed_text.h"
#include "messages.h"
#include "session.h"

namespace Cli::History {

namespace {

using StateFile::Descriptor;

constinit Place Current = {};
constinit bool InUse = false;

constinit StateFile::LineBuffers Buffers = {};

// What is read of the file's end: MaxLines lines of the longest a session keeps, with their
// LFs. Only a file with longer lines among its last MaxLines has lines before that; those
// are dropped with the rest, so a huge file (or one that keeps growing) costs no more.
constexpr off_t TailBytes = off_t{MaxLines} * (Session::LineBytes + 1);

// Sessions that cut the history one after another while a step waits for its lock: the step
// opens the file anew after each, and gives up after this many.
constexpr int OpenAttempts = 16;

// A failure: said once, and the file is left alone from now on.
void Fail(std::string_view message, int error) {
  if (!InUse) return;
  InUse = false;
  StateFile::PutFailure(message, Current.Path, error);
}

// The history for one step, opened and locked: the folder that holds its name, the file, and
// the folder of the file itself with its name there (the same folder and name unless the name
// is a link), where the lock file and the cut's new file are.
struct OpenedHistory {
  Descriptor Folder;
  Descriptor File;
  Descriptor LinkedFolder;  // the file's folder when the name is a link
  Descriptor Lock;
  struct stat Info {};  // the file's, as it was when the lock was taken
  char LinkedPath[PATH_MAX] = {};
  const char* FileName = nullptr;

  int FileFolder() const { return LinkedFolder.Valid() ? LinkedFolder.Get() : Folder.Get(); }
};

// Finds the folder and the name of the file opened through name. When name is a link, that
// folder must be the user's own too: the lock and the cut's new file are made there.
bool FindFile(const char* name, OpenedHistory& history) {
  struct stat named {};
  if (fstatat(history.Folder.Get(), name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      StateFile::SameFile(named, history.Info)) {
    history.LinkedFolder = -1;
    history.FileName = name;
    return true;
  }
  if (realpath(Current.Path, history.LinkedPath) == nullptr) return false;
  StateFile::PathParts parts;
  StateFile::SplitPath(history.LinkedPath, parts);
  history.FileName = parts.Name;
  return StateFile::OpenOwnFolder(parts.Folder, false, history.LinkedFolder);
}

// Opens the history with flags (O_CREAT makes a missing file, and kalk's own missing
// folders) and locks it; false with errno set when that fails, ENOENT when there is none. The
// file is checked as it was opened, on its descriptor, so that nothing put in its place
// between a look and the opening is used.
bool OpenLocked(int flags, int lockKind, OpenedHistory& history) {
  StateFile::PathParts parts;
  StateFile::SplitPath(Current.Path, parts);
  if (!StateFile::OpenOwnFolder(parts.Folder, (flags & O_CREAT) != 0 && Current.OwnFolder, history.Folder))
    return false;
  for (int attempt = 0; attempt < OpenAttempts; ++attempt) {
    // O_NONBLOCK: a FIFO named as the history must not stop the session in open(2)
    history.File = openat(history.Folder.Get(), parts.Name, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (!history.File.Valid() || !StateFile::IsOwn(history.File.Get(), S_IFREG, history.Info)) return false;
    if (!FindFile(parts.Name, history) ||
        !StateFile::TakeLock(history.FileFolder(), history.FileName, lockKind, history.Lock))
      return false;
    // a cut in another session may have put a new file in the name's place before the lock
    // was had; the old one is no longer the history
    struct stat named {};
    if (fstat(history.File.Get(), &history.Info) != 0) return false;
    if (fstatat(history.FileFolder(), history.FileName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        StateFile::SameFile(named, history.Info))
      return true;
    history.Lock = -1;
  }
  errno = EAGAIN;
  return false;
}

// Where the last MaxLines lines of the file's first size bytes start, looked for in its last
// TailBytes bytes; size when there is no line there.
bool FindTail(int fd, off_t size, off_t& tail) {
  off_t starts[MaxLines];  // the start of line k at k % MaxLines
  // a part that begins inside the file is read from the byte before it, so that the line
  // there, cut or whole, ends at the first LF and is dropped
  bool dropFirst = size > TailBytes;
  const off_t from = dropFirst ? size - TailBytes - 1 : 0;
  long lines = 0;
  const bool read =
      StateFile::ForEachLine(fd, from, size, Buffers, [&](off_t offset, const char*, size_t, bool) {
        if (dropFirst) {
          dropFirst = false;
          return;
        }
        starts[lines % MaxLines] = offset;
        ++lines;
      });
  tail = lines == 0 ? size : starts[lines > MaxLines ? (lines - MaxLines) % MaxLines : 0];
  return read;
}

// Copies fd's bytes from offset from to offset end to the file out.
bool CopyPart(int fd, off_t from, off_t end, int out) {
  while (from < end) {
    const off_t left = end - from;
    const size_t size = left < off_t{sizeof Buffers.Chunk} ? static_cast<size_t>(left) : sizeof Buffers.Chunk;
    const ssize_t count = StateFile::ReadAt(fd, Buffers.Chunk, size, from);
    if (count < 0) return false;
    if (count == 0) return true;
    if (!Console::WriteAll(out, Buffers.Chunk, static_cast<size_t>(count))) return false;
    from += count;
  }
  return true;
}

}  // namespace

Place Locate(const char* kalkHistory, const char* stateHome, const char* home) {
  return StateFile::Locate(kalkHistory, stateHome, home, "history");
}

void Open(const Place& place) {
  Current = place;
  InUse = Current.Path[0] != '\0';
  if (Current.TooLong) Fail(Say(Message::HistoryReadFailed), ENAMETOOLONG);
}

bool Active() { return InUse; }

void Load(LineVisitor add, void* context) {
  if (!InUse) return;
  OpenedHistory history;
  if (!OpenLocked(O_RDONLY, LOCK_SH, history)) {
    if (errno != ENOENT) Fail(Say(Message::HistoryReadFailed), errno);
    return;
  }
  // the file as it was when the lock was taken: what another session appends later is its own
  const off_t size = history.Info.st_size;
  off_t tail = 0;
  const bool read = FindTail(history.File.Get(), size, tail) &&
                    StateFile::ForEachLine(history.File.Get(), tail, size, Buffers,
                                           [&](off_t, const char* line, size_t length, bool whole) {
                                             if (whole && length > 0) add(line, context);
                                           });
  if (!read) Fail(Say(Message::HistoryReadFailed), errno);
}

void Append(std::string_view line) {
  if (!InUse || line.empty() || line.size() > Session::LineBytes) return;
  OpenedHistory history;
  if (!OpenLocked(O_RDWR | O_APPEND | O_CREAT, LOCK_EX, history))
    return Fail(Say(Message::HistoryWriteFailed), errno);
  FixedText<Session::LineBytes + 2> record;
  // a line that an earlier failure cut short must not take this one in
  char last = '\n';
  if (history.Info.st_size > 0 && pread(history.File.Get(), &last, 1, history.Info.st_size - 1) == 1 &&
      last != '\n')
    record += '\n';
  record += line;
  record += '\n';
  const bool written = Console::WriteAll(history.File.Get(), record.View().data(), record.Size());
  const int error = errno;
  if (!history.File.Close() || !written) Fail(Say(Message::HistoryWriteFailed), written ? errno : error);
}

void Trim() {
  if (!InUse) return;
  OpenedHistory history;
  if (!OpenLocked(O_RDONLY, LOCK_EX, history)) {
    if (errno != ENOENT) Fail(Say(Message::HistoryWriteFailed), errno);
    return;
  }
  const off_t size = history.Info.st_size;
  off_t tail = 0;
  if (!FindTail(history.File.Get(), size, tail)) return Fail(Say(Message::HistoryWriteFailed), errno);
  if (tail == 0) return;  // nothing to cut
  // the new file goes beside the file itself, so that a link to the history stays a link
  const int folder = history.FileFolder();
  char temporary[PATH_MAX];
  Descriptor out;
  out = StateFile::MakeTemporary(folder, history.FileName, temporary);
  if (!out.Valid()) return Fail(Say(Message::HistoryWriteFailed), errno);
  if (!CopyPart(history.File.Get(), tail, size, out.Get()) ||
      !StateFile::KeepAccess(out.Get(), history.Info)) {
    const int error = errno;
    unlinkat(folder, temporary, 0);
    return Fail(Say(Message::HistoryWriteFailed), error);
  }
  if (!StateFile::Replace(folder, temporary, history.FileName, out))
    Fail(Say(Message::HistoryWriteFailed), errno);
}

}  // namespace Cli::History
