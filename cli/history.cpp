#include "history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "fixed_text.h"
#include "messages.h"
#include "output.h"
#include "session.h"

namespace Cli::History {

namespace {

constinit Place Current = {};
constinit bool InUse = false;

// The file is read in pieces of this size; a line keeps what a line of the session keeps.
constexpr size_t ChunkBytes = 1 << 16;
constinit char Chunk[ChunkBytes] = {};
constinit char Line[Session::LineBytes + 1] = {};

// A failure: said once, and the file is left alone from now on.
void Fail(std::string_view message, int error) {
  if (!InUse) return;
  InUse = false;
  FixedText<PATH_MAX + 256> text;
  text += message;
  text += Current.Path;
  text += ": ";
  text += std::strerror(error);
  text += '\n';
  Output::PutError(text.View());
}

// O_NONBLOCK: a FIFO named as the history must not stop the session in open(2).
int OpenFile(const char* path, int flags) { return open(path, flags | O_CLOEXEC | O_NONBLOCK, 0600); }

// Calls visit(offset, line, length, whole) for each line of fd from offset from on: the
// offset where it starts, its first Session::LineBytes bytes with a zero byte after them,
// and whether that is all of it. A last line without its LF counts. False on a read error.
template <class Visit>
bool ForEachLine(int fd, off_t from, Visit&& visit) {
  if (lseek(fd, from, SEEK_SET) < 0) return false;
  off_t offset = from;
  off_t lineStart = from;
  size_t kept = 0;
  bool whole = true;
  bool open = false;
  auto end = [&] {
    Line[kept] = '\0';
    visit(lineStart, static_cast<const char*>(Line), kept, whole);
    kept = 0;
    whole = true;
    open = false;
  };
  for (;;) {
    ssize_t count = read(fd, Chunk, ChunkBytes);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    if (count == 0) break;
    for (ssize_t i = 0; i < count; ++i, ++offset) {
      if (!open) {
        lineStart = offset;
        open = true;
      }
      if (Chunk[i] == '\n') {
        end();
      } else if (kept < Session::LineBytes) {
        Line[kept++] = Chunk[i];
      } else {
        whole = false;
      }
    }
  }
  if (open) end();
  return true;
}

// Where the file's last MaxLines lines start, and how many lines it has.
struct Tail {
  off_t Start = 0;
  long Lines = 0;
};

bool FindTail(int fd, Tail& tail) {
  off_t starts[MaxLines];  // the start of line k at k % MaxLines
  const bool read = ForEachLine(fd, 0, [&](off_t offset, const char*, size_t, bool) {
    starts[tail.Lines % MaxLines] = offset;
    ++tail.Lines;
  });
  if (read && tail.Lines > MaxLines) tail.Start = starts[(tail.Lines - MaxLines) % MaxLines];
  return read;
}

// Makes the folders of kalk's own place that are missing, with mode 0700.
bool MakeFolders() {
  char path[PATH_MAX];
  std::memcpy(path, Current.Path, sizeof path);
  char* last = std::strrchr(path, '/');
  if (last == nullptr || last == path) return true;
  *last = '\0';
  for (char* slash = std::strchr(path + 1, '/');; slash = std::strchr(slash + 1, '/')) {
    if (slash != nullptr) *slash = '\0';
    if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
    if (slash == nullptr) return true;
    *slash = '/';
  }
}

bool CopyFrom(int from, int to) {
  for (;;) {
    ssize_t count = read(from, Chunk, ChunkBytes);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    if (count == 0) return true;
    if (!Console::WriteAll(to, Chunk, static_cast<size_t>(count))) return false;
  }
}

// Puts what fits of text at the end of place's path; false when it did not all fit, and then
// the path ends with "..." for the report.
bool AppendPath(std::string_view text, Place& place, size_t& length) {
  constexpr size_t Room = sizeof place.Path - 1;
  const size_t fits = text.size() < Room - length ? text.size() : Room - length;
  std::memcpy(place.Path + length, text.data(), fits);
  length += fits;
  place.Path[length] = '\0';
  if (fits == text.size()) return true;
  std::memcpy(place.Path + Room - 3, "...", 3);
  return false;
}

}  // namespace

Place Locate(const char* kalkHistory, const char* stateHome, const char* home) {
  Place place;
  const char* start;
  const char* rest = "";
  if (kalkHistory != nullptr) {
    start = kalkHistory;
  } else if (stateHome != nullptr && stateHome[0] == '/') {
    // a relative XDG_STATE_HOME is to be ignored, as the XDG rules say
    start = stateHome;
    rest = "/kalk/history";
    place.OwnFolder = true;
  } else if (home != nullptr && home[0] == '/') {
    // and a relative HOME too: it would put the history wherever kalk was started
    start = home;
    rest = "/.local/state/kalk/history";
    place.OwnFolder = true;
  } else {
    return place;
  }
  if (start[0] == '\0') return Place();
  size_t length = 0;
  place.TooLong = !AppendPath(start, place, length) || !AppendPath(rest, place, length);
  return place;
}

void Open(const Place& place) {
  Current = place;
  InUse = Current.Path[0] != '\0';
  if (Current.TooLong) Fail(HistoryReadFailedMessage, ENAMETOOLONG);
}

bool Active() { return InUse; }

void Load(LineVisitor add, void* context) {
  if (!InUse) return;
  const int fd = OpenFile(Current.Path, O_RDONLY);
  if (fd < 0) {
    if (errno != ENOENT) Fail(HistoryReadFailedMessage, errno);
    return;
  }
  Tail tail;
  const bool read = FindTail(fd, tail) &&
                    ForEachLine(fd, tail.Start, [&](off_t, const char* line, size_t length, bool whole) {
                      if (whole && length > 0) add(line, context);
                    });
  const int error = errno;
  close(fd);
  if (!read) Fail(HistoryReadFailedMessage, error);
}

void Append(std::string_view line) {
  if (!InUse || line.empty() || line.size() > Session::LineBytes) return;
  int fd = OpenFile(Current.Path, O_RDWR | O_APPEND | O_CREAT);
  if (fd < 0 && errno == ENOENT && Current.OwnFolder && MakeFolders())
    fd = OpenFile(Current.Path, O_RDWR | O_APPEND | O_CREAT);
  if (fd < 0) return Fail(HistoryWriteFailedMessage, errno);
  FixedText<Session::LineBytes + 2> record;
  // a line that an earlier failure cut short must not take this one in
  struct stat info {};
  char last = '\n';
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n')
    record += '\n';
  record += line;
  record += '\n';
  const bool written = Console::WriteAll(fd, record.View().data(), record.Size());
  const int error = errno;
  if (close(fd) != 0 || !written) Fail(HistoryWriteFailedMessage, written ? errno : error);
}

void Trim() {
  if (!InUse) return;
  const int fd = OpenFile(Current.Path, O_RDONLY);
  if (fd < 0) {
    if (errno != ENOENT) Fail(HistoryWriteFailedMessage, errno);
    return;
  }
  // only a file of its own is cut; a device (such as /dev/null) is left as it is
  struct stat info {};
  Tail tail;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !FindTail(fd, tail) || tail.Lines <= MaxLines) {
    close(fd);
    return;
  }
  // the new file replaces the one a link may point to, not the link
  char target[PATH_MAX];
  char temporary[PATH_MAX + 8];
  bool done = realpath(Current.Path, target) != nullptr;
  int out = -1;
  if (done) {
    std::memcpy(temporary, target, std::strlen(target));
    std::memcpy(temporary + std::strlen(target), ".XXXXXX", 8);
    out = mkostemp(temporary, O_CLOEXEC);
    done = out >= 0;
  }
  done = done && lseek(fd, tail.Start, SEEK_SET) >= 0 && CopyFrom(fd, out) && fsync(out) == 0;
  int error = errno;
  close(fd);
  if (out >= 0) {
    if (close(out) != 0 && done) {
      done = false;
      error = errno;
    }
    if (done && rename(temporary, target) != 0) {
      done = false;
      error = errno;
    }
    if (!done) unlink(temporary);
  }
  if (!done) return Fail(HistoryWriteFailedMessage, error);
  // the new name is made lasting too
  if (char* slash = std::strrchr(target, '/'); slash != nullptr) {
    *slash = '\0';
    const int folder = open(slash == target ? "/" : target, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      fsync(folder);
      close(folder);
    }
  }
}

}  // namespace Cli::History
