#include "names.h"

#include "fixed_text.h"

namespace Cli::Names {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// The longest completion offered: a number and a name of up to 255 bytes each, and a bracket.
constexpr size_t MatchBytes = 2 * 256;

// Carries the visitor through the store's callback and remembers a stop, which would otherwise end
// the variables but not the constants after them.
struct Walk {
  Visitor Visit;
  void* Context;
  bool Stopped = false;
};

}  // namespace

void ForEach(Visitor visit, void* context) {
  for (int index = 1; index <= kalk::FunctionCount; ++index) {
    if (!visit(kalk::FunctionName(index), kalk::NameKind::Function, context)) return;
  }
  Walk walk{visit, context};
  kalk::ForEachVariable([&walk](const kalk::NamedValue& entry) {
    walk.Stopped = !walk.Visit(entry.Name.View(), kalk::NameKind::Variable, walk.Context);
    return !walk.Stopped;
  });
  if (walk.Stopped) return;
  kalk::ForEachConstant([&walk](const kalk::NamedValue& entry) {
    // A name that looks up as something other than a constant is hidden; true skips it and goes
    // on.
    if (kalk::LookUpName(entry.Name.View()).Kind != kalk::NameKind::Constant) return true;
    return walk.Visit(entry.Name.View(), kalk::NameKind::Constant, walk.Context);
  });
}

// For "SNI" and "SIN" the swap case at i = 3, j = 3 takes beforeLast[1], which is 0, and adds 1,
// so the distance is 1 where two substitutions would give 2.
int EditDistance(std::string_view a, std::string_view b) {
  if (a.size() > MaxCompared) a = Part(a, 0, MaxCompared);
  if (b.size() > MaxCompared) b = Part(b, 0, MaxCompared);
  // the distance table row by row: row[j] is the distance of a's first i bytes and b's first
  // j bytes; the two rows before it are kept for the swap of two neighbours
  int rows[3][MaxCompared + 1];
  int* beforeLast = rows[0];
  int* last = rows[1];
  int* row = rows[2];
  for (size_t j = 0; j <= b.size(); ++j) last[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      const bool same = Upper(a[i - 1]) == Upper(b[j - 1]);
      int best = last[j - 1] + (same ? 0 : 1);
      if (last[j] + 1 < best) best = last[j] + 1;
      if (row[j - 1] + 1 < best) best = row[j - 1] + 1;
      if (i > 1 && j > 1 && Upper(a[i - 1]) == Upper(b[j - 2]) && Upper(a[i - 2]) == Upper(b[j - 1]) &&
          beforeLast[j - 2] + 1 < best)
        best = beforeLast[j - 2] + 1;
      row[j] = best;
    }
    // The three rows rotate by pointer; the oldest is overwritten in the next round.
    int* free = beforeLast;
    beforeLast = last;
    last = row;
    row = free;
  }
  // After the rotation last is the row just filled. With a empty it is still the starting row,
  // which gives b's length.
  return last[b.size()];
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Upper(text[i]) != Upper(prefix[i])) return false;
  }
  return true;
}

int Complete(std::string_view word, MatchVisitor add, void* context) {
  size_t nameStart = 0;
  while (nameStart < word.size() && IsNumberChar(word[nameStart])) ++nameStart;
  const std::string_view head = Part(word, 0, nameStart);
  const std::string_view typed = Part(word, nameStart);
  if (typed.empty() && !head.empty()) return 0;
  bool lower = false;
  for (char c : typed) {
    if (IsLetter(c)) {
      lower = c >= 'a' && c <= 'z';
      break;
    }
  }
  int count = 0;
  ForEach([&](std::string_view name, kalk::NameKind kind) {
    if (!StartsWithIgnoringCase(name, typed)) return true;
    // RANDOM takes no argument, so no bracket
    const bool bracket = kind == kalk::NameKind::Function &&
                         !kalk::DescribeFunction(kalk::LookUpName(name).FunctionIndex).Arguments.empty();
    // a match that would be cut is not offered: it would replace the word by less than it holds
    if (head.size() + name.size() + (bracket ? 1 : 0) > MatchBytes) return true;
    FixedText<MatchBytes> match;
    match += head;
    for (char c : name) match += lower ? Lower(c) : c;
    if (bracket) match += '(';
    add(match.View(), context);
    ++count;
    return true;
  });
  return count;
}

}  // namespace Cli::Names
