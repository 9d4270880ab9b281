// The files that interactive sessions keep in kalk's state folder (the history, the saved
// variables): where they live, and the steps that keep them the user's own and whole. Each
// step checks what it opened on its descriptor (fstat), so that nothing put in a name's place
// between a look and the opening is used; sessions that share a file take turns through an
// advisory lock (flock) on a file beside it, its name with ".lock"; a file is replaced by a
// new one written beside it, so that a failure on the way leaves the old one whole.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "session.h"

namespace Cli::StateFile {

// Where a file lives.
struct Place {
  char Path[PATH_MAX] = {};  // empty: no file
  bool OwnFolder = false;    // kalk's own folder in the state folder: made when it is missing
  bool TooLong = false;      // the path does not fit (Path holds its start, for the report)
};

// The place that the environment gives: named when it is set (empty: no file), else
// $XDG_STATE_HOME/kalk/NAME for an absolute XDG_STATE_HOME, else
// $HOME/.local/state/kalk/NAME for an absolute HOME; no file without any of them. Null stands
// for unset.
Place Locate(const char* named, const char* stateHome, const char* home, std::string_view name);

// Writes message, the path (its control bytes as "?", since it comes from the environment),
// ": " and the system's reason for error on standard error, with a line end.
void PutFailure(std::string_view message, const char* path, int error);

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
  bool Close();

 private:
  void Reset(int fd);
  int Fd = -1;
};

// A path in its folder and its last part: "a/b" is "a" and "b", "b" is "." and "b", "/b" is
// "/" and "b"; a path that ends in "/" is the folder itself, "a/" is "a" and ".".
struct PathParts {
  char Folder[PATH_MAX];
  const char* Name;
};
void SplitPath(const char* path, PathParts& parts);

// Whether what fd names is the user's own (the effective user id) and of the kind wanted
// (S_IFREG, S_IFDIR), with its status in info; errno says why not: EISDIR for a folder where a
// file was wanted, EPERM for anything else.
bool IsOwn(int fd, mode_t kind, struct stat& info);

bool SameFile(const struct stat& a, const struct stat& b);

// Opens a folder of the user's own (following links) as folder, made first with its missing
// parents (mode 0700) when make says so; false with errno set otherwise.
bool OpenOwnFolder(const char* path, bool make, Descriptor& folder);

// Opens, or makes with mode 0600, the lock file of the file name in folder and locks it
// (lockKind LOCK_SH or LOCK_EX), waiting for another session's lock; false with errno set.
bool TakeLock(int folder, const char* name, int lockKind, Descriptor& lock);

// Reads up to size bytes of fd at offset from into buffer, going on after an interruption:
// the count, 0 at the file's end, -1 with errno set on an error.
ssize_t ReadAt(int fd, char* buffer, size_t size, off_t from);

// What reading a file line by line takes: pieces of the file, and a line as far as a session
// keeps one.
struct LineBuffers {
  static constexpr size_t ChunkBytes = 1 << 16;
  char Chunk[ChunkBytes];
  char Line[Session::LineBytes + 1];
};

// Calls visit(offset, line, length, whole) for each line of fd between offsets from and end:
// the offset where it starts, its first Session::LineBytes bytes with a zero byte after them,
// and whether that is all of it. A last line without its LF counts. False on a read error.
template <class Visit>
bool ForEachLine(int fd, off_t from, off_t end, LineBuffers& buffers, Visit&& visit) {
  off_t offset = from;
  off_t lineStart = from;
  size_t kept = 0;
  bool whole = true;
  bool open = false;
  auto endLine = [&] {
    buffers.Line[kept] = '\0';
    visit(lineStart, static_cast<const char*>(buffers.Line), kept, whole);
    kept = 0;
    whole = true;
    open = false;
  };
  while (offset < end) {
    const off_t left = end - offset;
    const size_t size =
        left < off_t{LineBuffers::ChunkBytes} ? static_cast<size_t>(left) : LineBuffers::ChunkBytes;
    const ssize_t count = ReadAt(fd, buffers.Chunk, size, offset);
    if (count < 0) return false;
    if (count == 0) break;  // the file is shorter now
    const char* piece = buffers.Chunk;
    size_t rest = static_cast<size_t>(count);
    while (rest > 0) {
      if (!open) {
        lineStart = offset;
        open = true;
      }
      // the line's bytes in this piece, up to its LF when that is here
      const char* lf = static_cast<const char*>(std::memchr(piece, '\n', rest));
      const size_t part = lf != nullptr ? static_cast<size_t>(lf - piece) : rest;
      const size_t room = Session::LineBytes - kept;
      std::memcpy(buffers.Line + kept, piece, part < room ? part : room);
      kept += part < room ? part : room;
      if (part > room) whole = false;
      const size_t used = lf != nullptr ? part + 1 : part;
      piece += used;
      rest -= used;
      offset += static_cast<off_t>(used);
      if (lf != nullptr) endLine();
    }
  }
  if (open) endLine();
  return true;
}

// Makes a new file of the user's own (mode 0600) in folder, named name, a dot and six random
// characters, as mkostemp(3) does for a path; its name in temporary. The descriptor, or -1.
int MakeTemporary(int folder, const char* name, char (&temporary)[PATH_MAX]);

// Gives the new file fd the old one's group and permissions, so that a new file changes
// neither who may read it nor how; when the group cannot be kept, only the owner's permissions.
bool KeepAccess(int fd, const struct stat& old);

// Puts the new file temporary (written through file) in name's place in folder: its data made
// lasting (fsync), closed, renamed over name, and the folder made lasting. On a failure before
// the rename the temporary is removed and name is left as it was; false with errno set.
bool Replace(int folder, const char* temporary, const char* name, Descriptor& file);

}  // namespace Cli::StateFile
