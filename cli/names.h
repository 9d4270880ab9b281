// The names a line can use (the built-in functions, the variables, and the constants that no
// variable hides), for the help's nearest names and the line editor's completion.
#pragma once

#include <kalk/kalk.h>

#include <string_view>

namespace Cli::Names {

// Called once for each name, upper case as the engine keeps it, with what it means; returning
// false stops the walk.
using Visitor = bool (*)(std::string_view name, kalk::NameKind kind, void* context);

// Walks the functions in the table's order, then the variables and the constants in the
// store's order; a constant that a variable hides is left out, since its name means the
// variable.
void ForEach(Visitor visit, void* context);

template <class Callable>
void ForEach(Callable&& visit) {
  ForEach([](std::string_view name, kalk::NameKind kind,
             void* c) -> bool { return (*static_cast<Callable*>(c))(name, kind); },
          static_cast<void*>(&visit));
}

// The edit distance of a and b: insertions, deletions and substitutions of one byte, and
// swaps of two neighbours (the commonest slip of typing), letter case ignored. Only the first MaxCompared
// bytes of each are compared.
inline constexpr size_t MaxCompared = 255;
int EditDistance(std::string_view a, std::string_view b);

// Whether text starts with prefix, letter case ignored.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);

// The completions of word, the text before the cursor back to the last delimiter: the names
// that start with its name part, letter case ignored, each given to add whole as it replaces
// word: the number that the name is glued to ("2" of "2sq"), the name, and "(" after the name of a
// function that takes arguments. They are lower case when the word's name starts with a lower-case letter.
// An empty word has every name; a number with no name after it has none, and so has a word
// whose match would not fit in 512 bytes (a number of hundreds of digits): a completion never
// cuts the line. Returns the count.
using MatchVisitor = void (*)(std::string_view match, void* context);
int Complete(std::string_view word, MatchVisitor add, void* context);

}  // namespace Cli::Names
