#include "history.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console.h"
#include "fixed_text.h"
#include "messages.h"
#include "output.h"
#include "report.h"
#include "session.h"

namespace Cli::History {

namespace {

constinit Place Current = {};
constinit bool InUse = false;

// The file is read in pieces of this size; a line keeps what a line of the session keeps.
constexpr size_t ChunkBytes = 1 << 16;
constinit char Chunk[ChunkBytes] = {};
constinit char Line[Session::LineBytes + 1] = {};

// What is read of the file's end: MaxLines lines of the longest a session keeps, with their
// LFs. Only a file with longer lines among its last MaxLines has lines before that; those
// are dropped with the rest, so a huge file (or one that keeps growing) costs no more.
constexpr off_t TailBytes = off_t{MaxLines} * (Session::LineBytes + 1);

// The lock file's name is the history's with this after it.
constexpr char LockSuffix[] = ".lock";

// Sessions that cut the history one after another while a step waits for its lock: the step
// opens the file anew after each, and gives up after this many.
constexpr int OpenAttempts = 16;

// A failure: said once, and the file is left alone from now on.
void Fail(std::string_view message, int error) {
  if (!InUse) return;
  InUse = false;
  // the path comes from the environment: its control bytes are shown as "?", as everything
  // kalk repeats is
  Output::PutError(message);
  PutVisible(std::string_view(Current.Path), Output::PutError);
  FixedText<256> reason;
  reason += ": ";
  reason += std::strerror(error);
  reason += '\n';
  Output::PutError(reason.View());
}

// A descriptor that is closed when it goes out of use; errno survives that close.
class Descriptor {
 public:
  Descriptor() = default;
  ~Descriptor() { Reset(-1); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(int fd) {
    Reset(fd);
    return *this;
  }
  int Get() const { return Fd; }
  bool Valid() const { return Fd >= 0; }
  // Closes it now: false with errno set when the close fails, which is where a write that did
  // not reach the file may show.
  bool Close() {
    const int fd = Fd;
    Fd = -1;
    return fd < 0 || close(fd) == 0;
  }

 private:
  void Reset(int fd) {
    if (Fd >= 0) {
      const int error = errno;
      close(Fd);
      errno = error;
    }
    Fd = fd;
  }
  int Fd = -1;
};

// A path in its folder and its last part: "a/b" is "a" and "b", "b" is "." and "b", "/b" is
// "/" and "b"; a path that ends in "/" is the folder itself, "a/" is "a" and ".".
struct PathParts {
  char Folder[PATH_MAX];
  const char* Name;
};

void SplitPath(const char* path, PathParts& parts) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    std::memcpy(parts.Folder, ".", 2);
    parts.Name = path;
    return;
  }
  const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
  std::memcpy(parts.Folder, path, length);
  parts.Folder[length] = '\0';
  parts.Name = slash[1] == '\0' ? "." : slash + 1;
}

// Whether what fd names is the user's own and of the kind wanted, with its status in info;
// errno says why not: EISDIR for a folder where a file was wanted, EPERM for anything else.
bool IsOwn(int fd, mode_t kind, struct stat& info) {
  if (fstat(fd, &info) != 0) return false;
  if ((info.st_mode & S_IFMT) != kind) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : EPERM;
    return false;
  }
  if (info.st_uid != geteuid()) {
    errno = EPERM;
    return false;
  }
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Makes the folders of path that are missing, with mode 0700.
bool MakeFolders(const char* folder) {
  char path[PATH_MAX];
  std::memcpy(path, folder, std::strlen(folder) + 1);
  for (char* slash = std::strchr(path + 1, '/');; slash = std::strchr(slash + 1, '/')) {
    if (slash != nullptr) *slash = '\0';
    if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
    if (slash == nullptr) return true;
    *slash = '/';
  }
}

// Opens a folder of the user's own (following links) as folder, made first when make says so;
// false with errno set otherwise.
bool OpenOwnFolder(const char* path, bool make, Descriptor& folder) {
  folder = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!folder.Valid() && errno == ENOENT && make && MakeFolders(path))
    folder = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat info {};
  return folder.Valid() && IsOwn(folder.Get(), S_IFDIR, info);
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
      SameFile(named, history.Info)) {
    history.LinkedFolder = -1;
    history.FileName = name;
    return true;
  }
  if (realpath(Current.Path, history.LinkedPath) == nullptr) return false;
  PathParts parts;
  SplitPath(history.LinkedPath, parts);
  history.FileName = parts.Name;
  return OpenOwnFolder(parts.Folder, false, history.LinkedFolder);
}

// Opens and locks the lock file beside the file; lockKind is LOCK_SH or LOCK_EX.
bool TakeLock(int lockKind, OpenedHistory& history) {
  char name[PATH_MAX];
  const size_t length = std::strlen(history.FileName);
  if (length + sizeof LockSuffix > sizeof name) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(name, history.FileName, length);
  std::memcpy(name + length, LockSuffix, sizeof LockSuffix);
  history.Lock = openat(history.FileFolder(), name,
                        O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
  struct stat info {};
  if (!history.Lock.Valid() || !IsOwn(history.Lock.Get(), S_IFREG, info)) return false;
  while (flock(history.Lock.Get(), lockKind) != 0)
    if (errno != EINTR) return false;
  return true;
}

// Opens the history with flags (O_CREAT makes a missing file, and kalk's own missing
// folders) and locks it; false with errno set when that fails, ENOENT when there is none. The
// file is checked as it was opened, on its descriptor, so that nothing put in its place
// between a look and the opening is used.
bool OpenLocked(int flags, int lockKind, OpenedHistory& history) {
  PathParts parts;
  SplitPath(Current.Path, parts);
  if (!OpenOwnFolder(parts.Folder, (flags & O_CREAT) != 0 && Current.OwnFolder, history.Folder)) return false;
  for (int attempt = 0; attempt < OpenAttempts; ++attempt) {
    // O_NONBLOCK: a FIFO named as the history must not stop the session in open(2)
    history.File = openat(history.Folder.Get(), parts.Name, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (!history.File.Valid() || !IsOwn(history.File.Get(), S_IFREG, history.Info)) return false;
    if (!FindFile(parts.Name, history) || !TakeLock(lockKind, history)) return false;
    // a cut in another session may have put a new file in the name's place before the lock
    // was had; the old one is no longer the history
    struct stat named {};
    if (fstat(history.File.Get(), &history.Info) != 0) return false;
    if (fstatat(history.FileFolder(), history.FileName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(named, history.Info))
      return true;
    history.Lock = -1;
  }
  errno = EAGAIN;
  return false;
}

// Reads fd's next piece from offset from, up to offset end, into Chunk: the bytes read, 0 at
// the file's end, -1 on an error.
ssize_t ReadPiece(int fd, off_t from, off_t end) {
  const off_t left = end - from;
  const size_t size = left < off_t{ChunkBytes} ? static_cast<size_t>(left) : ChunkBytes;
  for (;;) {
    const ssize_t count = pread(fd, Chunk, size, from);
    if (count >= 0 || errno != EINTR) return count;
  }
}

// Calls visit(offset, line, length, whole) for each line of fd between offsets from and end:
// the offset where it starts, its first Session::LineBytes bytes with a zero byte after them,
// and whether that is all of it. A last line without its LF counts. False on a read error.
template <class Visit>
bool ForEachLine(int fd, off_t from, off_t end, Visit&& visit) {
  off_t offset = from;
  off_t lineStart = from;
  size_t kept = 0;
  bool whole = true;
  bool open = false;
  auto endLine = [&] {
    Line[kept] = '\0';
    visit(lineStart, static_cast<const char*>(Line), kept, whole);
    kept = 0;
    whole = true;
    open = false;
  };
  while (offset < end) {
    const ssize_t count = ReadPiece(fd, offset, end);
    if (count < 0) return false;
    if (count == 0) break;  // the file is shorter now
    const char* piece = Chunk;
    size_t left = static_cast<size_t>(count);
    while (left > 0) {
      if (!open) {
        lineStart = offset;
        open = true;
      }
      // the line's bytes in this piece, up to its LF when that is here
      const char* lf = static_cast<const char*>(std::memchr(piece, '\n', left));
      const size_t part = lf != nullptr ? static_cast<size_t>(lf - piece) : left;
      const size_t room = Session::LineBytes - kept;
      std::memcpy(Line + kept, piece, part < room ? part : room);
      kept += part < room ? part : room;
      if (part > room) whole = false;
      const size_t used = lf != nullptr ? part + 1 : part;
      piece += used;
      left -= used;
      offset += static_cast<off_t>(used);
      if (lf != nullptr) endLine();
    }
  }
  if (open) endLine();
  return true;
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
  const bool read = ForEachLine(fd, from, size, [&](off_t offset, const char*, size_t, bool) {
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
    const ssize_t count = ReadPiece(fd, from, end);
    if (count < 0) return false;
    if (count == 0) return true;
    if (!Console::WriteAll(out, Chunk, static_cast<size_t>(count))) return false;
    from += count;
  }
  return true;
}

// Makes a new file of the user's own in folder, named name and six random characters, as
// mkostemp(3) does for a path; its name in temporary.
int MakeTemporary(int folder, const char* name, char (&temporary)[PATH_MAX]) {
  constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr size_t RandomPart = 7;  // a dot and six letters
  const size_t length = std::strlen(name);
  if (length + RandomPart >= sizeof temporary) {
    errno = ENAMETOOLONG;
    return -1;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t seed = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                  (static_cast<uint64_t>(getpid()) << 40);
  std::memcpy(temporary, name, length);
  temporary[length] = '.';
  temporary[length + RandomPart] = '\0';
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = 1; i < RandomPart; ++i) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      temporary[length + i] = Letters[(seed >> 33) % (sizeof Letters - 1)];
    }
    const int fd = openat(folder, temporary, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Gives the new file the old one's group and permissions, so that a cut changes neither who
// may read the history nor how; when the group cannot be kept, only the owner's permissions
// are.
bool KeepAccess(int fd, const struct stat& old) {
  mode_t mode = old.st_mode & 0777;
  struct stat made {};
  if (fstat(fd, &made) != 0) return false;
  if (made.st_gid != old.st_gid && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) mode &= 0700;
  return fchmod(fd, mode) == 0;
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
  const bool read =
      FindTail(history.File.Get(), size, tail) &&
      ForEachLine(history.File.Get(), tail, size, [&](off_t, const char* line, size_t length, bool whole) {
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
  out = MakeTemporary(folder, history.FileName, temporary);
  if (!out.Valid()) return Fail(Say(Message::HistoryWriteFailed), errno);
  bool done = CopyPart(history.File.Get(), tail, size, out.Get()) && KeepAccess(out.Get(), history.Info) &&
              fsync(out.Get()) == 0;
  int error = errno;
  if (!out.Close() && done) {
    done = false;
    error = errno;
  }
  if (done && renameat(folder, temporary, folder, history.FileName) != 0) {
    done = false;
    error = errno;
  }
  if (!done) {
    unlinkat(folder, temporary, 0);
    return Fail(Say(Message::HistoryWriteFailed), error);
  }
  // the new name is made lasting too
  fsync(folder);
}

}  // namespace Cli::History
