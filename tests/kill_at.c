/* kalk's saves of its variables cut short by SIGKILL, as a crash or kill -9 would cut them, at
 * the moment that KALK_TEST_KILL_AT names: "write" halfway through the first write of the new
 * file, "rename" just before the new file takes the old one's name, "renamed" just after. The
 * tests start kalk with this library in LD_PRELOAD, so that kalk itself holds no test hook. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int KillAt(const char* moment) {
  const char* at = getenv("KALK_TEST_KILL_AT");
  return at != NULL && strcmp(at, moment) == 0;
}

/* Whether fd is the new file of a save: "variables." and six letters beside "variables". */
static int IsNewFile(int fd) {
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return 0;
  path[length] = '\0';
  const char* name = strrchr(path, '/');
  name = name != NULL ? name + 1 : path;
  return strncmp(name, "variables.", 10) == 0 && strlen(name) == 16;
}

ssize_t write(int fd, const void* data, size_t size) {
  ssize_t (*real)(int, const void*, size_t) = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  if (KillAt("write") && size > 1 && IsNewFile(fd)) {
    real(fd, data, size / 2);
    kill(getpid(), SIGKILL);
  }
  return real(fd, data, size);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  int (*real)(int, const char*, int, const char*) =
      (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
  const int variables = strcmp(to, "variables") == 0;
  if (variables && KillAt("rename")) kill(getpid(), SIGKILL);
  const int result = real(fromFolder, from, toFolder, to);
  if (variables && KillAt("renamed")) kill(getpid(), SIGKILL);
  return result;
}
