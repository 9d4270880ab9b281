// The library's texts for people, in Czech and in English, for every front end: the messages
// of the error codes, the hints, the help of the functions and the store's messages.
#include <kalk/kalk.h>

#include "api/hints.h"
#include "builtins/builtins.h"
#include "eval/expr_eval.h"
#include "numtext/char_classes.h"
#include "store/name_store.h"

namespace kalk {

namespace {

using Hints::Said;

bool InEnglish(Language language) { return language == Language::English; }

std::string_view In(const Said& said, Language language) {
  return InEnglish(language) ? said.English : said.Czech;
}

// --- the messages of the error codes ---

// The rows of kalk/kalk_errors.h in their order: the messages of code 1 first.
constexpr Said CodeMessages[] = {
#define KALK_MESSAGE_ROW(code, name, cName, czech, english) {czech, english},
    KALK_ERROR_LIST(KALK_MESSAGE_ROW)
#undef KALK_MESSAGE_ROW
};
constexpr int ListedCodes[] = {
#define KALK_CODE_ROW(code, name, cName, czech, english) code,
    KALK_ERROR_LIST(KALK_CODE_ROW)
#undef KALK_CODE_ROW
};

// The list holds the codes from 1 up without a gap, each with both of its messages, so that the
// table is indexed by code.
constexpr bool CodesRunWithoutAGap() {
  for (int i = 0; i < Errors::Last; ++i) {
    if (ListedCodes[i] != i + 1 || CodeMessages[i].Czech.empty() || CodeMessages[i].English.empty())
      return false;
  }
  return true;
}
static_assert(sizeof CodeMessages / sizeof CodeMessages[0] == Errors::Last);
static_assert(CodesRunWithoutAGap(), "the codes run from 1 to Errors::Last, each with its two messages");

constexpr Said UnknownCode = {"Neznama chyba", "Unknown error"};

// --- the hints ---

namespace Chars = NumText::Chars;

bool IsDigit(char c) { return Chars::IsDigit(static_cast<unsigned char>(c)); }

// The name before the bracket that is still open at 0-based index end of text (the function
// whose argument list the reading was in), upper case; empty when there is none.
std::string_view OpenFunctionName(std::string_view text, size_t end, char (&name)[16]) {
  int depth = 0;
  for (size_t i = end < text.size() ? end : text.size(); i-- > 0;) {
    if (text[i] == ')') ++depth;
    if (text[i] != '(') continue;
    if (depth-- > 0) continue;
    size_t begin = i;
    while (begin > 0 && Chars::Is(text[begin - 1], Chars::NamePart)) --begin;
    const size_t length = i - begin;
    if (length == 0 || length > sizeof name) return {};
    for (size_t k = 0; k < length; ++k) name[k] = Chars::Upper(text[begin + k]);
    return std::string_view(name, length);
  }
  return {};
}

// Whether name is a built-in function of two arguments.
bool TakesTwoArguments(std::string_view name) {
  return ExprEval::BuiltinArguments(ExprEval::FindFunction(name)) == 2;
}

const Said* HintOf(const Result& error, std::string_view text) {
  const std::string_view word = error.ErrorText.View();
  const size_t at = error.Position > 0 ? static_cast<size_t>(error.Position - 1) : 0;
  if (error.Code == Errors::UnknownName && !word.empty()) {
    for (const Hints::NameHint& row : Hints::NameHints) {
      if (word == row.Name) return &row.Hint;
    }
    // a name glued to a number: 1e5 reads as 1 times the name E5, 0x1F as 0 times X1F
    const bool afterNumber = at > 0 && at <= text.size() && (IsDigit(text[at - 1]) || text[at - 1] == '.');
    if (afterNumber && word.size() >= 2 && word[0] == 'E' && (IsDigit(word[1]) || word[1] == '+'))
      return &Hints::Exponent;
    if (afterNumber && (word[0] == 'X' || word[0] == 'B') && text[at - 1] == '0') return &Hints::Base;
  }
  if (error.Code == Errors::Comma) {
    char name[16];
    const std::string_view function = OpenFunctionName(text, at, name);
    if (function == "LOG") return &Hints::Log;
    if (TakesTwoArguments(function)) return &Hints::TwoArguments;
  }
  return nullptr;
}

// --- the store's messages ---

// The heads of the store's messages, as the store writes them, and in English. No English head
// is longer than its Czech one, so that a message of 255 bytes loses nothing.
constexpr Said StoreHeads[] = {
    {NameStore::VariableAddedHead, "New variable "},
    {NameStore::VariableDeletedHead, "Deleted variable "},
    {NameStore::ConstantDeletedHead, "Deleted constant "},
};

constexpr bool HeadsFit() {
  for (const Said& head : StoreHeads) {
    if (head.English.size() > head.Czech.size()) return false;
  }
  return true;
}
static_assert(HeadsFit(), "an English head longer than the store's would cut a long message");

}  // namespace

std::string_view ErrorMessage(int code) { return ErrorMessage(code, Language::Czech); }

std::string_view ErrorMessage(int code, Language language) {
  if (code < 1 || code > Errors::Last) return In(UnknownCode, language);
  return In(CodeMessages[code - 1], language);
}

std::string_view ErrorHint(const Result& error, std::string_view text) {
  return ErrorHint(error, text, Language::Czech);
}

std::string_view ErrorHint(const Result& error, std::string_view text, Language language) {
  const Said* hint = HintOf(error, text);
  return hint != nullptr ? In(*hint, language) : std::string_view();
}

Text StoreMessage(const Result& result, Language language) {
  Text message = result.StoreMessage;
  if (!InEnglish(language)) return message;
  const std::string_view czech = result.StoreMessage.View();
  for (const Said& head : StoreHeads) {
    if (!czech.starts_with(head.Czech)) continue;
    const std::string_view rest = czech.substr(head.Czech.size());
    std::memcpy(message.Chars, head.English.data(), head.English.size());
    std::memcpy(message.Chars + head.English.size(), rest.data(), rest.size());
    message.Length = static_cast<uint8_t>(head.English.size() + rest.size());
    message.Chars[message.Length] = '\0';
    break;
  }
  return message;
}

FunctionHelp DescribeFunction(int index) { return DescribeFunction(index, Language::Czech); }

FunctionHelp DescribeFunction(int index, Language language) {
  FunctionHelp help;
  const ExprEval::FunctionHelpRow* row = ExprEval::FunctionHelp(index);
  if (row == nullptr) return help;
  auto in = [language](const ExprEval::HelpText& text) {
    return std::string_view(InEnglish(language) ? text.English : text.Czech);
  };
  help.Name = ExprEval::BuiltinName(index);
  help.Group = in(*row->Group);
  help.Arguments = row->Arguments;
  help.Description = in(row->Description);
  help.Domain = in(row->Domain);
  for (uint8_t code : row->Codes) {
    if (code != 0) help.Codes[help.CodeCount++] = code;
  }
  help.Example = row->Example;
  help.ExampleValue = row->ExampleValue;
  return help;
}

}  // namespace kalk
