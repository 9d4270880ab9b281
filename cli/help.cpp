#include "help.h"

#include <kalk/kalk.h>

#include "fixed_text.h"
#include "line.h"
#include "messages.h"
#include "names.h"
#include "report.h"

namespace Cli::Help {

namespace {

// A name as the help lists it.
using NameText = FixedText<256>;

void PutNumber(Put put, uint32_t value) {
  FixedText<10> digits;
  digits.AppendNumber(value);
  put(digits.View());
}

// The help requests show values in the display form, whatever --fixed asks of the answers.
void PutValue(Put put, long double value) { put(kalk::Display(value).View()); }

// How a function is called in the list: the two-argument ones with their arguments.
void PutCallForm(Put put, const kalk::FunctionHelp& help) {
  put(help.Name);
  if (help.Arguments.find(',') != std::string_view::npos) put(help.Arguments);
}

void PutFunctionGroups(Put put) {
  put(Say(Message::FunctionsHead));
  const kalk::Language language = SessionLanguage();
  for (int index = 1; index <= kalk::FunctionCount; ++index) {
    const std::string_view group = kalk::DescribeFunction(index, language).Group;
    bool listed = false;
    for (int earlier = 1; earlier < index && !listed; ++earlier)
      listed = kalk::DescribeFunction(earlier, language).Group == group;
    if (listed) continue;
    put("  ");
    put(group);
    put(":");
    for (int member = index; member <= kalk::FunctionCount; ++member) {
      const kalk::FunctionHelp help = kalk::DescribeFunction(member, language);
      if (help.Group != group) continue;
      put(" ");
      PutCallForm(put, help);
    }
    put("\n");
  }
}

void DescribeFunction(Put put, int index) {
  const kalk::FunctionHelp help = kalk::DescribeFunction(index, SessionLanguage());
  put(help.Name);
  put(help.Arguments);
  put(": ");
  put(help.Description);
  put(Say(Message::FunctionKind));
  put(help.Group);
  put(Say(Message::FunctionDomain));
  put(help.Domain);
  put("\n");
  for (int i = 0; i < help.CodeCount; ++i) {
    put(Say(Message::FunctionError));
    PutNumber(put, static_cast<uint32_t>(help.Codes[i]));
    put(": ");
    put(kalk::ErrorMessage(help.Codes[i], SessionLanguage()));
    put("\n");
  }
  put(Say(Message::FunctionExample));
  put(help.Example);
  put(" = ");
  put(help.ExampleValue);
  put("\n");
}

// The constant that a variable of this name hides, if there is one.
struct HiddenConstant {
  bool Found = false;
  kalk::NamedValue Entry;
};

HiddenConstant FindConstant(std::string_view upper) {
  HiddenConstant hidden;
  kalk::ForEachConstant([&](const kalk::NamedValue& entry) {
    if (entry.Name.View() != upper) return true;
    hidden.Found = true;
    hidden.Entry = entry;
    return false;
  });
  return hidden;
}

// The nearest names to an unknown one: at most this many, within a distance that grows with
// the name, so that a short name is not matched by everything.
constexpr int MaxNearest = 5;

int DistanceLimit(size_t length) { return length <= 2 ? 1 : (length <= 5 ? 2 : 3); }

// How near a name is: the edit distance first, and of equal distances the longer shared
// beginning (TG before SIN for TAN).
struct Nearness {
  int Distance;
  int SharedStart;
  bool Before(const Nearness& other) const {
    return Distance != other.Distance ? Distance < other.Distance : SharedStart > other.SharedStart;
  }
};

int SharedStart(std::string_view a, std::string_view b) {
  int shared = 0;
  while (static_cast<size_t>(shared) < a.size() && static_cast<size_t>(shared) < b.size() &&
         Names::StartsWithIgnoringCase(Part(a, shared, 1), Part(b, shared, 1)))
    ++shared;
  return shared;
}

struct Nearest {
  NameText Names[MaxNearest];
  Nearness Of[MaxNearest] = {};
  int Count = 0;

  // Keeps the name when it is among the nearest so far; of equally near ones the first found
  // stays first.
  void Offer(std::string_view name, Nearness nearness) {
    int at = Count;
    while (at > 0 && nearness.Before(Of[at - 1])) --at;
    if (at >= MaxNearest) return;
    const int last = Count < MaxNearest ? Count : MaxNearest - 1;
    for (int i = last; i > at; --i) {
      Names[i] = Names[i - 1];
      Of[i] = Of[i - 1];
    }
    Names[at].Clear();
    Names[at] += name;
    Of[at] = nearness;
    if (Count < MaxNearest) ++Count;
  }
};

void DescribeUnknown(Put put, std::string_view typed, std::string_view upper) {
  put(Say(Message::UnknownNameHead));
  PutVisible(upper, put);  // the name as typed, whatever bytes it holds
  put("\n");
  kalk::Result error;
  error.Code = kalk::Errors::UnknownName;
  error.Position = 1;
  for (char c : upper) error.ErrorText.Chars[error.ErrorText.Length++] = c;
  error.ErrorText.Chars[error.ErrorText.Length] = '\0';
  if (const std::string_view hint = kalk::ErrorHint(error, typed, SessionLanguage()); !hint.empty()) {
    put(Say(Message::UnknownNameHint));
    put(hint);
    put("\n");
  }
  Nearest nearest;
  const int limit = DistanceLimit(typed.size());
  Names::ForEach([&](std::string_view name, kalk::NameKind) {
    const int distance = Names::EditDistance(typed, name);
    if (distance <= limit) nearest.Offer(name, {distance, SharedStart(typed, name)});
    return true;
  });
  if (nearest.Count == 0) {
    put(Say(Message::NoSimilarName));
    return;
  }
  put(Say(Message::SimilarNamesHead));
  for (int i = 0; i < nearest.Count; ++i) {
    put(i == 0 ? " " : ", ");
    put(nearest.Names[i].View());
  }
  put("\n");
}

// The physical constants are those whose names begin with "_": the ones that a set of values
// changes.
bool IsPhysicalConstant(std::string_view upper) { return !upper.empty() && upper.front() == '_'; }

// The name of the set that the physical constants have, with its line end.
void PutConstantSet(Put put) {
  put(Say(kalk::GetConstants() == kalk::ConstantSets::Codata2018 ? Message::ConstantSet2018
                                                                 : Message::ConstantSet1986));
}

void DescribeName(Put put, std::string_view typed) {
  // a help line is no longer than an expression: the name is never cut
  const kalk::NameMeaning meaning = kalk::LookUpName(typed);
  const std::string_view upper = meaning.Name.View();
  switch (meaning.Kind) {
    case kalk::NameKind::Function:
      DescribeFunction(put, meaning.FunctionIndex);
      return;
    case kalk::NameKind::Constant:
      put(upper);
      put(Say(Message::ConstantHead));
      put(meaning.Info.View());
      put(Say(Message::ValueHead));
      PutValue(put, meaning.Value);
      put("\n");
      if (IsPhysicalConstant(upper)) {
        put(Say(Message::ConstantSetLine));
        PutConstantSet(put);
      }
      return;
    case kalk::NameKind::Variable: {
      put(upper);
      put(Say(Message::VariableHead));
      PutValue(put, meaning.Value);
      put("\n");
      const HiddenConstant hidden = FindConstant(upper);
      if (hidden.Found) {
        put(Say(Message::HidesConstant));
        put(upper);
        put(" (");
        put(hidden.Entry.Info.View());
        put(")\n");
      }
      return;
    }
    case kalk::NameKind::HostFunction:
      put(upper);
      put(Say(Message::HostFunctionHead));
      return;
    case kalk::NameKind::None:
      DescribeUnknown(put, typed, upper);
      return;
  }
}

// NAME= VALUE (INFO), the form of lister's lines and of the store's messages.
void PutEntry(Put put, const kalk::NamedValue& entry) {
  put("  ");
  put(entry.Name.View());
  put("= ");
  PutValue(put, entry.Value);
  if (entry.Info.Length > 0) {
    put(" (");
    put(entry.Info.View());
    put(")");
  }
}

void ListNames(Put put) {
  put(Say(Message::ConstantsHead));
  kalk::ForEachConstant([put](const kalk::NamedValue& entry) {
    PutEntry(put, entry);
    if (kalk::LookUpName(entry.Name.View()).Kind != kalk::NameKind::Constant)
      put(Say(Message::HiddenByVariable));
    put("\n");
    return true;
  });
  put(Say(Message::ConstantSetHead));
  PutConstantSet(put);
  put(Say(Message::VariablesHead));
  const int variables = kalk::ForEachVariable([put](const kalk::NamedValue& entry) {
    put("\n");
    PutEntry(put, entry);
    return true;
  });
  put(variables == 0 ? Say(Message::NoVariables) : "\n");
}

}  // namespace

bool IsRequest(std::string_view typed) {
  const std::string_view line = kalk::LineWithoutComment(typed);
  // a longer line is error 3 whatever it holds, as for every line
  if (line.size() > static_cast<size_t>(kalk::MaxExpressionLength)) return false;
  const std::string_view text = TrimBlanks(line);
  return !text.empty() && text.front() == '?';
}

void Overview(Put put) {
  put(Say(Message::Overview));
  PutFunctionGroups(put);
}

void Answer(std::string_view line, Put put) {
  std::string_view topic = TrimBlanks(kalk::LineWithoutComment(line));
  topic.remove_prefix(1);  // the "?"
  topic = TrimBlanks(topic);
  if (topic == "*") return ListNames(put);
  if (topic.ends_with("()")) topic.remove_suffix(2);
  if (topic.ends_with("(")) topic.remove_suffix(1);
  topic = TrimBlanks(topic);
  if (topic.empty()) return Overview(put);
  DescribeName(put, topic);
}

}  // namespace Cli::Help
