// The predefined constants and the store's life span: filled at start-up, released at exit.
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cmath>

#include "runtime/runtime.h"
#include "store/name_store.h"

namespace kalk::NameStore {

namespace {

// The exit handler that was installed when NameStoreInit ran (possibly none).
Runtime::ExitHandler PreviousExitHandler = nullptr;

struct PredefinedRow {
  const char* Name;  // as passed to AddConstant; stored upper-cased
  const char* Info;
  Real80 Value;
  bool IsEuler;  // the value is exp(1), computed at start-up
};

// Decimal values are the Real80 nearest to the literal, except the seven rows written in hex,
// which hold the neighbouring Real80 one unit in the last place away.
const PredefinedRow PredefinedRows[] = {
    {"ans", "Vysledek posledniho vypoctu", 0.0L, false},
    {"e", "Eulerovo cislo", 0.0L, true},
    {"pi", "Ludolfovo cislo", NearestToPi, false},
    {"_mp", "Klidova hmotnost protonu [kg]", 1.6726231e-27L, false},
    {"_f", "Faradayova konstanta [C/mol]", 96485.309L, false},
    {"_A0", "Bohruv polomer [m]", 5.29177249e-11L, false},
    {"_c", "Rychlost svetla ve vakuu [m/s]", 299792458.0L, false},
    {"_h", "Plankova konstanta [J*s]", 6.6260755e-34L, false},
    {"_gk", "Gravitacni konstanta [N*m*m/kg*kg]", 0x92BB57A0C69F91D9p-97L, false},  // 6.67259e-11
    {"_e", "Elementarni naboj [C]", 0xBD26D6AAF29FF231p-126L, false},               // 1.60217733e-19
    {"_me", "Klidova hmotnost elektronu [kg]", 0x93CEECA6A82F736Dp-163L, false},    // 9.1093897e-31
    {"_u", "?Eng: Atomic mass unit [kg]", 1.6605402e-27L, false},
    {"_Na", "Avogadrova konstanta [1/mol]", 6.0221367e23L, false},
    {"_k", "Boltzmannova konstanta [J/K]", 1.380658e-23L, false},
    {"_g", "Gravitacni zrychleni [m/s*s]", 9.80665L, false},
    {"_r", "?Eng: Molar gas constant [J/mol*k]", 8.31451L, false},
    {"_e0", "Permitivita vakua [F/m]", 0x9BC3B78A6F69B5AAp-100L, false},  // 8.8541878176204e-12
    {"_u0", "Permeabilita vakua [H/m]", 1.2566370614359e-6L, false},
    {"_uB", "Bohruv magneton [A/m*m]", 9.2740154e-24L, false},
    {"_hk", "Konvertovana (Converted) Plankova konstanta [J*s]", 1.05457266e-34L, false},
    {"_mn", "Klidova hmotnost neutronu [kg]", 1.6749286e-27L, false},
    {"_R8", "Rydbergova konstanta [1/m]", 10973731.53L, false},
    {"_o", "Stefan-Boltzmannova konstanta [W/m*m*k*k*k*k]", 0xF38BEAB3AE1B84D2p-88L, false},  // 5.67051e-8
    {"Zetta", "Prepona [Z]", 1e21L, false},
    {"Exa", "Prepona [E]", 1e18L, false},
    {"peta", "Prepona [P]", 1e15L, false},
    {"tera", "Prepona [T]", 1e12L, false},
    {"giga", "Prepona [G]", 1e9L, false},
    {"Mega", "Prepona [M]", 1e6L, false},
    {"kilo", "Prepona [k]", 1e3L, false},
    {"hecta", "Prepona [h]", 1e2L, false},
    {"deca", "Prepona [da]", 10.0L, false},
    {"deci", "Prepona [d]", 0.1L, false},
    {"centi", "Prepona [c]", 0.01L, false},
    {"mili", "Prepona [m]", 0.001L, false},
    {"micro", "Prepona [u]", 1e-6L, false},
    {"nano", "Prepona [n]", 1e-9L, false},
    {"piko", "Prepona [p]", 0x8CBCCC096F5088CDp-103L, false},   // 1e-12
    {"femto", "Prepona [f]", 0x901D7CF73AB0ACDAp-113L, false},  // 1e-15
    {"atto", "Prepona [a]", 1e-18L, false},
    {"zepto", "Prepona [z]", 1e-21L, false},
    {"yokto", "Prepona [y]", 1e-24L, false},
};

constexpr int32_t PredefinedCount = sizeof PredefinedRows / sizeof PredefinedRows[0];
static_assert(PredefinedCount == 42);

// Appends the predefined constants to the constants list; a refusal only shortens the list.
// Returns whether every one of them got in.
bool AddPredefinedConstants() {
  for (const PredefinedRow& row : PredefinedRows) {
    Real80 value = row.IsEuler ? std::exp(1.0L) : row.Value;
    // nobody is there yet to read the message of an addition: none is made
    AddConstantQuietly(row.Name, row.Info, value);
  }
  // and the store is left as quiet as the additions found it
  StoreStatus = StatusOk;
  MessagePending = false;
  StoreMessage = ShortText();
  return ConstantList.Count == PredefinedCount;
}

// Whether the calling thread's store is to be released when the thread ends.
constinit thread_local bool ReleaseArmed = false;

// The release at a thread's end hangs on a key of the threads library, whose value the thread
// sets when its store starts: setting it takes no memory for the first keys of a process and
// fails with a code otherwise, where the C library's registration for thread-local destructors
// ends the whole process when it finds no memory. The key is the process's, made by the first
// start; a start that cannot make it (the process has used up its keys) tries again next time.
constexpr uint8_t KeyMissing = 0;
constexpr uint8_t KeyMaking = 1;
constexpr uint8_t KeyReady = 2;
constinit std::atomic<uint8_t> KeyState{KeyMissing};
constinit pthread_key_t ReleaseKey = 0;

// Runs at the end of a thread whose value of the key is set, after the thread's own
// thread-local destructors. A destructor of another key that uses the engine after this has run
// starts the store anew and sets the key again, and the threads library then calls this again.
void ReleaseAtThreadEnd(void*) {
  ReleaseArmed = false;
  NameStoreStopThread();
}

bool ReleaseKeyMade() {
  for (;;) {
    uint8_t state = KeyState.load(std::memory_order_acquire);
    if (state == KeyReady) return true;
    if (state == KeyMissing &&
        KeyState.compare_exchange_strong(state, KeyMaking, std::memory_order_acq_rel)) {
      const bool made = pthread_key_create(&ReleaseKey, ReleaseAtThreadEnd) == 0;
      KeyState.store(made ? KeyReady : KeyMissing, std::memory_order_release);
      return made;
    }
    sched_yield();
  }
}

// Arranges the release of the calling thread's store at the thread's end, once per thread;
// false when it cannot be arranged, and the store must then not start: nothing would release it.
// The main thread's store is not released by the program's exit (the process takes it along),
// only by Stop.
bool ArmReleaseAtThreadEnd() {
  if (ReleaseArmed) return true;
  // any value but null makes the threads library call the release
  ReleaseArmed = ReleaseKeyMade() && pthread_setspecific(ReleaseKey, &ReleaseArmed) == 0;
  return ReleaseArmed;
}

}  // namespace

void NameStoreInit() {
  PreviousExitHandler = Runtime::ExitSlot;
  Runtime::ExitSlot = NameStoreExit;
  ResetVariableList();
  ResetConstantList();
  AddPredefinedConstants();
}

void NameStoreExit() {
  Runtime::ExitSlot = PreviousExitHandler;  // so that it runs next
  ClearVariables();
  ClearConstants();
}

bool NameStoreStartThread() {
  ClearVariables();
  ClearConstants();
  if (ArmReleaseAtThreadEnd() && AddPredefinedConstants()) return true;
  ClearConstants();
  StoreStatus = StatusNoMemory;
  MessagePending = false;
  return false;
}

void NameStoreStopThread() {
  ClearVariables();
  ClearConstants();
  StoreStatus = StatusOk;
  MessagePending = false;
}

}  // namespace kalk::NameStore
