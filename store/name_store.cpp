#include "store/name_store.h"

#include <cstring>
#include <new>

#include "numtext/char_classes.h"
#include "numtext/num_text.h"
#include "runtime/runtime.h"

namespace kalk::NameStore {

namespace {

// --- the index by name ---

constexpr std::string_view LastResultName = "ANS";

// A key longer than this can match no stored name.
template <class Entry>
constexpr size_t NameCapacity = sizeof(Entry::Name.Chars);

__extension__ typedef unsigned __int128 WideProduct;

// Both halves of the full product folded together: every input bit reaches the low bits that
// choose the slot.
uint64_t FoldedProduct(uint64_t a, uint64_t b) {
  WideProduct product = static_cast<WideProduct>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

uint64_t Read8(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

uint64_t Read4(const char* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

// Up to 16 bytes as two words, from overlapping loads that stay inside the n bytes: no loop and
// no byte-by-byte copy for the short names that are nearly all of them.
void ReadShort(const char* bytes, size_t n, uint64_t& a, uint64_t& b) {
  if (n >= 8) {
    a = Read8(bytes);
    b = Read8(bytes + n - 8);
  } else if (n >= 4) {
    a = Read4(bytes);
    b = Read4(bytes + n - 4);
  } else {
    a = n == 0 ? 0
               : static_cast<uint64_t>(static_cast<uint8_t>(bytes[0])) << 16 |
                     static_cast<uint64_t>(static_cast<uint8_t>(bytes[n >> 1])) << 8 |
                     static_cast<uint8_t>(bytes[n - 1]);
    b = 0;
  }
}

// Sixteen bytes a step, one wide multiplication each, and two more to spread the last words and
// the length over every bit; names that differ in one digit land far apart.
inline uint64_t NameHash(std::string_view key) {
  constexpr uint64_t Mix0 = 0xA0761D6478BD642Fu, Mix1 = 0xE7037ED1A0B428DBu, Mix2 = 0x8EBC6AF09C88C6E3u;
  const char* bytes = key.data();
  size_t left = key.size();
  uint64_t seed = Mix2;
  uint64_t a, b;
  if (left <= 16) {
    ReadShort(bytes, left, a, b);
  } else {
    for (; left > 16; bytes += 16, left -= 16)
      seed = FoldedProduct(Read8(bytes) ^ Mix1, Read8(bytes + 8) ^ seed);
    a = Read8(bytes + left - 16);  // the last 16 bytes, overlapping the step before
    b = Read8(bytes + left - 8);
  }
  return FoldedProduct(FoldedProduct(a ^ Mix1, b ^ seed) ^ Mix0 ^ key.size(), Mix1);
}

// Equal bytes, compared a word at a time with the same overlapping loads.
bool SameBytes(const char* x, const char* y, size_t n) {
  if (n > 16) {
    for (size_t i = 0; i + 8 < n; i += 8)
      if (Read8(x + i) != Read8(y + i)) return false;
    return Read8(x + n - 8) == Read8(y + n - 8);
  }
  uint64_t xa, xb, ya, yb;
  ReadShort(x, n, xa, xb);
  ReadShort(y, n, ya, yb);
  return xa == ya && xb == yb;
}

template <class Entry>
IndexSlot<Entry>* SlotsOf(NameIndex<Entry>& index) {
  return index.Heap != nullptr ? index.Heap : index.Inline;
}

template <int Capacity>
bool SameName(const BoundedText<Capacity>& name, std::string_view key) {
  return name.Length == key.size() && SameBytes(name.Chars, key.data(), key.size());
}

// The slot that holds key, or the free slot where it would go. The table always has a free slot.
template <class Entry>
IndexSlot<Entry>* SlotFor(NameIndex<Entry>& index, std::string_view key, uint64_t hash) {
  IndexSlot<Entry>* slots = SlotsOf(index);
  const size_t mask = index.Mask;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    IndexSlot<Entry>& slot = slots[i];
    if (slot.First == nullptr || (slot.Hash == hash && SameName(slot.First->Name, key))) return &slot;
  }
}

// The slot of the first entry whose stored name equals key exactly, or nullptr. Stored names are
// upper case, so an upper-cased key makes the match case-insensitive.
template <class Entry>
IndexSlot<Entry>* IndexedSlot(NameIndex<Entry>& index, std::string_view key) {
  if (key.empty() || key.size() > NameCapacity<Entry> || index.Used == 0) return nullptr;
  IndexSlot<Entry>* slot = SlotFor(index, key, NameHash(key));
  return slot->First != nullptr ? slot : nullptr;
}

template <class Entry>
Entry* FindEntry(NameIndex<Entry>& index, std::string_view key) {
  IndexSlot<Entry>* slot = IndexedSlot(index, key);
  return slot != nullptr ? slot->First : nullptr;
}

template <class Entry>
Entry* FindByName(NameIndex<Entry>& index, const ShortText& name) {
  ShortText key = NumText::UpperText(name);
  return FindEntry(index, key.View());
}

// Twice the slots; false, with the index as it was, when no memory is left.
template <class Entry>
bool GrowIndex(Store& s, NameIndex<Entry>& index) {
  const size_t oldCount = index.Mask + 1;
  if (oldCount > SIZE_MAX / 2 / sizeof(IndexSlot<Entry>)) return false;
  const size_t newCount = oldCount * 2;
  void* block = s.Memory.Allocate(newCount * sizeof(IndexSlot<Entry>), s.Memory.Context);
  if (block == nullptr) return false;
  IndexSlot<Entry>* fresh = static_cast<IndexSlot<Entry>*>(block);
  for (size_t i = 0; i < newCount; ++i) new (&fresh[i]) IndexSlot<Entry>{};
  IndexSlot<Entry>* old = SlotsOf(index);
  const size_t mask = newCount - 1;
  for (size_t i = 0; i < oldCount; ++i) {
    if (old[i].First == nullptr) continue;
    size_t j = old[i].Hash & mask;
    while (fresh[j].First != nullptr) j = (j + 1) & mask;
    fresh[j] = old[i];
    old[i] = {};  // the inline table must be empty when it serves again
  }
  if (index.Heap != nullptr)
    s.Memory.Release(index.Heap, oldCount * sizeof(IndexSlot<Entry>), s.Memory.Context);
  index.Heap = fresh;
  index.Mask = mask;
  return true;
}

// Puts a new entry, not yet linked, into the index: behind the earlier entries of its name, or
// into a slot of its own. False, with the index as it was, when no memory is left.
template <class Entry>
bool IndexEntry(Store& s, NameIndex<Entry>& index, Entry* entry) {
  const std::string_view key = entry->Name.View();
  const uint64_t hash = NameHash(key);
  IndexSlot<Entry>* slot = SlotFor(index, key, hash);
  if (slot->First != nullptr) {
    void* block = s.Memory.Allocate(sizeof(LaterEntry<Entry>), s.Memory.Context);
    if (block == nullptr) return false;
    LaterEntry<Entry>* later = new (block) LaterEntry<Entry>{entry, nullptr};
    later->Next = slot->Later != nullptr ? slot->Later->Next : later;
    if (slot->Later != nullptr) slot->Later->Next = later;
    slot->Later = later;
    return true;
  }
  if ((index.Used + 1) * 4 > (index.Mask + 1) * 3) {
    if (!GrowIndex(s, index)) return false;
    slot = SlotFor(index, key, hash);
  }
  *slot = {entry, nullptr, hash};
  ++index.Used;
  return true;
}

// Frees a slot and moves up the slots behind it that would no longer be reached past the gap,
// so that a lookup may stop at the first free slot.
template <class Entry>
void FreeSlot(NameIndex<Entry>& index, IndexSlot<Entry>* slot) {
  IndexSlot<Entry>* slots = SlotsOf(index);
  const size_t mask = index.Mask;
  size_t hole = static_cast<size_t>(slot - slots);
  for (size_t next = (hole + 1) & mask; slots[next].First != nullptr; next = (next + 1) & mask) {
    const size_t home = slots[next].Hash & mask;
    // It may move into the hole when the hole lies on its way from home to where it is.
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      slots[hole] = slots[next];
      hole = next;
    }
  }
  slots[hole] = {};
  --index.Used;
}

// Takes the first entry of the slot's name out of the index; returns the entry of that name that
// is first now, or nullptr.
template <class Entry>
Entry* UnindexFirst(Store& s, NameIndex<Entry>& index, IndexSlot<Entry>* slot) {
  LaterEntry<Entry>* newest = slot->Later;
  if (newest == nullptr) {
    FreeSlot(index, slot);
    return nullptr;
  }
  LaterEntry<Entry>* oldest = newest->Next;
  slot->First = oldest->Item;
  if (oldest == newest) {
    slot->Later = nullptr;
  } else {
    newest->Next = oldest->Next;
  }
  oldest->~LaterEntry();
  s.Memory.Release(oldest, sizeof(LaterEntry<Entry>), s.Memory.Context);
  return slot->First;
}

// Releases everything the index holds and leaves it empty, on its inline table.
template <class Entry>
void ForgetIndex(Store& s, NameIndex<Entry>& index) {
  if (index.Used > 0) {
    IndexSlot<Entry>* slots = SlotsOf(index);
    for (size_t i = 0; i <= index.Mask; ++i) {
      if (LaterEntry<Entry>* newest = slots[i].Later) {
        LaterEntry<Entry>* later = newest->Next;
        newest->Next = nullptr;
        while (later != nullptr) {
          LaterEntry<Entry>* next = later->Next;
          later->~LaterEntry();
          s.Memory.Release(later, sizeof(LaterEntry<Entry>), s.Memory.Context);
          later = next;
        }
      }
      slots[i] = {};
    }
  }
  if (index.Heap != nullptr)
    s.Memory.Release(index.Heap, (index.Mask + 1) * sizeof(IndexSlot<Entry>), s.Memory.Context);
  index.Heap = nullptr;
  index.Mask = InlineSlots - 1;
  index.Used = 0;
}

// --- the lists ---

// The innermost walk over the list of Entry.
ListWalk<VariableEntry>*& InnermostWalk(Store& s, const VariableEntry*) { return s.InnermostVariableWalk; }
ListWalk<ConstantEntry>*& InnermostWalk(Store& s, const ConstantEntry*) { return s.InnermostConstantWalk; }

template <class Entry>
void MoveWalksPast(Store& s, const Entry* entry) {
  for (ListWalk<Entry>* walk = InnermostWalk(s, entry); walk != nullptr; walk = walk->Outer) {
    if (walk->Next == entry) walk->Next = entry->Next;
  }
}

// A list forgotten whole ends every walk over it.
template <class Entry>
void EndWalksOver(Store& s) {
  for (ListWalk<Entry>* walk = InnermostWalk(s, static_cast<const Entry*>(nullptr)); walk != nullptr;
       walk = walk->Outer)
    walk->Next = nullptr;
}

template <class Entry>
void BeginWalkOver(Store& s, const EntryList<Entry>& list, ListWalk<Entry>& walk) {
  ListWalk<Entry>*& innermost = InnermostWalk(s, static_cast<const Entry*>(nullptr));
  walk.Next = list.First;
  walk.Bound = s.NextSerial;
  walk.Outer = innermost;
  innermost = &walk;
}

template <class Entry>
const Entry* StepOf(ListWalk<Entry>& walk) {
  Entry* entry = walk.Next;
  // the entries are in the order of their serials: past the first new one, all are new
  if (entry == nullptr || entry->Serial >= walk.Bound) {
    walk.Next = nullptr;
    return nullptr;
  }
  walk.Next = entry->Next;
  return entry;
}

template <class Entry>
void EndWalkOf(Store& s, ListWalk<Entry>& walk) {
  InnermostWalk(s, static_cast<const Entry*>(nullptr)) = walk.Outer;
}

// Only the first character is tested: a letter (either case) or "_".
bool HasValidFirstChar(const ShortText& name) {
  return name.Length > 0 && NumText::Chars::Is(name.Chars[0], NumText::Chars::NameStart);
}

template <class Entry>
void LinkAtEnd(EntryList<Entry>& list, Entry* entry) {
  entry->Next = nullptr;
  entry->Prev = list.Last;
  if (list.Last == nullptr) {
    list.First = entry;
  } else {
    list.Last->Next = entry;
  }
  list.Last = entry;
  ++list.Count;
}

template <class Entry>
void Unlink(Store& s, EntryList<Entry>& list, Entry* entry) {
  MoveWalksPast(s, entry);
  ++s.NameChanges;
  if (entry->Prev != nullptr) {
    entry->Prev->Next = entry->Next;
  } else {
    list.First = entry->Next;
  }
  if (entry->Next != nullptr) {
    entry->Next->Prev = entry->Prev;
  } else {
    list.Last = entry->Prev;
  }
}

// A new entry named name, upper-cased, indexed and linked at the end; its other fields are the
// caller's to fill. nullptr with StoreStatus 2 for a bad first character or 3 when no memory is
// left, with nothing changed.
template <class Entry>
Entry* AppendEntry(Store& s, EntryList<Entry>& list, NameIndex<Entry>& index, const ShortText& name) {
  if (!HasValidFirstChar(name)) {
    s.StoreStatus = StatusBadName;
    return nullptr;
  }
  void* block = s.Memory.Allocate(sizeof(Entry), s.Memory.Context);
  if (block == nullptr) {
    s.StoreStatus = StatusNoMemory;
    return nullptr;
  }
  Entry* entry = new (block) Entry;
  entry->Name = NumText::UpperText(name);
  entry->Serial = s.NextSerial++;
  ++s.NameChanges;
  if (!IndexEntry(s, index, entry)) {
    entry->~Entry();
    s.Memory.Release(entry, sizeof(Entry), s.Memory.Context);
    s.StoreStatus = StatusNoMemory;
    return nullptr;
  }
  LinkAtEnd(list, entry);
  return entry;
}

// The message of an addition, with the name exactly as the caller wrote it.
void ReportAdded(Store& s, const ShortText& name, Real80 value) {
  ShortText message(VariableAddedHead);
  message.Append(name.View());
  message.Append('=');
  message.Append(NumText::FormatNumber(value).View());
  s.StoreMessage = message;
  s.MessagePending = true;
  s.StoreStatus = StatusOk;
}

// Removes the first entry of that name. When watched points at the removed entry, it moves on to
// the entry of the same name that is first now (or nullptr).
template <class Entry>
bool DeleteEntry(Store& s, EntryList<Entry>& list, NameIndex<Entry>& index, const ShortText& name,
                 std::string_view messageHead, Entry** watched) {
  ShortText key = NumText::UpperText(name);
  IndexSlot<Entry>* slot = IndexedSlot(index, key.View());
  if (slot == nullptr) {
    s.StoreStatus = StatusNotFound;
    return false;
  }
  Entry* entry = slot->First;
  // The text is made before the release: the name passed may be a copy of the entry's own.
  ShortText message(messageHead);
  message.Append(name.View());
  Entry* nowFirst = UnindexFirst(s, index, slot);
  if (watched != nullptr && *watched == entry) *watched = nowFirst;
  Unlink(s, list, entry);
  entry->~Entry();
  s.Memory.Release(entry, sizeof(Entry), s.Memory.Context);
  s.MessagePending = true;
  --list.Count;
  if (list.Count == 0) ForgetIndex(s, index);  // a table grown for many names goes with the last
  s.StoreMessage = message;
  s.StoreStatus = StatusOk;
  return true;
}

// Deletes the first entry over and over, as a delete by its own name would, and the count drives
// the loop; but no step looks the name up: the index goes whole after the last entry. What is
// left is what the deletes leave: the message of the last, status 0, and no ANS.
template <class Entry>
void ClearList(Store& s, EntryList<Entry>& list, NameIndex<Entry>& index, std::string_view messageHead,
               Entry** watched) {
  if (list.Count <= 0 || list.First == nullptr) return;
  decltype(Entry::Name) name;
  while (list.Count > 0 && list.First != nullptr) {
    Entry* entry = list.First;
    name = entry->Name;
    Unlink(s, list, entry);
    entry->~Entry();
    s.Memory.Release(entry, sizeof(Entry), s.Memory.Context);
    --list.Count;
  }
  ForgetIndex(s, index);
  if (watched != nullptr) *watched = nullptr;
  ShortText message(messageHead);
  message.Append(name.View());
  s.StoreMessage = message;
  s.MessagePending = true;
  s.StoreStatus = StatusOk;
}

template <class Entry>
bool SetEntryValue(Store& s, Entry* entry, Real80 value) {
  if (entry == nullptr) {
    s.StoreStatus = StatusNotFound;
    return false;
  }
  entry->Value = value;
  s.StoreStatus = StatusOk;
  return true;
}

}  // namespace

// --- constants ---

int32_t Store::ConstantCount() const { return ConstantList.Count; }

ShortText Store::ConstantName(int32_t index) const {
  if (index > ConstantList.Count) return ShortText();
  const ConstantEntry* entry = ConstantList.First;
  for (int32_t step = 1; step < index && entry != nullptr; ++step) entry = entry->Next;
  return entry != nullptr ? ShortText(entry->Name) : ShortText();
}

Real80 Store::ConstantValue(const ShortText& name, bool& found) {
  const ConstantEntry* entry = FindByName(ConstantIndex, name);
  found = entry != nullptr;
  StoreStatus = found ? StatusOk : StatusNotFound;
  return found ? entry->Value : 0.0L;
}

ShortText Store::ConstantInfo(const ShortText& name, bool& found) {
  const ConstantEntry* entry = FindByName(ConstantIndex, name);
  found = entry != nullptr;
  StoreStatus = found ? StatusOk : StatusNotFound;
  return found ? ShortText(entry->Info) : ShortText();
}

bool Store::IsConstant(const ShortText& name) { return FindByName(ConstantIndex, name) != nullptr; }

int32_t Store::AddConstant(const ShortText& name, const ShortText& info, Real80 value) {
  if (!AddConstantQuietly(name, info, value)) return ConstantList.Count;
  ReportAdded(*this, name, value);
  return ConstantList.Count;
}

bool Store::AddConstantQuietly(const ShortText& name, const ShortText& info, Real80 value) {
  ConstantEntry* entry = AppendEntry(*this, ConstantList, ConstantIndex, name);
  if (entry == nullptr) return false;
  entry->Info = info;
  entry->Value = value;
  // With no ANS before it, this one is the first of its name.
  if (LastResultEntry == nullptr && entry->Name.View() == LastResultName) LastResultEntry = entry;
  StoreStatus = StatusOk;
  return true;
}

bool Store::DeleteConstant(const ShortText& name) {
  return DeleteEntry(*this, ConstantList, ConstantIndex, name, ConstantDeletedHead, &LastResultEntry);
}

void Store::ClearConstants() {
  ClearList(*this, ConstantList, ConstantIndex, ConstantDeletedHead, &LastResultEntry);
}

void Store::ResetConstantList() {
  EndWalksOver<ConstantEntry>(*this);
  ++NameChanges;
  ConstantList = {nullptr, nullptr, 0};
  ForgetIndex(*this, ConstantIndex);
  LastResultEntry = nullptr;
  StoreStatus = StatusOk;
}

// --- variables ---

Real80 Store::VariableValue(const ShortText& name, bool& found) {
  const VariableEntry* entry = FindByName(VariableIndex, name);
  found = entry != nullptr;
  StoreStatus = found ? StatusOk : StatusNotFound;
  return found ? entry->Value : 0.0L;
}

bool Store::IsVariable(const ShortText& name) { return FindByName(VariableIndex, name) != nullptr; }

int32_t Store::AddVariable(const ShortText& name, Real80 value) {
  VariableEntry* entry = AppendEntry(*this, VariableList, VariableIndex, name);
  if (entry == nullptr) return VariableList.Count;
  entry->Value = value;
  ReportAdded(*this, name, value);
  return VariableList.Count;
}

bool Store::DeleteVariable(const ShortText& name) {
  return DeleteEntry<VariableEntry>(*this, VariableList, VariableIndex, name, VariableDeletedHead, nullptr);
}

void Store::ClearVariables() {
  ClearList<VariableEntry>(*this, VariableList, VariableIndex, VariableDeletedHead, nullptr);
}

void Store::ResetVariableList() {
  EndWalksOver<VariableEntry>(*this);
  ++NameChanges;
  VariableList = {nullptr, nullptr, 0};
  ForgetIndex(*this, VariableIndex);
  StoreStatus = StatusOk;
}

int32_t Store::VariableCount() const { return VariableList.Count; }

// --- in-place changes ---

bool Store::SetVariableValue(const ShortText& name, Real80 value) {
  return SetEntryValue(*this, FindByName(VariableIndex, name), value);
}

bool Store::SetConstantValue(const ShortText& name, Real80 value) {
  return SetEntryValue(*this, FindByName(ConstantIndex, name), value);
}

bool Store::AssignVariable(const ShortText& name, Real80 value) {
  if (VariableEntry* entry = FindByName(VariableIndex, name)) return SetEntryValue(*this, entry, value);
  // A name over 40 characters finds nothing and is appended cut, as IsVariable and AddVariable
  // would do.
  AddVariable(name, value);
  return StoreStatus == StatusOk;
}

bool Store::SetLastResult(Real80 value) { return SetEntryValue(*this, LastResultEntry, value); }

// --- walks ---

void Store::BeginWalk(ListWalk<VariableEntry>& walk) { BeginWalkOver(*this, VariableList, walk); }
void Store::BeginWalk(ListWalk<ConstantEntry>& walk) { BeginWalkOver(*this, ConstantList, walk); }
const VariableEntry* Store::WalkStep(ListWalk<VariableEntry>& walk) { return StepOf(walk); }
const ConstantEntry* Store::WalkStep(ListWalk<ConstantEntry>& walk) { return StepOf(walk); }
void Store::EndWalk(ListWalk<VariableEntry>& walk) { EndWalkOf(*this, walk); }
void Store::EndWalk(ListWalk<ConstantEntry>& walk) { EndWalkOf(*this, walk); }

// --- fast lookups ---

const VariableEntry* Store::FindVariable(std::string_view upperKey) {
  return FindEntry(VariableIndex, upperKey);
}

const ConstantEntry* Store::FindConstant(std::string_view upperKey) {
  return FindEntry(ConstantIndex, upperKey);
}

}  // namespace kalk::NameStore
