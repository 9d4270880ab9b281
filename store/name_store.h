// NameStore: the variables and the constants, each a doubly linked list on the heap, looked up
// by name without regard to letter case. Outcomes go to StoreStatus; changes leave a message.
// Beside each list an index by name finds the first entry of a name in constant time, so the
// lists are changed only through the operations below; callers may read them.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/real80.h"
#include "runtime/short_text.h"

namespace kalk::NameStore {

struct VariableEntry {
  BoundedText<40> Name;  // upper case
  uint64_t Serial;       // the order of additions to the thread's store
  Real80 Value;
  VariableEntry* Prev;
  VariableEntry* Next;
};

struct ConstantEntry {
  BoundedText<20> Name;  // upper case, cut to 20
  BoundedText<50> Info;  // description with the unit in brackets, cut to 50
  uint64_t Serial;       // the order of additions to the thread's store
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

// StoreStatus values.
inline constexpr uint8_t StatusOk = 0;
inline constexpr uint8_t StatusNotFound = 1;
inline constexpr uint8_t StatusBadName = 2;
inline constexpr uint8_t StatusNoMemory = 3;

// The store belongs to the thread that uses it: every thread has its own lists, status and
// message.
extern constinit thread_local EntryList<VariableEntry> VariableList;
extern constinit thread_local EntryList<ConstantEntry> ConstantList;
extern constinit thread_local uint8_t StoreStatus;     // outcome of the last operation that reports one
extern constinit thread_local ShortText StoreMessage;  // the last change message, for a front end
extern constinit thread_local bool MessagePending;     // raised when an add or a delete writes StoreMessage

// --- constants ---

int32_t ConstantCount();
// The stored name of the entry at 1-based index (the first for index < 1; empty past the end).
ShortText ConstantName(int32_t index);
// The value of the first constant of that name; found and StoreStatus tell whether there was one.
Real80 ConstantValue(const ShortText& name, bool& found);
// The description of the first constant of that name.
ShortText ConstantInfo(const ShortText& name, bool& found);
// Whether a constant of that name exists; StoreStatus is left alone.
bool IsConstant(const ShortText& name);
// Appends a constant; returns the count afterwards. Status 0, 2 (bad first character) or 3.
int32_t AddConstant(const ShortText& name, const ShortText& info, Real80 value);
// The same without the message of the addition, for the start-up, where nobody is there to read
// it; true when the constant got in.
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
int32_t VariableCount();

// --- in-place changes, for front ends ---

// Sets the value of the first variable (constant) of that name; status 0, or 1 when none.
// No message is written.
bool SetVariableValue(const ShortText& name, Real80 value);
bool SetConstantValue(const ShortText& name, Real80 value);
// The first variable of that name takes value (status 0, no message), else AddVariable's; false if refused.
bool AssignVariable(const ShortText& name, Real80 value);
// SetConstantValue("ANS", value) without the lookup: the first constant named ANS; status 0, or 1 if none.
bool SetLastResult(Real80 value);

// --- fast lookups for the evaluator ---

// The first entry whose name equals key, which must be upper case already; nullptr when none.
// StoreStatus is left alone.
const VariableEntry* FindVariable(std::string_view upperKey);
const ConstantEntry* FindConstant(std::string_view upperKey);

// --- walks ---

// A walk over one list in its order that stays sound whatever the store does between two of
// its steps (a visitor that sets or deletes variables, clears the lists or stops the engine):
// an entry deleted before its turn is not reached, entries added after the walk began are not
// reached, and every other entry is reached once, in order. Walks may nest; they end on their
// thread in the reverse order of their beginnings.
template <class Entry>
struct ListWalk {
  Entry* Next;      // the entry of the next step, or nullptr
  uint64_t Bound;   // entries of this serial or later came after the walk began
  ListWalk* Outer;  // the walk that was going on when this one began
};

void BeginWalk(ListWalk<VariableEntry>& walk);
void BeginWalk(ListWalk<ConstantEntry>& walk);
// The entry of the next step, or nullptr when the walk is over.
const VariableEntry* WalkStep(ListWalk<VariableEntry>& walk);
const ConstantEntry* WalkStep(ListWalk<ConstantEntry>& walk);
void EndWalk(ListWalk<VariableEntry>& walk);
void EndWalk(ListWalk<ConstantEntry>& walk);

// --- lifetime ---

// Chains the store's exit handler and fills the constants list with the 42 predefined entries.
void NameStoreInit();
// The exit handler: puts the previous handler back and deletes every entry.
void NameStoreExit();

// The store of a thread in a library's host, which has no exit chain of ours: fills the calling
// thread's constants list with the 42 predefined entries and arranges that the thread's entries
// are released when the thread ends. False, with both lists empty, when memory ran out.
bool NameStoreStartThread();
// Releases every entry of the calling thread's store now; the store may be started again.
void NameStoreStopThread();

}  // namespace kalk::NameStore
