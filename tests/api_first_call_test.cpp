// The library's first call in a fresh process, through the shared library as a host links it:
// each scenario is one run of this program (ctest runs each), since what a first call finds
// can be seen only once in a process. Prints each failed check; exits with 0 when all passed,
// 1 when one failed, 77 when the scenario cannot run in this build.
#include <fcntl.h>
#include <kalk/kalk.h>
#include <kalk/kalk_c.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

int Failures = 0;

#define CHECK(condition)                                                           \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++Failures;                                                                  \
    }                                                                              \
  } while (0)

constexpr int Skipped = 77;

// --- a function's name as the first name operation ---

int SetOfAFunctionNameFromC() {
  kalk_result r;
  CHECK(kalk_set_variable("sin", 1, &r) == KALK_ERROR_FUNCTION_NAME);
  long double value = 0;
  CHECK(kalk_get_variable("sin", &value) == KALK_ERROR_NO_SUCH_VARIABLE);
  CHECK(kalk_evaluate("sin 0 + sqrt(4)", &r) == KALK_OK && r.value == 2);
  return 0;
}

int CheckOfAFunctionNameFromC() {
  kalk_result r;
  CHECK(kalk_check_variable_name("sin", &r) == KALK_ERROR_FUNCTION_NAME && r.position == 1);
  CHECK(kalk_set_variable("sin", 1, &r) == KALK_ERROR_FUNCTION_NAME);
  CHECK(kalk_for_each_variable([](const char*, const char*, long double, void*) { return 0; }, nullptr) == 0);
  return 0;
}

int CheckOfAFunctionNameFromCpp() {
  CHECK(kalk::CheckVariableName("cos").Code == kalk::Errors::FunctionName);
  CHECK(kalk::SetVariable("Cos", 1).Code == kalk::Errors::FunctionName);
  CHECK(kalk::LookUpName("cos").Kind == kalk::NameKind::Function);
  return 0;
}

int LookUpOfAFunctionNameFromCpp() {
  const kalk::NameMeaning meaning = kalk::LookUpName("tg");
  CHECK(meaning.Kind == kalk::NameKind::Function && meaning.FunctionIndex != 0);
  CHECK(kalk::CheckVariableName("tg").Code == kalk::Errors::FunctionName);
  return 0;
}

// Eight threads released at once, each with a name operation as the first call of its own and
// of the process: every one must see the whole function table.
int NameChecksOnManyThreadsAtOnce() {
  constexpr int Threads = 8;
  static const char* const names[Threads] = {"sin", "cos", "tg", "cotg", "arcsin", "exp", "ln", "random"};
  static std::atomic<int> waiting{Threads};
  static std::atomic<int> refused{0};
  pthread_t threads[Threads];
  for (int i = 0; i < Threads; ++i) {
    const int made = pthread_create(
        &threads[i], nullptr,
        [](void* name) -> void* {
          waiting.fetch_sub(1);
          while (waiting.load() > 0) {
          }
          const char* text = static_cast<const char*>(name);
          if (text[0] == 's' || text[0] == 'e') {
            if (kalk::CheckVariableName(text).Code == kalk::Errors::FunctionName) refused.fetch_add(1);
          } else if (text[0] == 'c' || text[0] == 'l') {
            if (kalk_set_variable(text, 1, nullptr) == KALK_ERROR_FUNCTION_NAME) refused.fetch_add(1);
          } else if (kalk_check_variable_name(text, nullptr) == KALK_ERROR_FUNCTION_NAME) {
            refused.fetch_add(1);
          }
          return nullptr;
        },
        const_cast<char*>(names[i]));
    CHECK(made == 0);
    if (made != 0) return 1;
  }
  for (pthread_t thread : threads) pthread_join(thread, nullptr);
  CHECK(refused.load() == Threads);
  return 0;
}

// --- no memory at the first call ---

// The sanitizers' own allocators end the process when memory runs out: no such scenario there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
int NoMemoryAtTheFirstCall() { return Skipped; }
int NoMemoryAtAThreadsFirstCall() { return Skipped; }
#else

// The heap filled up to a tight limit of the address space, so that no allocation succeeds;
// the blocks are chained through their first word. Takes no memory itself: no stdio here.
struct Hog {
  Hog* Next;
};

struct FullHeap {
  Hog* Blocks = nullptr;
  rlimit Limit{};
};

size_t AddressSpaceInUse() {
  char text[128];
  const int fd = open("/proc/self/statm", O_RDONLY);
  if (fd < 0) return 0;
  const ssize_t length = read(fd, text, sizeof text - 1);
  close(fd);
  if (length <= 0) return 0;
  text[length] = '\0';
  size_t pages = 0;
  for (const char* c = text; *c >= '0' && *c <= '9'; ++c) pages = pages * 10 + static_cast<size_t>(*c - '0');
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

bool FillHeap(FullHeap& full) {
  const size_t inUse = AddressSpaceInUse();
  if (inUse == 0 || getrlimit(RLIMIT_AS, &full.Limit) != 0) return false;
  const rlimit tight{inUse + (256u << 10), full.Limit.rlim_max};
  if (setrlimit(RLIMIT_AS, &tight) != 0) return false;
  for (size_t size = 1u << 20; size >= sizeof(Hog);) {
    void* block = std::malloc(size);
    if (block == nullptr) {
      size /= 2;
      continue;
    }
    static_cast<Hog*>(block)->Next = full.Blocks;
    full.Blocks = static_cast<Hog*>(block);
  }
  return true;
}

void EmptyHeap(FullHeap& full) {
  while (full.Blocks != nullptr) {
    Hog* next = full.Blocks->Next;
    std::free(full.Blocks);
    full.Blocks = next;
  }
  setrlimit(RLIMIT_AS, &full.Limit);
}

int NoMemoryAtTheFirstCall() {
  FullHeap full;
  if (!FillHeap(full)) return Skipped;
  kalk_result r;
  const int fromC = kalk_evaluate("1+1", &r);
  const int position = r.position;
  const int fromCpp = kalk::Evaluate("2+2").Code;
  const int set = kalk_set_variable("x", 1, nullptr);
  const int started = kalk_start();
  const bool functionKnown = kalk::LookUpName("sin").Kind == kalk::NameKind::Function;
  EmptyHeap(full);
  CHECK(fromC == KALK_ERROR_NO_MEMORY && position == 1);
  CHECK(fromCpp == kalk::Errors::NoMemory);
  CHECK(set == KALK_ERROR_NO_MEMORY);
  CHECK(started == KALK_ERROR_NO_MEMORY);
  CHECK(functionKnown);
  // with memory back, the engine starts as if nothing had happened
  CHECK(kalk_evaluate("1+1", &r) == KALK_OK && r.value == 2);
  CHECK(kalk_set_variable("x", 5, nullptr) == KALK_OK && kalk::Evaluate("x*pi").Ok());
  CHECK(kalk_for_each_constant([](const char*, const char*, long double, void*) { return 0; }, nullptr) ==
        42);
  return 0;
}

// A worker's first call meets the full heap; once memory is back, its next call works, and its
// store goes with it when it ends.
int NoMemoryAtAThreadsFirstCall() {
  struct Steps {
    std::atomic<int> Step{0};  // 1: the heap is full, 2: the worker tried, 3: memory is back
    int First = -1;
    int Second = -1;
    long double Value = 0;
  };
  static Steps steps;
  pthread_t worker;
  const int made = pthread_create(
      &worker, nullptr,
      [](void*) -> void* {
        while (steps.Step.load() != 1) {
        }
        kalk_result r;
        steps.First = kalk_evaluate("1+1", &r);
        steps.Step.store(2);
        while (steps.Step.load() != 3) {
        }
        steps.Second = kalk_evaluate("3*pi", &r);
        steps.Value = r.value;
        return nullptr;
      },
      nullptr);
  CHECK(made == 0);
  if (made != 0) return 1;
  FullHeap full;
  const bool filled = FillHeap(full);
  steps.Step.store(1);
  while (steps.Step.load() != 2) {
  }
  EmptyHeap(full);
  steps.Step.store(3);
  pthread_join(worker, nullptr);
  if (!filled) return Skipped;
  CHECK(steps.First == KALK_ERROR_NO_MEMORY);
  CHECK(steps.Second == KALK_OK && steps.Value > 9.42L && steps.Value < 9.43L);
  return 0;
}
#endif

struct Scenario {
  std::string_view Name;
  int (*Run)();
};

constexpr Scenario Scenarios[] = {
    {"SetOfAFunctionNameFromC", SetOfAFunctionNameFromC},
    {"CheckOfAFunctionNameFromC", CheckOfAFunctionNameFromC},
    {"CheckOfAFunctionNameFromCpp", CheckOfAFunctionNameFromCpp},
    {"LookUpOfAFunctionNameFromCpp", LookUpOfAFunctionNameFromCpp},
    {"NameChecksOnManyThreadsAtOnce", NameChecksOnManyThreadsAtOnce},
    {"NoMemoryAtTheFirstCall", NoMemoryAtTheFirstCall},
    {"NoMemoryAtAThreadsFirstCall", NoMemoryAtAThreadsFirstCall},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--list") {
    for (const Scenario& scenario : Scenarios)
      std::printf("%.*s\n", static_cast<int>(scenario.Name.size()), scenario.Name.data());
    return 0;
  }
  for (const Scenario& scenario : Scenarios) {
    if (argc == 2 && scenario.Name == argv[1]) {
      const int status = scenario.Run();
      if (status != 0) return status;
      return Failures == 0 ? 0 : 1;
    }
  }
  std::fprintf(stderr, "usage: %s --list | SCENARIO\n", argv[0]);
  return 2;
}
