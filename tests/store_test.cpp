#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/runtime.h"
#include "store/name_store.h"
#include "tests/counting_heap.h"
#include "tests/test_support.h"

namespace kalk {
namespace {

using namespace NameStore;

using TestSupport::Bits;

// Walks a list both ways and checks every invariant; returns the names in list order.
template <class Entry>
std::vector<std::string> CheckedNames(const EntryList<Entry>& list) {
  std::vector<std::string> names;
  EXPECT_EQ(list.First == nullptr, list.Last == nullptr) << "both ends set or both empty";
  EXPECT_GE(list.Count, 0);
  if (list.First == nullptr) {
    EXPECT_EQ(list.Count, 0);
    return names;
  }
  EXPECT_EQ(list.First->Prev, nullptr);
  EXPECT_EQ(list.Last->Next, nullptr);
  std::vector<const Entry*> forward;
  for (const Entry* e = list.First; e != nullptr && forward.size() <= static_cast<size_t>(list.Count);
       e = e->Next) {
    if (e->Next != nullptr) {
      EXPECT_EQ(e->Next->Prev, e);
    }
    forward.push_back(e);
    names.emplace_back(e->Name.View());
  }
  EXPECT_EQ(forward.size(), static_cast<size_t>(list.Count)) << "count equals the entries";
  EXPECT_EQ(forward.back(), list.Last);
  std::vector<const Entry*> backward;
  for (const Entry* e = list.Last; e != nullptr && backward.size() <= forward.size(); e = e->Prev) {
    backward.push_back(e);
  }
  EXPECT_EQ(std::vector<const Entry*>(backward.rbegin(), backward.rend()), forward);
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ',';
    text += name;
  }
  return text;
}

// The constants list as ConstantName yields it, checked against the links.
std::string ConstantNames(const Store& names) {
  std::vector<std::string> listed = CheckedNames(names.ConstantList);
  std::vector<std::string> byIndex;
  for (int32_t i = 1; i <= names.ConstantCount(); ++i) byIndex.emplace_back(names.ConstantName(i).View());
  EXPECT_EQ(byIndex, listed);
  EXPECT_EQ(names.ConstantName(names.ConstantCount() + 1).View(), "");
  EXPECT_EQ(names.ConstantName(0).View(), listed.empty() ? "" : listed.front());
  EXPECT_EQ(names.ConstantName(-7).View(), listed.empty() ? "" : listed.front());
  return Joined(listed);
}

std::string VariableNames(const Store& names) {
  std::vector<std::string> listed = CheckedNames(names.VariableList);
  EXPECT_EQ(names.VariableCount(), static_cast<int32_t>(listed.size()));
  return Joined(listed);
}

// Each test has a store of its own on a counting heap, and leaves none of its entries behind.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { Names.Memory = Memory.Heap(); }
  void TearDown() override {
    Memory.ScheduleFailure(0);
    Names.ClearVariables();
    Names.ClearConstants();
    EXPECT_EQ(Memory.LiveBlocks(), 0) << "every entry released";
    EXPECT_EQ(Memory.BadReleases(), 0) << "every block released with its size";
  }
  TestSupport::CountingHeap Memory;
  Store Names;
};

enum class Op {
  AddConstant,
  AddVariable,
  DeleteConstant,
  DeleteVariable,
  ConstantValue,
  VariableValue,
  ConstantInfo,
  IsConstant,
  IsVariable,
  SetConstant,
  SetVariable,
  ClearConstants,
  ClearVariables,
  AssignVariable,
  SetLastResult,
};

constexpr int Unchanged = -1;                 // for Status: StoreStatus left alone
const std::string Untouched = "<untouched>";  // for Message: StoreMessage and MessagePending left alone

struct Step {
  const char* Note;
  Op Action;
  std::string Name;       // as passed
  std::string Info;       // passed to AddConstant, expected from ConstantInfo
  Real80 Value;           // passed to adds and sets, expected from value lookups
  int32_t Result;         // the count from an add, 1 or 0 for a boolean or a found flag
  int Status;             // StoreStatus afterwards, or Unchanged
  std::string Message;    // StoreMessage afterwards, or Untouched
  std::string Constants;  // stored names in list order
  std::string Variables;
};

const std::string Name25 = "abcdefghijklmnopqrstuvwxy";
const std::string Name45 = "v23456789012345678901234567890123456789012345";
const std::string Name45Stored = "V234567890123456789012345678901234567890";
// The lists as the variable rows find and leave them.
const std::string ConstantsLeft = "ABCDEFGHIJKLMNOPQRST,_X,Z,DUP,QQQQQQQQQQQQQQQQQQQQ";
const std::string ThreeVariables = "X,Z," + Name45Stored;
const std::string TwoVariables = "X," + Name45Stored;
const std::string Info60 = "0123456789012345678901234567890123456789012345678901234567890";
const std::string LongName = std::string(250, 'q');

const std::vector<Step> Steps = {
    // An empty store.
    {"empty: no constant", Op::IsConstant, "pi", "", 0, 0, Unchanged, Untouched, "", ""},
    {"empty: value not found", Op::ConstantValue, "pi", "", 0, 0, 1, Untouched, "", ""},
    {"empty: info not found", Op::ConstantInfo, "pi", "", 0, 0, 1, Untouched, "", ""},
    {"empty: delete refused", Op::DeleteConstant, "pi", "", 0, 0, 1, Untouched, "", ""},
    {"empty: clear does nothing", Op::ClearConstants, "", "", 0, 0, Unchanged, Untouched, "", ""},
    {"empty: no variable", Op::VariableValue, "x", "", 0, 0, 1, Untouched, "", ""},
    {"empty: variable clear does nothing", Op::ClearVariables, "", "", 0, 0, Unchanged, Untouched, "", ""},

    // Adding: stored upper case, message with the name as passed.
    {"first constant", Op::AddConstant, "pi", "Ludolfovo cislo", 3.25L, 1, 0, "Nova promenna pi= 3.25", "PI",
     ""},
    {"lookup Pi", Op::ConstantValue, "Pi", "", 3.25L, 1, 0, Untouched, "PI", ""},
    {"lookup PI", Op::ConstantValue, "PI", "", 3.25L, 1, 0, Untouched, "PI", ""},
    {"info by pI", Op::ConstantInfo, "pI", "Ludolfovo cislo", 0, 1, 0, Untouched, "PI", ""},
    {"IsConstant leaves the status", Op::IsConstant, "pi", "", 0, 1, Unchanged, Untouched, "PI", ""},
    {"lower-case name kept in message", Op::AddConstant, "abc", "x [m]", 2, 2, 0, "Nova promenna abc= 2",
     "PI,ABC", ""},
    {"name cut to 20", Op::AddConstant, Name25, "", -0.5L, 3, 0,
     "Nova promenna abcdefghijklmnopqrstuvwxy= -0.5", "PI,ABC,ABCDEFGHIJKLMNOPQRST", ""},
    {"full 25-character key misses", Op::ConstantValue, Name25, "", 0, 0, 1, Untouched,
     "PI,ABC,ABCDEFGHIJKLMNOPQRST", ""},
    {"first 20 characters hit", Op::ConstantValue, Name25.substr(0, 20), "", -0.5L, 1, 0, Untouched,
     "PI,ABC,ABCDEFGHIJKLMNOPQRST", ""},
    {"IsConstant also misses the long key", Op::IsConstant, Name25, "", 0, 0, Unchanged, Untouched,
     "PI,ABC,ABCDEFGHIJKLMNOPQRST", ""},

    // Refused names: only the first character is tested.
    {"digit first", Op::AddConstant, "1x", "", 1, 3, 2, Untouched, "PI,ABC,ABCDEFGHIJKLMNOPQRST", ""},
    {"blank first", Op::AddConstant, " x", "", 1, 3, 2, Untouched, "PI,ABC,ABCDEFGHIJKLMNOPQRST", ""},
    {"minus first", Op::AddConstant, "-x", "", 1, 3, 2, Untouched, "PI,ABC,ABCDEFGHIJKLMNOPQRST", ""},
    {"empty name", Op::AddConstant, "", "", 1, 3, 2, Untouched, "PI,ABC,ABCDEFGHIJKLMNOPQRST", ""},
    {"high byte first", Op::AddConstant, "\xE1x", "", 1, 3, 2, Untouched, "PI,ABC,ABCDEFGHIJKLMNOPQRST", ""},
    {"underscore first", Op::AddConstant, "_x", "", 1, 4, 0, "Nova promenna _x= 1",
     "PI,ABC,ABCDEFGHIJKLMNOPQRST,_X", ""},
    {"digit and blank later", Op::AddConstant, "x1 y", Info60, 0.1L, 5, 0, "Nova promenna x1 y= 0.1",
     "PI,ABC,ABCDEFGHIJKLMNOPQRST,_X,X1 Y", ""},
    {"info cut to 50", Op::ConstantInfo, "X1 Y", Info60.substr(0, 50), 0, 1, 0, Untouched,
     "PI,ABC,ABCDEFGHIJKLMNOPQRST,_X,X1 Y", ""},

    // Deletes in the middle, at the end and at the start.
    {"delete in the middle", Op::DeleteConstant, "Abc", "", 0, 1, 0, "Zrusena konstanta Abc",
     "PI,ABCDEFGHIJKLMNOPQRST,_X,X1 Y", ""},
    {"delete the last", Op::DeleteConstant, "x1 y", "", 0, 1, 0, "Zrusena konstanta x1 y",
     "PI,ABCDEFGHIJKLMNOPQRST,_X", ""},
    {"added after the new last", Op::AddConstant, "z", "", 7, 4, 0, "Nova promenna z= 7",
     "PI,ABCDEFGHIJKLMNOPQRST,_X,Z", ""},
    {"missing name leaves the message", Op::DeleteConstant, "abc", "", 0, 0, 1, Untouched,
     "PI,ABCDEFGHIJKLMNOPQRST,_X,Z", ""},
    {"delete the first by the key pi", Op::DeleteConstant, "pi", "", 0, 1, 0, "Zrusena konstanta pi",
     "ABCDEFGHIJKLMNOPQRST,_X,Z", ""},

    // Duplicates: the earlier entry hides the later one until it is deleted.
    {"first dup", Op::AddConstant, "dup", "earlier", 1, 4, 0, "Nova promenna dup= 1",
     "ABCDEFGHIJKLMNOPQRST,_X,Z,DUP", ""},
    {"second dup", Op::AddConstant, "DUP", "later", 2, 5, 0, "Nova promenna DUP= 2",
     "ABCDEFGHIJKLMNOPQRST,_X,Z,DUP,DUP", ""},
    {"lookup finds the earlier", Op::ConstantValue, "Dup", "", 1, 1, 0, Untouched,
     "ABCDEFGHIJKLMNOPQRST,_X,Z,DUP,DUP", ""},
    {"info of the earlier", Op::ConstantInfo, "dup", "earlier", 0, 1, 0, Untouched,
     "ABCDEFGHIJKLMNOPQRST,_X,Z,DUP,DUP", ""},
    {"set changes the earlier", Op::SetConstant, "dup", "", 1.5L, 1, 0, Untouched,
     "ABCDEFGHIJKLMNOPQRST,_X,Z,DUP,DUP", ""},
    {"earlier holds the new value", Op::ConstantValue, "DUP", "", 1.5L, 1, 0, Untouched,
     "ABCDEFGHIJKLMNOPQRST,_X,Z,DUP,DUP", ""},
    {"delete removes the earlier", Op::DeleteConstant, "dUp", "", 0, 1, 0, "Zrusena konstanta dUp",
     "ABCDEFGHIJKLMNOPQRST,_X,Z,DUP", ""},
    {"later one revealed", Op::ConstantInfo, "dup", "later", 0, 1, 0, Untouched,
     "ABCDEFGHIJKLMNOPQRST,_X,Z,DUP", ""},
    {"later value", Op::ConstantValue, "dup", "", 2, 1, 0, Untouched, "ABCDEFGHIJKLMNOPQRST,_X,Z,DUP", ""},
    {"set of a missing constant", Op::SetConstant, "nope", "", 9, 0, 1, Untouched,
     "ABCDEFGHIJKLMNOPQRST,_X,Z,DUP", ""},

    // The whole message is cut to 255 characters.
    {"long name", Op::AddConstant, LongName, "", 12345, 5, 0, ("Nova promenna " + LongName).substr(0, 255),
     "ABCDEFGHIJKLMNOPQRST,_X,Z,DUP,QQQQQQQQQQQQQQQQQQQQ", ""},

    // Variables: their own list, names cut to 40, the same checks and messages.
    {"variable hides nothing of the constants", Op::IsVariable, "z", "", 0, 0, Unchanged, Untouched,
     ConstantsLeft, ""},
    {"first variable", Op::AddVariable, "x", "", 2, 1, 0, "Nova promenna x= 2", ConstantsLeft, "X"},
    {"variable named like a constant", Op::AddVariable, "Z", "", -3, 2, 0, "Nova promenna Z= -3",
     ConstantsLeft, "X,Z"},
    {"variable name cut to 40", Op::AddVariable, Name45, "", 0.25L, 3, 0,
     "Nova promenna " + Name45 + "= 0.25", ConstantsLeft, ThreeVariables},
    {"45-character key misses", Op::VariableValue, Name45, "", 0, 0, 1, Untouched, ConstantsLeft,
     ThreeVariables},
    {"40-character key hits", Op::VariableValue, Name45.substr(0, 40), "", 0.25L, 1, 0, Untouched,
     ConstantsLeft, ThreeVariables},
    {"bad variable name", Op::AddVariable, "9x", "", 1, 3, 2, Untouched, ConstantsLeft, ThreeVariables},
    {"IsVariable leaves the status", Op::IsVariable, "X", "", 0, 1, Unchanged, Untouched, ConstantsLeft,
     ThreeVariables},
    {"reassign in place", Op::SetVariable, "x", "", 1024, 1, 0, Untouched, ConstantsLeft, ThreeVariables},
    {"new value read back", Op::VariableValue, "X", "", 1024, 1, 0, Untouched, ConstantsLeft, ThreeVariables},
    {"constant of the same name untouched", Op::ConstantValue, "z", "", 7, 1, 0, Untouched, ConstantsLeft,
     ThreeVariables},
    {"set of a missing variable", Op::SetVariable, "y", "", 1, 0, 1, Untouched, ConstantsLeft,
     ThreeVariables},
    {"delete a middle variable", Op::DeleteVariable, "z", "", 0, 1, 0, "Zrusena promenna z", ConstantsLeft,
     TwoVariables},
    {"delete a missing variable", Op::DeleteVariable, "z", "", 0, 0, 1, Untouched, ConstantsLeft,
     TwoVariables},

    // Assigning: the first of the name changes in place, a new name is added with its message.
    {"assign changes x in place", Op::AssignVariable, "x", "", 5, 1, 0, Untouched, ConstantsLeft,
     TwoVariables},
    {"assigned value read back", Op::VariableValue, "X", "", 5, 1, 0, Untouched, ConstantsLeft, TwoVariables},
    {"assign adds a new name", Op::AssignVariable, "w", "", 6, 1, 0, "Nova promenna w= 6", ConstantsLeft,
     TwoVariables + ",W"},
    {"delete the assigned one", Op::DeleteVariable, "W", "", 0, 1, 0, "Zrusena promenna W", ConstantsLeft,
     TwoVariables},
    {"assign refuses a bad name", Op::AssignVariable, "1w", "", 6, 0, 2, Untouched, ConstantsLeft,
     TwoVariables},
    // as IsVariable then AddVariable: the long key finds nothing, so a hidden twin is appended
    {"assign with a 45-character name", Op::AssignVariable, Name45, "", 0.5L, 1, 0,
     "Nova promenna " + Name45 + "= 0.5", ConstantsLeft, TwoVariables + "," + Name45Stored},
    {"the earlier twin still answers", Op::VariableValue, Name45.substr(0, 40), "", 0.25L, 1, 0, Untouched,
     ConstantsLeft, TwoVariables + "," + Name45Stored},
    {"clear variables, last message names the last", Op::ClearVariables, "", "", 0, 0, 0,
     "Zrusena promenna " + Name45Stored, ConstantsLeft, ""},

    // The last result goes to the first constant named ANS, found without a lookup.
    {"no ANS: last result refused", Op::SetLastResult, "", "", 4, 0, 1, Untouched, ConstantsLeft, ""},
    {"first ANS", Op::AddConstant, "Ans", "", 1, 6, 0, "Nova promenna Ans= 1", ConstantsLeft + ",ANS", ""},
    {"second ANS", Op::AddConstant, "ans", "", 2, 7, 0, "Nova promenna ans= 2", ConstantsLeft + ",ANS,ANS",
     ""},
    {"last result to the first ANS", Op::SetLastResult, "", "", 8, 1, 0, Untouched,
     ConstantsLeft + ",ANS,ANS", ""},
    {"first ANS holds it", Op::ConstantValue, "ans", "", 8, 1, 0, Untouched, ConstantsLeft + ",ANS,ANS", ""},
    {"delete the first ANS", Op::DeleteConstant, "ANS", "", 0, 1, 0, "Zrusena konstanta ANS",
     ConstantsLeft + ",ANS", ""},
    {"second ANS kept its value", Op::ConstantValue, "ans", "", 2, 1, 0, Untouched, ConstantsLeft + ",ANS",
     ""},
    {"last result to the second ANS", Op::SetLastResult, "", "", 9, 1, 0, Untouched, ConstantsLeft + ",ANS",
     ""},
    {"second ANS holds it", Op::ConstantValue, "ANS", "", 9, 1, 0, Untouched, ConstantsLeft + ",ANS", ""},

    // Clearing deletes from the first on, each message with the stored name.
    {"clear constants", Op::ClearConstants, "", "", 0, 0, 0, "Zrusena konstanta ANS", "", ""},
    {"no ANS after the clear", Op::SetLastResult, "", "", 1, 0, 1, Untouched, "", ""},
};

TEST_F(StoreTest, OperationsFollowTheirTableOfCases) {
  for (const Step& step : Steps) {
    SCOPED_TRACE(step.Note);
    const uint8_t statusSentinel = 0xEE;
    const ShortText messageSentinel("(no message)");
    Names.StoreStatus = statusSentinel;
    Names.StoreMessage = messageSentinel;
    Names.MessagePending = false;

    ShortText name(step.Name);
    bool found = false;
    int32_t result = -99;
    Real80 value = 0;
    ShortText info;
    switch (step.Action) {
      case Op::AddConstant:
        result = Names.AddConstant(name, ShortText(step.Info), step.Value);
        break;
      case Op::AddVariable:
        result = Names.AddVariable(name, step.Value);
        break;
      case Op::DeleteConstant:
        result = Names.DeleteConstant(name);
        break;
      case Op::DeleteVariable:
        result = Names.DeleteVariable(name);
        break;
      case Op::ConstantValue:
        value = Names.ConstantValue(name, found);
        result = found;
        break;
      case Op::VariableValue:
        value = Names.VariableValue(name, found);
        result = found;
        break;
      case Op::ConstantInfo:
        info = Names.ConstantInfo(name, found);
        result = found;
        break;
      case Op::IsConstant:
        result = Names.IsConstant(name);
        break;
      case Op::IsVariable:
        result = Names.IsVariable(name);
        break;
      case Op::SetConstant:
        result = Names.SetConstantValue(name, step.Value);
        break;
      case Op::SetVariable:
        result = Names.SetVariableValue(name, step.Value);
        break;
      case Op::ClearConstants:
        Names.ClearConstants();
        result = 0;
        break;
      case Op::ClearVariables:
        Names.ClearVariables();
        result = 0;
        break;
      case Op::AssignVariable:
        result = Names.AssignVariable(name, step.Value);
        break;
      case Op::SetLastResult:
        result = Names.SetLastResult(step.Value);
        break;
    }

    EXPECT_EQ(result, step.Result);
    if ((step.Action == Op::ConstantValue || step.Action == Op::VariableValue) && found) {
      EXPECT_EQ(Bits(value), Bits(step.Value));
    }
    if (step.Action == Op::ConstantInfo && found) {
      EXPECT_EQ(info.View(), step.Info);
    }
    EXPECT_EQ(Names.StoreStatus, step.Status == Unchanged ? statusSentinel : step.Status);
    if (step.Message == Untouched) {
      EXPECT_EQ(Names.StoreMessage.View(), messageSentinel.View());
      EXPECT_FALSE(Names.MessagePending);
    } else {
      EXPECT_EQ(Names.StoreMessage.View(), step.Message);
      EXPECT_TRUE(Names.MessagePending);
    }
    EXPECT_EQ(ConstantNames(Names), step.Constants);
    EXPECT_EQ(VariableNames(Names), step.Variables);
  }
}

TEST_F(StoreTest, FastLookupsTakeAnUpperCaseKeyAndLeaveTheStatus) {
  Names.AddConstant("c1", "", 1);
  Names.AddConstant("c1", "", 2);
  Names.AddVariable("v1", 3);
  Names.StoreStatus = 0xEE;
  ASSERT_NE(Names.FindConstant("C1"), nullptr);
  EXPECT_EQ(Names.FindConstant("C1"), Names.ConstantList.First);  // the earlier of the two
  EXPECT_EQ(Names.FindConstant("c1"), nullptr);                   // the key is not upper-cased for the caller
  EXPECT_EQ(Names.FindConstant("V1"), nullptr);
  ASSERT_NE(Names.FindVariable("V1"), nullptr);
  EXPECT_EQ(Names.FindVariable("V1")->Value, 3);
  EXPECT_EQ(Names.FindVariable("C1"), nullptr);
  EXPECT_EQ(Names.StoreStatus, 0xEE);
}

TEST_F(StoreTest, FailedAllocationChangesNothingButTheStatus) {
  // Each of five additions fails in turn; the others still go in, in order.
  const char* const names[] = {"a", "b", "c", "d", "e"};
  for (int failing = 1; failing <= 5; ++failing) {
    SCOPED_TRACE(failing);
    for (bool variables : {false, true}) {
      std::string expected;
      Memory.ScheduleFailure(failing);
      for (int i = 1; i <= 5; ++i) {
        Names.StoreMessage = ShortText("(no message)");
        Names.MessagePending = false;
        int32_t before = variables ? Names.VariableCount() : Names.ConstantCount();
        int64_t blocksBefore = Memory.LiveBlocks();
        int32_t count =
            variables ? Names.AddVariable(names[i - 1], i) : Names.AddConstant(names[i - 1], "info", i);
        if (i == failing) {
          EXPECT_EQ(Names.StoreStatus, StatusNoMemory);
          EXPECT_EQ(count, before);
          EXPECT_EQ(Names.StoreMessage.View(), "(no message)");
          EXPECT_FALSE(Names.MessagePending);
          EXPECT_EQ(Memory.LiveBlocks(), blocksBefore);
        } else {
          EXPECT_EQ(Names.StoreStatus, StatusOk);
          EXPECT_EQ(count, before + 1);
          if (!expected.empty()) expected += ',';
          expected += static_cast<char>(names[i - 1][0] - 'a' + 'A');
        }
        EXPECT_EQ(variables ? VariableNames(Names) : ConstantNames(Names), expected);
      }
      if (variables) {
        Names.ClearVariables();
      } else {
        Names.ClearConstants();
      }
      EXPECT_EQ(Memory.LiveBlocks(), 0);
    }
  }
}

// --- the index against a plain model ---

// What the store should hold: plain vectors, searched from the front for the first exact match.
struct ModelEntry {
  std::string Name;  // stored: upper case, cut
  std::string Info;
  int Value;
};

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool ValidFirst(const std::string& name) {
  char c = name.empty() ? '\0' : UpperAscii(name.substr(0, 1))[0];
  return (c >= 'A' && c <= 'Z') || c == '_';
}

int FirstMatch(const std::vector<ModelEntry>& list, const std::string& key) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].Name == key) return static_cast<int>(i);
  return -1;
}

// The first entry of a real list whose name equals key, walking the links.
template <class Entry>
const Entry* ScannedEntry(const EntryList<Entry>& list, const std::string& key) {
  for (const Entry* e = list.First; e != nullptr; e = e->Next)
    if (std::string(e->Name.View()) == key) return e;
  return nullptr;
}

// Names that collide on purpose: letter case, one shared first block of eight bytes, cuts at 20
// and 40 characters, the last-result name, refused first characters, high bytes.
std::vector<std::string> NamePool(int distinct) {
  std::vector<std::string> pool;
  for (int i = 0; i < distinct; ++i) pool.push_back((i % 2 ? "n" : "N") + std::to_string(i));
  for (int i = 0; i < 12; ++i) pool.push_back("abcdefgh" + std::to_string(i));
  for (int i = 0; i < 4; ++i) pool.push_back(std::string(19 + i, 'k') + "z");        // 20 to 23: cut to 20
  for (int i = 0; i < 4; ++i) pool.push_back("V" + std::string(38 + i, 'w') + "q");  // 40 to 43: cut to 40
  for (const char* name : {"ans", "Ans", "ANS", "_", "_1", "x\xE1y", "9x", "", " x", "-x", "\xE1x"})
    pool.push_back(name);
  return pool;
}

// Runs one operation on the store and on the model and checks that they agree: the result, the
// status, the message, and the lists in order. With mayRunOut, an add may be refused with
// status 3, and then nothing else may have changed.
class ModelRunner {
 public:
  ModelRunner(Store& names, TestSupport::CountingHeap& memory) : Names(names), Memory(memory) {}

  std::vector<ModelEntry> Variables, Constants;

  void Run(Op op, const std::string& name, const std::string& info, int value, bool mayRunOut) {
    const uint8_t statusSentinel = 0xEE;
    const std::string messageSentinel = "(no message)";
    Names.StoreStatus = statusSentinel;
    Names.StoreMessage = ShortText(messageSentinel);
    Names.MessagePending = false;
    const int64_t blocksBefore = Memory.LiveBlocks();
    const ShortText passed(name);
    const std::string key = UpperAscii(name);
    const bool constants = op == Op::AddConstant || op == Op::DeleteConstant || op == Op::ConstantValue ||
                           op == Op::ConstantInfo || op == Op::IsConstant || op == Op::SetConstant ||
                           op == Op::ClearConstants || op == Op::SetLastResult;
    std::vector<ModelEntry>& list = constants ? Constants : Variables;
    const char* deleteHead = constants ? "Zrusena konstanta " : "Zrusena promenna ";
    const size_t cut = constants ? 20 : 40;
    const int first = FirstMatch(list, op == Op::SetLastResult ? "ANS" : key);

    int expectedResult = 0;
    int expectedStatus = statusSentinel;
    std::string expectedMessage = messageSentinel;
    bool added = false;
    auto add = [&](int32_t count, std::string_view infoPassed) {
      if (!ValidFirst(name)) {
        expectedResult = static_cast<int>(list.size());
        expectedStatus = StatusBadName;
      } else if (mayRunOut && Names.StoreStatus == StatusNoMemory) {
        expectedResult = static_cast<int>(list.size());
        expectedStatus = StatusNoMemory;
        EXPECT_EQ(Memory.LiveBlocks(), blocksBefore) << "a refused add keeps no block";
      } else {
        list.push_back({key.substr(0, cut), std::string(infoPassed.substr(0, 50)), value});
        expectedResult = static_cast<int>(list.size());
        expectedStatus = StatusOk;
        expectedMessage = ("Nova promenna " + name + "= " + std::to_string(value)).substr(0, 255);
        added = true;
      }
      return count;
    };

    int result = -99;
    bool found = false;
    Real80 got = 0;
    std::string gotInfo;
    switch (op) {
      case Op::AddConstant:
        result = add(Names.AddConstant(passed, ShortText(info), value), info);
        break;
      case Op::AddVariable:
        result = add(Names.AddVariable(passed, value), "");
        break;
      case Op::AssignVariable:
        result = Names.AssignVariable(passed, value);
        if (first >= 0) {
          list[first].Value = value;
          expectedResult = 1;
          expectedStatus = StatusOk;
        } else {
          add(0, "");
          expectedResult = added;
        }
        break;
      case Op::DeleteConstant:
      case Op::DeleteVariable:
        result = constants ? Names.DeleteConstant(passed) : Names.DeleteVariable(passed);
        expectedResult = first >= 0;
        expectedStatus = first >= 0 ? StatusOk : StatusNotFound;
        if (first >= 0) {
          expectedMessage = (deleteHead + name).substr(0, 255);
          list.erase(list.begin() + first);
        }
        break;
      case Op::ConstantValue:
      case Op::VariableValue:
      case Op::ConstantInfo:
        if (op == Op::ConstantInfo) {
          gotInfo = Names.ConstantInfo(passed, found).View();
        } else {
          got = constants ? Names.ConstantValue(passed, found) : Names.VariableValue(passed, found);
        }
        result = found;
        expectedResult = first >= 0;
        expectedStatus = first >= 0 ? StatusOk : StatusNotFound;
        if (found && first >= 0) {
          EXPECT_EQ(got, op == Op::ConstantInfo ? 0 : list[first].Value);
          EXPECT_EQ(gotInfo, op == Op::ConstantInfo ? list[first].Info : "");
        }
        break;
      case Op::IsConstant:
      case Op::IsVariable:
        result = constants ? Names.IsConstant(passed) : Names.IsVariable(passed);
        expectedResult = first >= 0;
        break;
      case Op::SetConstant:
      case Op::SetVariable:
      case Op::SetLastResult:
        result = op == Op::SetLastResult ? Names.SetLastResult(value)
                 : constants             ? Names.SetConstantValue(passed, value)
                                         : Names.SetVariableValue(passed, value);
        expectedResult = first >= 0;
        expectedStatus = first >= 0 ? StatusOk : StatusNotFound;
        if (first >= 0) list[first].Value = value;
        break;
      case Op::ClearConstants:
      case Op::ClearVariables:
        EveryFirstIsFound();  // the whole index, before the clear wipes it
        if (constants) {
          Names.ClearConstants();
        } else {
          Names.ClearVariables();
        }
        result = 0;
        if (!list.empty()) {
          expectedStatus = StatusOk;
          expectedMessage = deleteHead + list.back().Name;
          list.clear();
        }
        break;
    }
    EXPECT_EQ(result, expectedResult);
    EXPECT_EQ(Names.StoreStatus, expectedStatus);
    EXPECT_EQ(Names.StoreMessage.View(), expectedMessage);
    EXPECT_EQ(Names.MessagePending, expectedMessage != messageSentinel);
    const bool lookupOnly = op == Op::ConstantValue || op == Op::VariableValue || op == Op::ConstantInfo ||
                            op == Op::IsConstant || op == Op::IsVariable;
    if (!lookupOnly) CheckLists();
    CheckLookup(key);
  }

  // Both lists entry by entry against the model.
  void CheckLists() {
    CheckList(Names.ConstantList, Constants);
    CheckList(Names.VariableList, Variables);
  }

  // The fast lookups find the very entry that a walk of the list finds first.
  void CheckLookup(const std::string& key) {
    EXPECT_EQ(Names.FindVariable(key), ScannedEntry(Names.VariableList, key)) << key;
    EXPECT_EQ(Names.FindConstant(key), ScannedEntry(Names.ConstantList, key)) << key;
  }

  // Each name of the lists and the pool finds what a walk finds first; false after a report.
  bool CheckEveryLookup(const std::vector<std::string>& pool) {
    for (const std::string& name : pool) CheckLookup(UpperAscii(name));
    return EveryFirstIsFound();
  }

  // Each entry that comes first of its name is what the fast lookup of that name finds, as a
  // clear needs; false after a report.
  bool EveryFirstIsFound() {
    return EveryFirstIsFound(Names.VariableList, &Store::FindVariable) &&
           EveryFirstIsFound(Names.ConstantList, &Store::FindConstant);
  }

 private:
  Store& Names;
  TestSupport::CountingHeap& Memory;

  template <class Entry>
  bool EveryFirstIsFound(const EntryList<Entry>& list, const Entry* (Store::*find)(std::string_view)) {
    std::set<std::string> seen;
    for (const Entry* e = list.First; e != nullptr; e = e->Next) {
      const std::string name(e->Name.View());
      if (seen.insert(name).second && (Names.*find)(name) != e) {
        ADD_FAILURE() << "the lookup of " << name << " misses its first entry";
        return false;
      }
    }
    return true;
  }

  template <class Entry>
  void CheckList(const EntryList<Entry>& list, const std::vector<ModelEntry>& model) {
    ASSERT_EQ(list.Count, static_cast<int32_t>(model.size()));
    const Entry* previous = nullptr;
    const Entry* e = list.First;
    for (size_t i = 0; i < model.size(); ++i, previous = e, e = e->Next) {
      ASSERT_NE(e, nullptr) << "the list ends before entry " << i;
      ASSERT_EQ(e->Prev, previous) << "entry " << i;
      ASSERT_EQ(e->Name.View(), model[i].Name) << "entry " << i;
      ASSERT_EQ(e->Value, model[i].Value) << "entry " << i;
      if constexpr (std::is_same_v<Entry, ConstantEntry>) {
        ASSERT_EQ(e->Info.View(), model[i].Info) << "entry " << i;
      }
    }
    ASSERT_EQ(e, nullptr) << "the list goes on past its count";
    ASSERT_EQ(list.Last, previous);
  }
};

// A random operation on a random name of the pool: mostly adds and lookups, so that the lists
// grow past several doublings of their index, with a clear now and then.
struct RandomStep {
  Op Action;
  std::string Name;
  std::string Info;
  int Value;
};

RandomStep NextRandomStep(std::mt19937& random, const std::vector<std::string>& pool, int clearOneIn) {
  static const Op Weighted[] = {
      Op::AddConstant,    Op::AddConstant,    Op::AddConstant,    Op::AddVariable,    Op::AddVariable,
      Op::AddVariable,    Op::AddVariable,    Op::AssignVariable, Op::AssignVariable, Op::DeleteConstant,
      Op::DeleteVariable, Op::DeleteVariable, Op::ConstantValue,  Op::VariableValue,  Op::VariableValue,
      Op::ConstantInfo,   Op::IsConstant,     Op::IsVariable,     Op::SetConstant,    Op::SetVariable,
      Op::SetLastResult,
  };
  RandomStep step;
  if (std::uniform_int_distribution<int>(1, clearOneIn)(random) == 1) {
    step.Action = random() % 2 ? Op::ClearConstants : Op::ClearVariables;
  } else {
    step.Action = Weighted[random() % std::size(Weighted)];
  }
  step.Name = pool[random() % pool.size()];
  step.Info = "info " + std::to_string(random() % 1000) + std::string(random() % 60, 'i');
  step.Value = static_cast<int>(random() % 2001) - 1000;
  return step;
}

TEST_F(StoreTest, IndexFindsWhatAListScanFindsUnderRandomChanges) {
  const std::vector<std::string> pool = NamePool(400);
  std::mt19937 random(20240613);
  ModelRunner model(Names, Memory);
  for (int i = 0; i < 30000 && !HasFailure(); ++i) {
    RandomStep step = NextRandomStep(random, pool, 4000);
    SCOPED_TRACE(testing::Message() << "step " << i << ": op " << static_cast<int>(step.Action) << " on \""
                                    << step.Name << "\"");
    model.Run(step.Action, step.Name, step.Info, step.Value, false);
    if (i % 250 == 0) model.CheckEveryLookup(pool);
  }
  EXPECT_GT(model.Variables.size() + model.Constants.size(), 200u) << "the lists grew past the first table";
}

// Every allocation of a run of changes fails in turn, once, and then from there on: the add that
// meets it is refused with status 3 and nothing changed, and the store goes on agreeing with the
// model, the failed index included.
TEST_F(StoreTest, IndexAllocationFailuresRefuseTheAddAndKeepTheStoreWhole) {
  const std::vector<std::string> pool = NamePool(150);
  struct Fault {
    int64_t count;
    int64_t step;  // try every step-th allocation
  };
  for (Fault fault : {Fault{1, 1}, Fault{1000000, 7}}) {
    bool reached = true;
    for (int64_t nth = 1; reached && !HasFailure(); nth += fault.step) {
      SCOPED_TRACE(testing::Message() << "allocation " << nth << " and " << fault.count - 1 << " after");
      std::mt19937 random(7);
      ModelRunner model(Names, Memory);
      Memory.ScheduleFailure(nth, fault.count);
      reached = false;
      for (int i = 0; i < 1000 && !HasFailure(); ++i) {
        // halfway, both lists go and their index starts over from the first table
        RandomStep step = i == 500   ? RandomStep{Op::ClearVariables, "", "", 0}
                          : i == 501 ? RandomStep{Op::ClearConstants, "", "", 0}
                                     : NextRandomStep(random, pool, 1000000);
        model.Run(step.Action, step.Name, step.Info, step.Value, true);
        reached = reached || Names.StoreStatus == StatusNoMemory;
      }
      Memory.ScheduleFailure(0);
      if (!model.CheckEveryLookup(pool)) break;
      // With memory back, the store takes new names again.
      model.Run(Op::AddVariable, "after", "", 1, false);
      model.Run(Op::AddConstant, "after", "", 2, false);
      Names.ClearVariables();
      Names.ClearConstants();
      EXPECT_EQ(Memory.LiveBlocks(), 0);
    }
  }
}

// Names of every length a variable may have, each against the names that differ from it in one
// byte: each finds its own entry, and a key one byte longer or shorter finds none.
TEST_F(StoreTest, NamesThatDifferInOneByteFindTheirOwnEntries) {
  for (size_t length = 1; length <= 40; ++length) {
    SCOPED_TRACE(testing::Message() << "length " << length);
    const std::string base(length, 'Q');
    std::vector<std::string> names = {base};
    for (size_t pos = 0; pos < length; ++pos) {
      names.push_back(base);
      names.back()[pos] = pos == 0 ? 'R' : '7';
    }
    for (size_t i = 0; i < names.size(); ++i) {
      Names.AddVariable(ShortText(names[i]), static_cast<Real80>(i));
      if (length <= 20) Names.AddConstant(ShortText(names[i]), "", static_cast<Real80>(i));
    }
    for (size_t i = 0; i < names.size(); ++i) {
      const VariableEntry* variable = Names.FindVariable(names[i]);
      ASSERT_NE(variable, nullptr) << names[i];
      EXPECT_EQ(variable->Value, static_cast<Real80>(i)) << names[i];
      if (length <= 20) {
        const ConstantEntry* constant = Names.FindConstant(names[i]);
        ASSERT_NE(constant, nullptr) << names[i];
        EXPECT_EQ(constant->Value, static_cast<Real80>(i)) << names[i];
      }
    }
    EXPECT_EQ(Names.FindVariable(base + "Q"), nullptr);
    EXPECT_EQ(Names.FindVariable(base.substr(1)), nullptr);
    EXPECT_EQ(Names.FindConstant(base + "Q"), nullptr);
    Names.ClearVariables();
    Names.ClearConstants();
  }
}

// Deletes one by one, far past the first table of the index and with twins: each delete reveals
// the twin, and the last one gives the grown table back.
TEST_F(StoreTest, DeletingEveryEntryOneByOneReleasesTheGrownIndex) {
  for (bool constants : {false, true}) {
    SCOPED_TRACE(constants ? "constants" : "variables");
    auto name = [](int i) { return ShortText("d" + std::to_string(i)); };
    for (int i = 0; i < 300; ++i) {  // names 0 to 99 twice
      if (constants) {
        Names.AddConstant(name(i % 200), "", i);
      } else {
        Names.AddVariable(name(i % 200), i);
      }
    }
    auto remove = [&](int i) {
      return constants ? Names.DeleteConstant(name(i)) : Names.DeleteVariable(name(i));
    };
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(remove((i * 77) % 200));  // a scrambled order
    for (int i = 0; i < 100; ++i) {
      bool found = false;
      Real80 value = constants ? Names.ConstantValue(name(i), found) : Names.VariableValue(name(i), found);
      EXPECT_TRUE(found);
      EXPECT_EQ(value, i + 200) << "the twin";
    }
    for (int i = 99; i >= 0; --i) EXPECT_TRUE(remove(i));
    EXPECT_EQ(constants ? Names.ConstantCount() : Names.VariableCount(), 0);
    EXPECT_EQ(Memory.LiveBlocks(), 0);
  }
}

// --- the predefined constants and the store's life span ---

using StoreLifetime = StoreTest;

const char* const PredefinedNames =
    "ANS,E,PI,_MP,_F,_A0,_C,_H,_GK,_E,_ME,_U,_NA,_K,_G,_R,_E0,_U0,_UB,_HK,_MN,_R8,_O,"
    "ZETTA,EXA,PETA,TERA,GIGA,MEGA,KILO,HECTA,DECA,DECI,CENTI,MILI,MICRO,NANO,PIKO,FEMTO,ATTO,ZEPTO,YOKTO";

TEST_F(StoreLifetime, StartLeavesTheFortyTwoConstantsAndAQuietStore) {
  Names.StoreStatus = 0xEE;
  EXPECT_TRUE(Names.Start());
  EXPECT_EQ(Names.ConstantCount(), 42);
  EXPECT_EQ(ConstantNames(Names), PredefinedNames);
  EXPECT_EQ(VariableNames(Names), "");
  EXPECT_EQ(Names.StoreStatus, StatusOk);
  EXPECT_FALSE(Names.MessagePending);
  EXPECT_EQ(Names.StoreMessage.Length, 0);
  EXPECT_EQ(Memory.LiveBlocks(), 42) << "the entries come from the store's heap";
  for (int32_t i = 1; i <= 42; ++i)
    EXPECT_FALSE(Names.IsVariable(Names.ConstantName(i))) << Names.ConstantName(i).View();
  // Every name finds its own entry: the upper-case names are pairwise different.
  const ConstantEntry* entry = Names.ConstantList.First;
  for (int32_t i = 1; i <= 42; ++i, entry = entry->Next)
    EXPECT_EQ(Names.FindConstant(Names.ConstantName(i).View()), entry);

  bool found = false;
  EXPECT_EQ(Names.ConstantInfo("_hk", found).View(), "Konvertovana (Converted) Plankova konstanta [J*s]");
  EXPECT_EQ(Names.ConstantInfo("e", found).View(), "Eulerovo cislo");
  EXPECT_EQ(Names.ConstantInfo("E", found).View(), "Eulerovo cislo");
  EXPECT_EQ(Names.ConstantInfo("_e", found).View(), "Elementarni naboj [C]");
  EXPECT_EQ(Names.ConstantInfo("_E", found).View(), "Elementarni naboj [C]");
  EXPECT_EQ(Names.ConstantInfo("ans", found).View(), "Vysledek posledniho vypoctu");
  EXPECT_EQ(Names.ConstantInfo("_o", found).View(), "Stefan-Boltzmannova konstanta [W/m*m*k*k*k*k]");
}

TEST_F(StoreLifetime, PredefinedValuesHaveTheirExactBits) {
  ASSERT_TRUE(Names.Start());
  struct Row {
    const char* name;
    const char* bits;
  };
  const Row rows[] = {
      // the seven neighbours of the nearest Real80
      {"_gk", "3FDD:92BB57A0C69F91D9"},
      {"_e", "3FC0:BD26D6AAF29FF231"},
      {"_me", "3F9B:93CEECA6A82F736D"},
      {"_e0", "3FDA:9BC3B78A6F69B5AA"},
      {"_o", "3FE6:F38BEAB3AE1B84D2"},
      {"piko", "3FD7:8CBCCC096F5088CD"},
      {"femto", "3FCD:901D7CF73AB0ACDA"},
      // the Real80 nearest to pi, and to a sample of the decimal values
      {"pi", "4000:C90FDAA22168C235"},
      {"ans", "0000:0000000000000000"},
      {"_mp", "3FA6:8484D3AAEAA33653"},
      {"_Na", "404D:FF0C230DF07613EE"},
      {"_u0", "3FEB:A8A9B87CCFB3CADC"},
      {"_R8", "4016:A7722387AE147AE1"},
      {"deci", "3FFB:CCCCCCCCCCCCCCCD"},
      {"yokto", "3FAF:9ABE14CD44753B53"},
      {"Zetta", "4044:D8D726B7177A8000"},
  };
  for (const Row& row : rows) {
    bool found = false;
    EXPECT_EQ(Bits(Names.ConstantValue(row.name, found)), row.bits) << row.name;
    EXPECT_TRUE(found) << row.name;
  }
  bool found = false;
  EXPECT_EQ(Names.ConstantValue("deca", found), 10.0L);
  EXPECT_EQ(Names.ConstantValue("kilo", found), 1000.0L);
  EXPECT_EQ(Names.ConstantValue("_c", found), 299792458.0L);
  EXPECT_EQ(Bits(Names.ConstantValue("e", found)), Bits(std::exp(1.0L)));
  EXPECT_EQ(Bits(Names.ConstantValue("E", found)), "4000:ADF85458A2BB4A9B");  // exp(1) gives the nearest here
}

// The CODATA 2018 set: the patterns are derived from the published figures (and the exact
// values of the SI of 2019) by tests/data/derive_values.py, not from the store.
const struct {
  const char* name;
  const char* bits;
} Codata2018Patterns[] = {
    {"_mp", "3FA6:8484CD8F551625D7"}, {"_f", "400F:BC72AA8304416258"},  {"_A0", "3FDC:E8BC0EA7AAB51A50"},
    {"_c", "401B:8EF3C25000000000"},  {"_h", "3F90:DC305EF011888998"},  {"_gk", "3FDD:92C4F7FF6C5663D8"},
    {"_e", "3FC0:BD26D14860B29B88"},  {"_me", "3F9B:93CEE645B5BF6464"}, {"_u", "3FA6:838FBBC76B5578A5"},
    {"_Na", "404D:FF0C2E52BE28B98C"}, {"_k", "3FB3:858736AAF323DD7E"},  {"_g", "4002:9CE809D495182A99"},
    {"_r", "4002:850809F44C85F23C"},  {"_e0", "3FDA:9BC3B78903319D01"}, {"_u0", "3FEB:A8A9B87E5A0F2225"},
    {"_uB", "3FB2:B362AC71393D1D97"}, {"_hk", "3F8E:8C2D382BE34864FB"}, {"_mn", "3FA6:84B390C94E0447B4"},
    {"_R8", "4016:A772239172EF0AE5"}, {"_o", "3FE6:F38A6D13680BD064"},
};

// Each constant of the store with its info and value, in order, as one text.
std::string Listing(Store& store) {
  std::string listing;
  for (const ConstantEntry* c = store.ConstantList.First; c != nullptr; c = c->Next)
    listing +=
        std::string(c->Name.View()) + " (" + std::string(c->Info.View()) + ") " + Bits(c->Value) + "\n";
  return listing;
}

// The set changes the 20 physical constants' values in place and nothing else; Start fills the
// set last chosen, and the store's own set comes back bit for bit.
TEST_F(StoreLifetime, Codata2018SetHasThePublishedValuesUnderTheSameNames) {
  ASSERT_TRUE(Names.Start());
  const std::string original = Listing(Names);
  Names.StoreStatus = StatusNotFound;
  Names.UseConstantSet(ConstantSet::Codata2018);
  EXPECT_EQ(Names.StoreStatus, StatusNotFound);
  EXPECT_EQ(Names.PhysicalConstants, ConstantSet::Codata2018);
  EXPECT_FALSE(Names.MessagePending);
  for (const auto& row : Codata2018Patterns) {
    bool found = false;
    EXPECT_EQ(Bits(Names.ConstantValue(row.name, found)), row.bits) << row.name;
  }
  // the same names, infos and order; the other 22 entries keep their values
  const std::string current = Listing(Names);
  std::istringstream before(original), after(current);
  int changed = 0;
  for (std::string was, is; std::getline(before, was) && std::getline(after, is);) {
    EXPECT_EQ(was.substr(0, was.rfind(' ')), is.substr(0, is.rfind(' ')));
    if (was != is) {
      ++changed;
      EXPECT_EQ(was[0], '_') << was;
    }
  }
  EXPECT_EQ(changed, 18);  // c and g are the same in both sets
  Names.Stop();
  ASSERT_TRUE(Names.Start());
  EXPECT_EQ(Listing(Names), current);
  Names.UseConstantSet(ConstantSet::Original);
  EXPECT_EQ(Listing(Names), original);
}

// A store that cannot take all 42 constants does not start: it is left empty, with status 3 and
// no message, and every block it took is back; with memory again it starts whole.
TEST_F(StoreLifetime, StartThatRunsOutOfMemoryLeavesAnEmptyStore) {
  for (const TestSupport::HeapFault& fault : TestSupport::StartUpFaults()) {
    SCOPED_TRACE(testing::Message() << "allocation " << fault.Nth << " and " << fault.Count - 1 << " after");
    Memory.ScheduleFailure(fault.Nth, fault.Count);
    EXPECT_FALSE(Names.Start());
    Memory.ScheduleFailure(0);
    EXPECT_EQ(ConstantNames(Names), "");
    EXPECT_EQ(VariableNames(Names), "");
    EXPECT_EQ(Names.StoreStatus, StatusNoMemory);
    EXPECT_FALSE(Names.MessagePending);
    EXPECT_EQ(Memory.LiveBlocks(), 0);
    EXPECT_TRUE(Names.Start());
    EXPECT_EQ(ConstantNames(Names), PredefinedNames);
    Names.Stop();
    EXPECT_EQ(Memory.LiveBlocks(), 0);
  }
}

}  // namespace
}  // namespace kalk
