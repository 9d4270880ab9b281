// NameStore: the variables and the constants of one engine, each a doubly linked list on the
// engine's heap, looked up by name without regard to letter case. Outcomes go to StoreStatus;
// changes leave a message. Beside each list an index by name finds the first entry of a name in
// constant time, so the lists are changed only through the operations below; callers may read
// them. A store belongs to one engine and is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/real80.h"
#include "runtime/runtime.h"
#include "runtime/short_text.h"

namespace kalk::NameStore {

struct VariableEntry {
  BoundedText<40> Name;  // upper case
  uint64_t Serial;       // the order of additions to the store
  Real80 Value;
  VariableEntry* Prev;
  VariableEntry* Next;
};

struct ConstantEntry {
  BoundedText<20> Name;  // upper case, cut to 20
  BoundedText<50> Info;  // description with the unit in brackets, cut to 50
  uint64_t Serial;       // the order of additions to the store
  Real80 Value;
  ConstantEntry* Prev;
  ConstantEntry* Next;
};

template <class Entry>
struct EntryList {
  Entry* First;
  Entry* Last;
  int32_t Count;
};

// The values that a store gives its 20 physical constants (the names that begin with "_"):
// its own set, of 1986, or the CODATA 2018 recommended values, exact where the SI of 2019 fixes
// them (c, h, e, k, N_A and what follows from them alone). Names, descriptions, units and order
// are the same in both.
enum class ConstantSet : uint8_t { Original, Codata2018 };

// StoreStatus values.
inline constexpr uint8_t StatusOk = 0;
inline constexpr uint8_t StatusNotFound = 1;
inline constexpr uint8_t StatusBadName = 2;
inline constexpr uint8_t StatusNoMemory = 3;

// Where a store's memory comes from: its entries and the tables of its indexes. Allocate gives
// a block of size bytes aligned for any entry, or nullptr when it has none; Release takes back
// a block with the size it was asked for.
struct Heap {
  void* (*Allocate)(size_t size, void* context);
  void (*Release)(void* block, size_t size, void* context);
  void* Context;
};

// The C library's heap.
inline constexpr Heap SystemHeap{Runtime::SystemAllocate, Runtime::SystemRelease, nullptr};

// --- the index by name ---

// Beside each list, a hash table (open addressing, linear probing, a power of two of slots, at
// most three quarters in use) maps a stored name to the first entry of that name in list order.
// Entries of one name leave in the order they came: adds append and a delete takes the first
// match. So the later entries of a name wait in a queue behind the slot, and a delete hands the
// slot to the oldest of them. Every entry of a list is in its index: an add whose index cannot
// take it (no memory to grow the table or to queue a later entry) is refused with status 3.
template <class Entry>
struct LaterEntry {
  Entry* Item;
  LaterEntry* Next;  // a ring: the newest points to the oldest
};

template <class Entry>
struct IndexSlot {
  Entry* First;              // nullptr: the slot is free
  LaterEntry<Entry>* Later;  // the newest later entry of the name, or nullptr
  uint64_t Hash;
};

// The first table lives beside the list heads, so a store of a few dozen names (the predefined
// constants, a short session) never asks the heap for its index.
inline constexpr size_t InlineSlots = 64;

template <class Entry>
struct NameIndex {
  IndexSlot<Entry>* Heap = nullptr;  // the table once it outgrew Inline; nullptr while Inline serves
  size_t Mask = InlineSlots - 1;     // the slot count - 1
  size_t Used = 0;                   // names indexed
  IndexSlot<Entry> Inline[InlineSlots] = {};
};

// --- walks ---

// A walk over one list in its order that stays sound whatever the store does between two of
// its steps (a visitor that sets or deletes variables, clears the lists or stops the engine):
// an entry deleted before its turn is not reached, entries added after the walk began are not
// reached, and every other entry is reached once, in order. Walks may nest; they end in the
// reverse order of their beginnings.
template <class Entry>
struct ListWalk {
  Entry* Next;      // the entry of the next step, or nullptr
  uint64_t Bound;   // entries of this serial or later came after the walk began
  ListWalk* Outer;  // the walk that was going on when this one began
};

// --- the store ---

// The heads of the store's messages, before the name (and, after an addition, "=" and the value's
// display form); the library's English texts replace them.
inline constexpr std::string_view VariableAddedHead = "Nova promenna ";  // a constant's addition too
inline constexpr std::string_view VariableDeletedHead = "Zrusena promenna ";
inline constexpr std::string_view ConstantDeletedHead = "Zrusena konstanta ";

// Trivially destructible and built at compile time, so that a thread's default store is a plain
// thread-local value; its entries are released by Stop, never by a destructor.
struct Store {
  EntryList<VariableEntry> VariableList = {nullptr, nullptr, 0};
  EntryList<ConstantEntry> ConstantList = {nullptr, nullptr, 0};
  uint8_t StoreStatus = StatusOk;       // outcome of the last operation that reports one
  ShortText StoreMessage{Zeroed};       // the last change message, for a front end
  bool MessagePending = false;          // raised when an add or a delete writes StoreMessage
  NameStore::Heap Memory = SystemHeap;  // set before the store starts, and kept while it holds entries

  // --- constants ---

  int32_t ConstantCount() const;
  // The stored name of the entry at 1-based index (the first for index < 1; empty past the end).
  ShortText ConstantName(int32_t index) const;
  // The value of the first constant of that name; found and StoreStatus tell whether there was one.
  Real80 ConstantValue(const ShortText& name, bool& found);
  // The description of the first constant of that name.
  ShortText ConstantInfo(const ShortText& name, bool& found);
  // Whether a constant of that name exists; StoreStatus is left alone.
  bool IsConstant(const ShortText& name);
  // Appends a constant; returns the count afterwards. Status 0, 2 (bad first character) or 3.
  int32_t AddConstant(const ShortText& name, const ShortText& info, Real80 value);
  // The same without the message of the addition, for the start-up, where nobody is there to
  // read it; true when the constant got in.
  bool AddConstantQuietly(const ShortText& name, const ShortText& info, Real80 value);
  // Removes the first constant of that name; status 0 or 1.
  bool DeleteConstant(const ShortText& name);
  // Deletes every constant, first to last.
  void ClearConstants();
  // Forgets the list without releasing its entries (its index is emptied); for start-up only.
  void ResetConstantList();

  // --- variables ---

  Real80 VariableValue(const ShortText& name, bool& found);
  bool IsVariable(const ShortText& name);
  // Appends a variable (name upper-cased, cut to 40); returns the count afterwards. Status 0, 2
  // or 3, and the message "Nova promenna NAME=VALUE" as for a constant.
  int32_t AddVariable(const ShortText& name, Real80 value);
  bool DeleteVariable(const ShortText& name);
  void ClearVariables();
  void ResetVariableList();
  int32_t VariableCount() const;

  // --- in-place changes, for front ends ---

  // Sets the value of the first variable (constant) of that name; status 0, or 1 when none.
  // No message is written.
  bool SetVariableValue(const ShortText& name, Real80 value);
  bool SetConstantValue(const ShortText& name, Real80 value);
  // The first variable of that name takes value (status 0, no message), else AddVariable's;
  // false if refused.
  bool AssignVariable(const ShortText& name, Real80 value);
  // SetConstantValue("ANS", value) without the lookup: the first constant named ANS; status 0,
  // or 1 if none.
  bool SetLastResult(Real80 value);

  // --- fast lookups for the evaluator ---

  // The first entry whose name equals key, which must be upper case already; nullptr when none.
  // StoreStatus is left alone.
  const VariableEntry* FindVariable(std::string_view upperKey);
  const ConstantEntry* FindConstant(std::string_view upperKey);

  // --- walks ---

  void BeginWalk(ListWalk<VariableEntry>& walk);
  void BeginWalk(ListWalk<ConstantEntry>& walk);
  // The entry of the next step, or nullptr when the walk is over.
  const VariableEntry* WalkStep(ListWalk<VariableEntry>& walk);
  const ConstantEntry* WalkStep(ListWalk<ConstantEntry>& walk);
  void EndWalk(ListWalk<VariableEntry>& walk);
  void EndWalk(ListWalk<ConstantEntry>& walk);

  // --- lifetime ---

  // Fills the empty store's constants list with the 42 predefined entries, quietly. False, with
  // both lists empty, when memory ran out.
  bool Start();
  // The same for a program's own store, which goes on without the constants that got no memory:
  // those are missing from the list, the others stand in order, and the store is left quiet.
  void StartAsFarAsMemoryGoes();
  // Releases every entry; the store may be started again.
  void Stop();
  // Gives the physical constants in the list the values of set, and keeps it for the next
  // Start. The store's status and message are left alone.
  void UseConstantSet(ConstantSet set);
  // The set that the physical constants have (Original until UseConstantSet chooses another).
  ConstantSet PhysicalConstants = ConstantSet::Original;

  // --- the store's own state: for its operations alone ---

  NameIndex<VariableEntry> VariableIndex;
  NameIndex<ConstantEntry> ConstantIndex;
  // The first constant named ANS, kept right by every add, delete and reset of constants.
  ConstantEntry* LastResultEntry = nullptr;
  // The serial of the next entry added to either list.
  uint64_t NextSerial = 0;
  // Counts every addition and removal of an entry, so that what was looked up by name can tell
  // whether the names have changed since (a compiled program does).
  uint64_t NameChanges = 0;
  // The innermost walk over each list; every removal of an entry moves the walks that were to
  // reach it next on to the entry after it.
  ListWalk<VariableEntry>* InnermostVariableWalk = nullptr;
  ListWalk<ConstantEntry>* InnermostConstantWalk = nullptr;
};

}  // namespace kalk::NameStore
