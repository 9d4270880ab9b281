#include "store/name_store.h"

#include <cstring>
#include <new>

#include "numtext/num_text.h"
#include "runtime/runtime.h"

namespace kalk::NameStore {

constinit thread_local EntryList<VariableEntry> VariableList = {nullptr, nullptr, 0};
constinit thread_local EntryList<ConstantEntry> ConstantList = {nullptr, nullptr, 0};
constinit thread_local uint8_t StoreStatus = StatusOk;
constinit thread_local ShortText StoreMessage{Zeroed};
constinit thread_local bool MessagePending = false;

namespace {

// The first entry whose stored name equals key exactly. Stored names are upper case, so an
// upper-cased key makes the match case-insensitive.
template <class Entry>
Entry* FindEntry(const EntryList<Entry>& list, std::string_view key) {
  // The length and the first byte reject most entries before the bytes are compared.
  for (Entry* entry = list.First; entry != nullptr; entry = entry->Next) {
    const auto& name = entry->Name;
    if (name.Length != key.size()) continue;
    if (key.empty() || (name.Chars[0] == key[0] && std::memcmp(name.Chars, key.data(), key.size()) == 0))
      return entry;
  }
  return nullptr;
}

template <class Entry>
Entry* FindByName(const EntryList<Entry>& list, const ShortText& name) {
  ShortText key = NumText::UpperText(name);
  return FindEntry(list, key.View());
}

// Only the first character is tested: a letter (either case) or "_".
bool HasValidFirstChar(const ShortText& name) {
  int first = name.At(1);
  if (first >= 'a' && first <= 'z') first -= 'a' - 'A';
  return (first >= 'A' && first <= 'Z') || first == '_';
}

// A new entry named name, upper-cased, not yet linked; nullptr with StoreStatus 2 for a bad
// first character or 3 when no memory is left.
template <class Entry>
Entry* NewEntry(const ShortText& name) {
  if (!HasValidFirstChar(name)) {
    StoreStatus = StatusBadName;
    return nullptr;
  }
  void* block = Runtime::Allocate(sizeof(Entry));
  if (block == nullptr) {
    StoreStatus = StatusNoMemory;
    return nullptr;
  }
  Entry* entry = new (block) Entry;
  entry->Name = NumText::UpperText(name);
  return entry;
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
void Unlink(EntryList<Entry>& list, Entry* entry) {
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

// The message of an addition, with the name exactly as the caller wrote it.
void ReportAdded(const ShortText& name, Real80 value) {
  ShortText message("Nova promenna ");
  message.Append(name.View());
  message.Append('=');
  message.Append(NumText::FormatNumber(value).View());
  StoreMessage = message;
  MessagePending = true;
  StoreStatus = StatusOk;
}

template <class Entry>
bool DeleteEntry(EntryList<Entry>& list, const ShortText& name, std::string_view messageHead) {
  Entry* entry = FindByName(list, name);
  if (entry == nullptr) {
    StoreStatus = StatusNotFound;
    return false;
  }
  // The text is made before the release: the name passed may be a copy of the entry's own.
  ShortText message(messageHead);
  message.Append(name.View());
  Unlink(list, entry);
  entry->~Entry();
  Runtime::Release(entry);
  MessagePending = true;
  --list.Count;
  StoreMessage = message;
  StoreStatus = StatusOk;
  return true;
}

// Deletes the first entry over and over; the count drives the loop.
template <class Entry>
void ClearList(EntryList<Entry>& list, bool (*deleteByName)(const ShortText&)) {
  while (list.Count > 0 && list.First != nullptr) {
    ShortText name(list.First->Name);
    deleteByName(name);
  }
}

template <class Entry>
bool SetValue(const EntryList<Entry>& list, const ShortText& name, Real80 value) {
  Entry* entry = FindByName(list, name);
  if (entry == nullptr) {
    StoreStatus = StatusNotFound;
    return false;
  }
  entry->Value = value;
  StoreStatus = StatusOk;
  return true;
}

}  // namespace

// --- constants ---

int32_t ConstantCount() { return ConstantList.Count; }

ShortText ConstantName(int32_t index) {
  if (index > ConstantList.Count) return ShortText();
  const ConstantEntry* entry = ConstantList.First;
  for (int32_t step = 1; step < index && entry != nullptr; ++step) entry = entry->Next;
  return entry != nullptr ? ShortText(entry->Name) : ShortText();
}

Real80 ConstantValue(const ShortText& name, bool& found) {
  const ConstantEntry* entry = FindByName(ConstantList, name);
  found = entry != nullptr;
  StoreStatus = found ? StatusOk : StatusNotFound;
  return found ? entry->Value : 0.0L;
}

ShortText ConstantInfo(const ShortText& name, bool& found) {
  const ConstantEntry* entry = FindByName(ConstantList, name);
  found = entry != nullptr;
  StoreStatus = found ? StatusOk : StatusNotFound;
  return found ? ShortText(entry->Info) : ShortText();
}

bool IsConstant(const ShortText& name) { return FindByName(ConstantList, name) != nullptr; }

int32_t AddConstant(const ShortText& name, const ShortText& info, Real80 value) {
  ConstantEntry* entry = NewEntry<ConstantEntry>(name);
  if (entry == nullptr) return ConstantList.Count;
  entry->Info = info;
  entry->Value = value;
  LinkAtEnd(ConstantList, entry);
  ReportAdded(name, value);
  return ConstantList.Count;
}

bool DeleteConstant(const ShortText& name) { return DeleteEntry(ConstantList, name, "Zrusena konstanta "); }

void ClearConstants() { ClearList(ConstantList, DeleteConstant); }

void ResetConstantList() {
  ConstantList = {nullptr, nullptr, 0};
  StoreStatus = StatusOk;
}

// --- variables ---

Real80 VariableValue(const ShortText& name, bool& found) {
  const VariableEntry* entry = FindByName(VariableList, name);
  found = entry != nullptr;
  StoreStatus = found ? StatusOk : StatusNotFound;
  return found ? entry->Value : 0.0L;
}

bool IsVariable(const ShortText& name) { return FindByName(VariableList, name) != nullptr; }

int32_t AddVariable(const ShortText& name, Real80 value) {
  VariableEntry* entry = NewEntry<VariableEntry>(name);
  if (entry == nullptr) return VariableList.Count;
  entry->Value = value;
  LinkAtEnd(VariableList, entry);
  ReportAdded(name, value);
  return VariableList.Count;
}

bool DeleteVariable(const ShortText& name) { return DeleteEntry(VariableList, name, "Zrusena promenna "); }

void ClearVariables() { ClearList(VariableList, DeleteVariable); }

void ResetVariableList() {
  VariableList = {nullptr, nullptr, 0};
  StoreStatus = StatusOk;
}

int32_t VariableCount() { return VariableList.Count; }

// --- in-place changes ---

bool SetVariableValue(const ShortText& name, Real80 value) { return SetValue(VariableList, name, value); }

bool SetConstantValue(const ShortText& name, Real80 value) { return SetValue(ConstantList, name, value); }

// --- fast lookups ---

const VariableEntry* FindVariable(std::string_view upperKey) { return FindEntry(VariableList, upperKey); }

const ConstantEntry* FindConstant(std::string_view upperKey) { return FindEntry(ConstantList, upperKey); }

}  // namespace kalk::NameStore
