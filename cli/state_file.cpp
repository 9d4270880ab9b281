/*
 * Builds the path of a session file and provides the steps for reading or replacing that file
 * under a lock. A caller splits the path, opens the folder and takes the lock, then works by name
 * relative to the folder's descriptor, so renaming the folder meanwhile does not redirect later
 * steps. A writer fills a temporary, copies the old file's access to it and hands it to Replace.
 * The lock lasts only as long as its Descriptor, which must therefore outlive the rename.
 */
#include "state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "fixed_text.h"
#include "output.h"
#include "report.h"

namespace Cli::StateFile {

namespace {

// The lock file's name is the file's with this after it.
constexpr char LockSuffix[] = ".lock";

// Puts what fits of text at the end of place's path; false when it did not all fit, and then
// the path ends with "..." for the report.
bool AppendPath(std::string_view text, Place& place, size_t& length) {
  constexpr size_t Room = sizeof place.Path - 1;
  // length never exceeds Room, so the subtraction cannot wrap, and the byte beyond Room stays free
  // for the zero.
  const size_t fits = text.size() < Room - length ? text.size() : Room - length;
  std::memcpy(place.Path + length, text.data(), fits);
  length += fits;
  place.Path[length] = '\0';
  if (fits == text.size()) return true;
  // Reached only when the path is full (length equals Room), so the dots replace its last three
  // characters.
  std::memcpy(place.Path + Room - 3, "...", 3);
  return false;
}

// Makes the folders of path that are missing, with mode 0700.
bool MakeFolders(const char* folder) {
  char path[PATH_MAX];
  std::memcpy(path, folder, std::strlen(folder) + 1);
  // Cuts the path at each slash in turn: "/a/b" makes "/a", then "/a/b". Starting at path + 1
  // skips a leading slash, which would leave an empty name.
  for (char* slash = std::strchr(path + 1, '/');; slash = std::strchr(slash + 1, '/')) {
    if (slash != nullptr) *slash = '\0';
    // EEXIST also covers a folder that another session makes at the same moment.
    if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
    if (slash == nullptr) return true;
    *slash = '/';
  }
}

}  // namespace

Place Locate(const char* named, const char* stateHome, const char* home, std::string_view name) {
  Place place;
  const char* start;
  std::string_view folder;
  if (named != nullptr) {
    start = named;
  } else if (stateHome != nullptr && stateHome[0] == '/') {
    // a relative XDG_STATE_HOME is to be ignored, as the XDG rules say
    start = stateHome;
    folder = "/kalk/";
    place.OwnFolder = true;
  } else if (home != nullptr && home[0] == '/') {
    // and a relative HOME too: it would put the file wherever kalk was started
    start = home;
    folder = "/.local/state/kalk/";
    place.OwnFolder = true;
  } else {
    return place;
  }
  if (start[0] == '\0') return Place();
  size_t length = 0;
  // A named path is used as it stands; otherwise the folder and the name follow, and the first
  // piece that does not fit stops the rest.
  place.TooLong =
      !AppendPath(start, place, length) ||
      (place.OwnFolder && (!AppendPath(folder, place, length) || !AppendPath(name, place, length)));
  return place;
}

void PutFailure(std::string_view message, const char* path, int error) {
  Output::PutError(message);
  PutVisible(std::string_view(path), Output::PutError);
  FixedText<256> reason;
  reason += ": ";
  reason += std::strerror(error);
  reason += '\n';
  Output::PutError(reason.View());
}

bool Descriptor::Close() {
  const int fd = Fd;
  // Cleared before the close, so that the destructor cannot close the same number again, even
  // after a failure.
  Fd = -1;
  return fd < 0 || close(fd) == 0;
}

void Descriptor::Reset(int fd) {
  if (Fd >= 0) {
    // In an assignment from open, errno may already hold that open's failure, which the caller has
    // yet to test.
    const int error = errno;
    close(Fd);
    errno = error;
  }
  Fd = fd;
}

void SplitPath(const char* path, PathParts& parts) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    std::memcpy(parts.Folder, ".", 2);
    parts.Name = path;
    return;
  }
  // For "/b" the slash itself is the folder, so one byte is kept. Name points into path, which
  // must outlive parts.
  const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
  std::memcpy(parts.Folder, path, length);
  parts.Folder[length] = '\0';
  parts.Name = slash[1] == '\0' ? "." : slash + 1;
}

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

bool OpenOwnFolder(const char* path, bool make, Descriptor& folder) {
  folder = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!folder.Valid() && errno == ENOENT && make && MakeFolders(path))
    folder = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat info {};
  return folder.Valid() && IsOwn(folder.Get(), S_IFDIR, info);
}

// The lock is on a file of its own because Replace puts a new inode under name: a lock on the data
// file would stay with the old one.
bool TakeLock(int folder, const char* name, int lockKind, Descriptor& lock) {
  char lockName[PATH_MAX];
  const size_t length = std::strlen(name);
  if (length + sizeof LockSuffix > sizeof lockName) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(lockName, name, length);
  std::memcpy(lockName + length, LockSuffix, sizeof LockSuffix);
  // O_NONBLOCK affects only the open; flock below still waits unless lockKind holds LOCK_NB.
  lock = openat(folder, lockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
  struct stat info {};
  if (!lock.Valid() || !IsOwn(lock.Get(), S_IFREG, info)) return false;
  while (flock(lock.Get(), lockKind) != 0)
    if (errno != EINTR) return false;
  return true;
}

ssize_t ReadAt(int fd, char* buffer, size_t size, off_t from) {
  for (;;) {
    // pread leaves the descriptor's own offset alone, so a visitor of ForEachLine can copy from
    // the same file in the middle of the walk.
    const ssize_t count = pread(fd, buffer, size, from);
    if (count >= 0 || errno != EINTR) return count;
  }
}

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
      // The higher bits are used because the low bits of such a generator repeat after short
      // periods; the - 1 leaves out the zero of Letters.
      temporary[length + i] = Letters[(seed >> 33) % (sizeof Letters - 1)];
    }
    const int fd = openat(folder, temporary, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // O_EXCL guarantees a new file, not the random name: a taken name leads to another try, any
    // other error ends the search.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool KeepAccess(int fd, const struct stat& old) {
  mode_t mode = old.st_mode & 0777;
  struct stat made {};
  if (fstat(fd, &made) != 0) return false;
  // Without the old group, 0640 becomes 0600, so the group that the new file has instead gains no
  // access.
  if (made.st_gid != old.st_gid && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) mode &= 0700;
  return fchmod(fd, mode) == 0;
}

bool Replace(int folder, const char* temporary, const char* name, Descriptor& file) {
  // The data must reach the disk before the rename, or a crash could leave name on an incomplete
  // file.
  bool done = fsync(file.Get()) == 0;
  int error = errno;
  // Close runs even after a failed fsync, but its error counts only when fsync succeeded: the
  // first failure is the one reported.
  if (!file.Close() && done) {
    done = false;
    error = errno;
  }
  if (done && renameat(folder, temporary, folder, name) != 0) {
    done = false;
    error = errno;
  }
  if (!done) {
    unlinkat(folder, temporary, 0);
    // unlinkat may have changed errno.
    errno = error;
    return false;
  }
  // the new name is made lasting too
  fsync(folder);
  // The rename has taken effect by now, so the result of the folder's fsync does not change the
  // answer.
  return true;
}

}  // namespace Cli::StateFile
