// Drives the history file: a file of the fuzzer's bytes is loaded, lines are appended to it and
// it is cut, each step checked against the history's rules worked out here on the bytes alone.
// The input:
//   byte 0: bit 0 the history is reached through a link to a file in another folder; bit 1 the
//           file starts with a hole (zero bytes) about as long as the part of its end that is
//           read, so that the part begins somewhere near the fuzzer's bytes
//   byte 1: the hole's length less that part's, from -128 to 127 bytes
//   then the file's bytes up to the first 0xFF, and after it the lines to append, each ended
//   by 0xFF.
// What must hold: a load gives the whole, non-empty lines among the last 1,000 that start in
// the part read (the last MaxLines * (LineBytes + 1) bytes), as C texts; an append adds the
// line, after a LF when the file's last line has none, unless it is empty or longer than a
// session keeps; a cut leaves the file from the first of those lines on; nothing is reported;
// the link stays a link, the file keeps its mode, and no other file is left beside it but the
// lock.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/history.h"
#include "cli/output.h"
#include "cli/session.h"

namespace kalk {
namespace {

namespace History = Cli::History;

constexpr uint8_t LineEnd = 0xFF;
constexpr size_t MaxLines = History::MaxLines;
constexpr size_t LineBytes = Cli::Session::LineBytes;
constexpr size_t PartRead = MaxLines * (LineBytes + 1);

// The folders of the run, made once: the history's, and another for the file a link points to.
std::string Folder, Elsewhere;
std::string Reported;

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "\nbroken: %s\n%s\nreported: %s\n", what, detail.c_str(), Reported.c_str());
  std::abort();
}

void Require(bool holds, const char* what, const std::string& detail = "") {
  if (!holds) Fail(what, detail);
}

bool CatchErrors(void*, Cli::Output::Channel channel, const char* data, size_t size) {
  if (channel == Cli::Output::Channel::Error) Reported.append(data, size);
  return true;
}

struct FileLine {
  size_t Start;
  std::string_view Text;  // without its LF
};

// The lines of bytes; a last line without its LF counts.
std::vector<FileLine> LinesOf(std::string_view bytes) {
  std::vector<FileLine> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    lines.push_back({start, bytes.substr(start, end - start)});
    start = end + 1;
  }
  return lines;
}

// The lines that the history keeps: the last MaxLines of those that start in the part read.
std::vector<FileLine> KeptLines(std::string_view bytes) {
  const size_t partStart = bytes.size() > PartRead ? bytes.size() - PartRead : 0;
  std::vector<FileLine> lines;
  for (const FileLine& line : LinesOf(bytes))
    if (line.Start >= partStart) lines.push_back(line);
  if (lines.size() > MaxLines) lines.erase(lines.begin(), lines.end() - MaxLines);
  return lines;
}

// What a load must give: the whole, non-empty lines kept, as C texts.
std::vector<std::string> ExpectedLoad(std::string_view bytes) {
  std::vector<std::string> lines;
  for (const FileLine& line : KeptLines(bytes))
    if (!line.Text.empty() && line.Text.size() <= LineBytes)
      lines.emplace_back(line.Text.substr(0, line.Text.find('\0')));
  return lines;
}

// The run's files and folders go at its end.
void RemoveFolders() {
  for (const std::string& folder : {Elsewhere, Folder}) {
    for (const char* name : {"/history", "/history.lock"}) unlink((folder + name).c_str());
    rmdir(folder.c_str());
  }
}

std::vector<std::string> Load() {
  std::vector<std::string> lines;
  History::Load([](const char* line, void* c) { static_cast<std::vector<std::string>*>(c)->push_back(line); },
                &lines);
  return lines;
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  Require(fd >= 0, "the history cannot be read back", path);
  char chunk[1 << 16];
  for (ssize_t count; (count = read(fd, chunk, sizeof chunk)) > 0;)
    bytes.append(chunk, static_cast<size_t>(count));
  close(fd);
  return bytes;
}

// The names in folder besides the lock file.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  Require(dir != nullptr, "a folder is gone", folder);
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && !name.ends_with(".lock")) names.push_back(name);
  }
  closedir(dir);
  return names;
}

void CheckLoad(std::string_view bytes, const char* when) {
  const std::vector<std::string> loaded = Load();
  const std::vector<std::string> expected = ExpectedLoad(bytes);
  Require(loaded.size() == expected.size(), when,
          "loaded " + std::to_string(loaded.size()) + " lines, not " + std::to_string(expected.size()));
  for (size_t i = 0; i < loaded.size(); ++i)
    Require(loaded[i] == expected[i], when, "line " + std::to_string(i + 1) + " differs");
}

}  // namespace
}  // namespace kalk

using namespace kalk;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // a memory file system where there is one: the cut's fsync costs nothing there
  char folder[] = "/dev/shm/kalk_fuzz_history_XXXXXX";
  char fallback[] = "/tmp/kalk_fuzz_history_XXXXXX";
  const char* made = mkdtemp(folder);
  if (made == nullptr) made = mkdtemp(fallback);
  if (made == nullptr) Fail("no folder for the history");
  Folder = made;
  Elsewhere = Folder + "/elsewhere";
  if (mkdir(Elsewhere.c_str(), 0700) != 0) Fail("no folder for the linked file");
  std::atexit(RemoveFolders);
  Cli::Output::Attach({CatchErrors, nullptr});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return -1;
  const bool linked = data[0] & 1;
  const bool hole = data[0] & 2;
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t contentEnd = input.find(static_cast<char>(LineEnd));
  const std::string_view content = input.substr(0, contentEnd);
  std::vector<std::string_view> appended;
  for (size_t at = contentEnd; at != std::string_view::npos && at + 1 < input.size();) {
    const size_t end = input.find(static_cast<char>(LineEnd), at + 1);
    appended.push_back(
        input.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1));
    at = end;
  }

  // the file, and the model of its bytes
  const std::string name = Folder + "/history";
  const std::string other = Elsewhere + "/history";
  const std::string file = linked ? other : name;
  unlink(name.c_str());
  unlink(other.c_str());
  const size_t holeBytes = hole ? PartRead + static_cast<int8_t>(data[1]) : 0;
  std::string bytes(holeBytes, '\0');
  bytes += content;
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  Require(fd >= 0, "the history cannot be made", file);
  Require(pwrite(fd, content.data(), content.size(), static_cast<off_t>(holeBytes)) ==
                  static_cast<ssize_t>(content.size()) &&
              ftruncate(fd, static_cast<off_t>(bytes.size())) == 0,
          "the history cannot be written", file);
  close(fd);
  if (linked) Require(symlink(file.c_str(), name.c_str()) == 0, "the link cannot be made", name);

  Reported.clear();
  History::Open(History::Locate(name.c_str(), nullptr, nullptr));
  CheckLoad(bytes, "the first load");
  for (std::string_view line : appended) {
    History::Append(line);
    if (!line.empty() && line.size() <= LineBytes) {
      if (!bytes.empty() && bytes.back() != '\n') bytes += '\n';
      bytes += line;
      bytes += '\n';
    }
  }
  Require(ReadFile(name) == bytes, "the appends are not the file's end");
  History::Trim();
  const std::vector<FileLine> kept = KeptLines(bytes);
  const size_t from = kept.empty() ? bytes.size() : kept.front().Start;
  if (from > 0) bytes.erase(0, from);
  Require(ReadFile(name) == bytes, "the cut file is not the last lines",
          std::to_string(ReadFile(name).size()) + " bytes, not " + std::to_string(bytes.size()));
  CheckLoad(bytes, "the load after the cut");
  Require(Reported.empty(), "a failure was reported");
  Require(History::Active(), "the history is no longer in use");

  struct stat info {};
  Require(lstat(name.c_str(), &info) == 0 && (linked ? S_ISLNK(info.st_mode) : S_ISREG(info.st_mode)),
          "the link or the file is not what it was");
  Require(stat(name.c_str(), &info) == 0 && (info.st_mode & 07777) == 0600, "the file's mode changed");
  Require(Names(Folder).size() == 2, "a file was left beside the history");  // it and the other folder
  Require(Names(Elsewhere).size() == (linked ? 1u : 0u), "a file was left beside the linked history");
  return 0;
}
