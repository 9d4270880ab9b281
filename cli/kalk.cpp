// kalk: the command-line calculator. Each line is an expression or an assignment
// NAME = EXPRESSION (NAME = alone deletes the variable); the lines come from the arguments or
// from standard input, interactively with line editing when that is a terminal.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console.h"
#include "fixed_text.h"
#include "help.h"
#include "history.h"
#include "line.h"
#include "messages.h"
#include "output.h"
#include "report.h"
#include "session.h"
#include "variables.h"

#ifdef KALK_HAVE_LIBEDIT
#include <dlfcn.h>
#include <editline/readline.h>

#include <cstdio>

#include "names.h"
#endif

namespace Cli {

namespace {

using Console::Prompt;

constexpr std::string_view ProgramAndVersion = "kalk " KALK_VERSION;

#ifdef KALK_HAVE_LIBEDIT
// libedit is opened at run time, and only for an interactive session: a one-shot run or a
// pipe never loads it with the libraries it needs. The entries are typed from the header's
// declarations, so every use stays checked; none of them is linked.
struct LineEditor {
  decltype(&readline) Readline = nullptr;
  decltype(&add_history) AddHistory = nullptr;
  decltype(&using_history) UsingHistory = nullptr;
  decltype(&clear_history) ClearHistory = nullptr;
  decltype(&stifle_history) StifleHistory = nullptr;
  decltype(&rl_readline_name) ReadlineName = nullptr;
  decltype(&rl_outstream) OutStream = nullptr;
  decltype(&rl_getc_function) GetcFunction = nullptr;
  decltype(&rl_attempted_completion_function) CompletionFunction = nullptr;
  decltype(&rl_attempted_completion_over) CompletionOver = nullptr;
  decltype(&rl_completion_append_character) AppendCharacter = nullptr;
  decltype(&rl_basic_word_break_characters) BasicWordBreaks = nullptr;
  decltype(&rl_completer_word_break_characters) CompleterWordBreaks = nullptr;
  decltype(&rl_prep_terminal) PrepTerminal = nullptr;
  decltype(&rl_deprep_terminal) DeprepTerminal = nullptr;
  decltype(&rl_forced_update_display) ForcedUpdateDisplay = nullptr;
};

template <typename Entry>
bool FindEntry(void* library, const char* name, Entry& entry) {
  entry = reinterpret_cast<Entry>(dlsym(library, name));
  return entry != nullptr;
}

// Opens libedit and finds every entry kalk uses; false when the library or any entry is
// missing, and the session then reads plain lines.
bool OpenLineEditor(LineEditor& editor) {
  void* library = dlopen(KALK_LIBEDIT_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  if (FindEntry(library, "readline", editor.Readline) &&
      FindEntry(library, "add_history", editor.AddHistory) &&
      FindEntry(library, "using_history", editor.UsingHistory) &&
      FindEntry(library, "clear_history", editor.ClearHistory) &&
      FindEntry(library, "stifle_history", editor.StifleHistory) &&
      FindEntry(library, "rl_readline_name", editor.ReadlineName) &&
      FindEntry(library, "rl_outstream", editor.OutStream) &&
      FindEntry(library, "rl_getc_function", editor.GetcFunction) &&
      FindEntry(library, "rl_attempted_completion_function", editor.CompletionFunction) &&
      FindEntry(library, "rl_attempted_completion_over", editor.CompletionOver) &&
      FindEntry(library, "rl_completion_append_character", editor.AppendCharacter) &&
      FindEntry(library, "rl_basic_word_break_characters", editor.BasicWordBreaks) &&
      FindEntry(library, "rl_completer_word_break_characters", editor.CompleterWordBreaks) &&
      FindEntry(library, "rl_prep_terminal", editor.PrepTerminal) &&
      FindEntry(library, "rl_deprep_terminal", editor.DeprepTerminal) &&
      FindEntry(library, "rl_forced_update_display", editor.ForcedUpdateDisplay)) {
    return true;
  }
  dlclose(library);
  return false;
}

// The editor of the session, for the completion that libedit calls back.
const LineEditor* ActiveEditor = nullptr;

// Everything but the characters of names and numbers ends the word that Tab completes, so
// that "2sq" is completed after an operator and a number keeps its name.
char WordBreaks[] = " \t\n!\"#$%&'()*+,-/:;<=>?@[\\]^`{|}~";

// The completions in libedit's form, on the heap since libedit frees them: slot 0 what the
// word becomes (the part that all matches share, the whole match when there is one), the
// matches, a null.
struct MatchList {
  char** Items = nullptr;
  size_t Count = 0;
  size_t Capacity = 0;
  bool Failed = false;
};

void AddMatch(std::string_view match, void* context) {
  MatchList& list = *static_cast<MatchList*>(context);
  if (list.Failed) return;
  if (list.Count + 2 >= list.Capacity) {
    const size_t capacity = list.Capacity < 16 ? 16 : 2 * list.Capacity;
    void* grown = std::realloc(list.Items, capacity * sizeof(char*));
    if (grown == nullptr) {
      list.Failed = true;
      return;
    }
    list.Items = static_cast<char**>(grown);
    list.Capacity = capacity;
  }
  char* copy = static_cast<char*>(std::malloc(match.size() + 1));
  if (copy == nullptr) {
    list.Failed = true;
    return;
  }
  std::memcpy(copy, match.data(), match.size());
  copy[match.size()] = '\0';
  list.Items[1 + list.Count++] = copy;
}

char** CompleteName(const char* word, int, int) {
  *ActiveEditor->CompletionOver = 1;  // names only, never the file names of the fallback
  MatchList list;
  Names::Complete(word, AddMatch, &list);
  // one match stands in slot 0 as well: libedit looks at the slot after the first match
  // either way
  if (!list.Failed && list.Count > 0) {
    size_t common = std::strlen(list.Items[1]);
    for (size_t i = 2; i <= list.Count; ++i) {
      size_t same = 0;
      while (same < common && list.Items[i][same] == list.Items[1][same]) ++same;
      common = same;
    }
    list.Items[0] = static_cast<char*>(std::malloc(common + 1));
    if (list.Items[0] != nullptr) {
      std::memcpy(list.Items[0], list.Items[1], common);
      list.Items[0][common] = '\0';
      list.Items[list.Count + 1] = nullptr;
      return list.Items;
    }
  }
  for (size_t i = 1; i <= list.Count; ++i) std::free(list.Items[i]);
  std::free(list.Items);
  return nullptr;
}

void AddLoadedLine(const char* line, void*) { ActiveEditor->AddHistory(line); }

// Around a stop: the terminal out of the editor's mode, and back in it with the prompt and the
// line drawn again. (libedit's own handling of SIGCONT draws nothing, and works only in its own
// reading of keys, not in kalk's.)
void GiveTerminalBack() { ActiveEditor->DeprepTerminal(); }
void TakeTerminalAgain() {
  ActiveEditor->PrepTerminal(1);
  ActiveEditor->ForcedUpdateDisplay();
}

// The session's input from the line editor: each edited line with its LF, handed out in as
// many reads as it takes.
struct EditedInput {
  const LineEditor* Editor;
  char* Line;     // the line from readline, until all of it is handed out
  size_t Length;  // its length with the LF
  size_t Given;
};

bool EditedInputReady(void* context) { return static_cast<EditedInput*>(context)->Line != nullptr; }

ptrdiff_t ReadEditedInput(void* context, char* buffer, size_t size, bool) {
  EditedInput& input = *static_cast<EditedInput*>(context);
  if (input.Line == nullptr) {
    char* line = input.Editor->Readline(Prompt);
    if (line == nullptr) return 0;
    // Ctrl+C ended the line (libedit has moved to a fresh one): it is dropped, and kept out of
    // the history
    if (Console::TakeInterrupt()) {
      std::free(line);
      return Session::ReadInterrupted;
    }
    // every line typed goes into the history, help requests too
    if (!IsBlankLine(line)) {
      input.Editor->AddHistory(line);
      History::Append(line);
    }
    input.Line = line;
    input.Length = std::strlen(line) + 1;
    input.Given = 0;
  }
  size_t count = 0;
  while (count < size && input.Given < input.Length) {
    buffer[count++] = input.Given + 1 == input.Length ? '\n' : input.Line[input.Given];
    ++input.Given;
  }
  if (input.Given == input.Length) {
    std::free(input.Line);
    input.Line = nullptr;
  }
  return static_cast<ptrdiff_t>(count);
}

Session::End ReadEditedLines(const LineEditor& editor) {
  *editor.ReadlineName = "kalk";
  *editor.OutStream = stderr;  // prompts and editing stay off the results
  // Tab completes the names of the line language
  ActiveEditor = &editor;
  *editor.CompletionFunction = CompleteName;
  *editor.AppendCharacter = '\0';  // a function's name comes with its "(", a value's goes on
  *editor.BasicWordBreaks = WordBreaks;
  *editor.CompleterWordBreaks = WordBreaks;
  // libedit notices a signal only when its read of a key fails, so a Ctrl+C between two keys
  // would be lost: the keys are read with kalk's own wait, the one place where SIGINT comes
  // through; libedit takes the reader when it starts, in UsingHistory
  *editor.GetcFunction = Console::ReadTerminalKey;
  editor.UsingHistory();
  editor.StifleHistory(History::MaxLines);
  History::Open(
      History::Locate(std::getenv("KALK_HISTORY"), std::getenv("XDG_STATE_HOME"), std::getenv("HOME")));
  History::Load(AddLoadedLine, nullptr);
  // Ctrl+C is caught only once the history is read: until then it ends kalk, also while the
  // load waits for another session's lock; so is Ctrl+Z
  Console::CatchInterrupts();
  Console::CatchStops({GiveTerminalBack, TakeTerminalAgain});
  EditedInput state{&editor, nullptr, 0, 0};
  Session::End end = Session::ReadLines({ReadEditedInput, EditedInputReady, &state});
  std::free(state.Line);
  History::Trim();
  editor.ClearHistory();
  return end;
}
#endif

// The variables of earlier sessions restored, and every change saved from now on.
void KeepVariables() {
  Variables::Open(
      Variables::Locate(std::getenv("KALK_VARIABLES"), std::getenv("XDG_STATE_HOME"), std::getenv("HOME")));
  Variables::Load();
  Session::WatchVariables(Variables::Changed);
}

// Line editing when libedit can be opened, plain lines with a prompt otherwise; the variables
// are kept from one session to the next either way.
Session::End ReadTerminalLines() {
  Output::PutError(ProgramAndVersion);
  Output::PutError(Say(Message::Greeting));
#ifdef KALK_HAVE_LIBEDIT
  LineEditor editor;
  if (OpenLineEditor(editor)) {
    KeepVariables();
    return ReadEditedLines(editor);
  }
  Output::PutError(Say(Message::LineEditingMissing));
#else
  Output::PutError(Say(Message::LineEditingNotBuilt));
#endif
  KeepVariables();
  Console::CatchInterrupts();
  Console::CatchStops({nullptr, Console::ShowPromptAgain});
  return Session::ReadLines(Console::StandardInput(true));
}

// --- command line ---

constexpr char VersionText[] = "kalk " KALK_VERSION "\n";

void PutHelp() {
  Output::Put(Say(Message::Usage));
  Output::Put(Say(Message::HelpHead));
  Help::Overview(Output::Put);
  Output::Put(Say(Message::HelpTail));
}

// A failure of the program's own streams: the message, the system's reason, exit status 1.
int StreamFailure(std::string_view message, int error) {
  char text[256];
  size_t length = 0;
  auto append = [&](std::string_view part) {
    for (char c : part)
      if (length < sizeof text) text[length++] = c;
  };
  append(message);
  append(std::strerror(error));
  append("\n");
  Output::PutError({text, length});
  return 1;
}

void PutUsageMessage(std::string_view what, std::string_view argument) {
  Output::PutError("kalk: ");
  Output::PutError(what);
  PutVisible(argument, Output::PutError);
  Output::PutError("\n");
}

int UsageError(Message what, std::string_view argument) {
  PutUsageMessage(Say(what), argument);
  Output::PutError(Say(Message::Usage));
  Output::PutError(Say(Message::SeeHelp));
  return 2;
}

// Options may stand anywhere before "--"; an argument with a single "-" is an expression.
bool IsExpression(std::string_view argument, bool optionsEnded) {
  return optionsEnded || !argument.starts_with("--");
}

// The decimals of --fixed: 0 to 18 as plain digits; -1 for anything else.
int ParseDecimals(std::string_view text) {
  if (text.empty() || text.size() > 2) return -1;
  int decimals = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    decimals = decimals * 10 + (c - '0');
  }
  return decimals <= 18 ? decimals : -1;
}

struct CommandLine {
  Session::Mode Mode = Session::Mode::Plain;
  Style Answers;
  bool Help = false;
  bool Version = false;
  bool AnyExpression = false;
  int Angle = -1;     // kalk::AngleUnits, or -1: as the engine starts, in degrees
  int Constants = 0;  // kalk::ConstantSets, or 0: as the engine starts, the store's own
  // Which option set the form of values: --fixed, --sig and --eng (which go together), --exact.
  enum class Form : uint8_t { Display, Fixed, Significant, Exact } ValueForm = Form::Display;
};

// Whether argument is the option, alone or with "=" and a value after it.
bool IsOption(std::string_view argument, std::string_view option) {
  return argument.starts_with(option) && (argument.size() == option.size() || argument[option.size()] == '=');
}

// The value of an option that takes one: the next argument (i moves to it), or what follows
// "=". False when the option is the last argument.
bool OptionValue(int argc, char** argv, int& i, std::string_view option, std::string_view& value) {
  const std::string_view argument = argv[i];
  if (argument.size() > option.size()) {
    value = Part(argument, option.size() + 1);
    return true;
  }
  if (i + 1 >= argc) return false;
  value = argv[++i];
  return true;
}

// The significant digits of --sig: 1 to 21 as plain digits; 0 for anything else.
int ParseSignificantDigits(std::string_view text) {
  if (text.empty() || text.size() > 2) return 0;
  int digits = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    digits = digits * 10 + (c - '0');
  }
  return digits <= kalk::MaxSignificantDigits ? digits : 0;
}

// The form an option sets, where another option has not set another; false when one has.
bool TakeForm(CommandLine& line, CommandLine::Form form) {
  if (line.ValueForm != CommandLine::Form::Display && line.ValueForm != form) return false;
  line.ValueForm = form;
  return true;
}

constexpr std::string_view FixedOption = "--fixed";
constexpr std::string_view AngleOption = "--angle";
constexpr std::string_view LanguageOption = "--lang";

// A language that kalk does not speak, or none after --lang: said in both languages, since which
// one is wanted is not known.
int LanguageError(Message what, std::string_view value) {
  for (kalk::Language language : {kalk::Language::Czech, kalk::Language::English}) {
    SetLanguage(language);
    PutUsageMessage(Say(what), value);
  }
  SetLanguage(kalk::Language::Czech);
  Output::PutError(Say(Message::Usage));
  Output::PutError(Say(Message::SeeHelp));
  return 2;
}

// Sets the language of kalk's texts before anything is said: --lang's (the last one before
// "--"), else KALK_LANG's when it is set and not empty, else Czech; the option wins over the
// variable. 0, or the exit status of a usage error.
int ChooseLanguage(int argc, char** argv) {
  std::string_view asked;
  Message what = Message::LanguageRange;
  bool given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") break;
    if (argument == LanguageOption) {
      if (i + 1 >= argc) return LanguageError(Message::LanguageMissing, "");
      asked = argv[++i];
      given = true;
    } else if (argument.starts_with("--lang=")) {
      asked = Part(argument, LanguageOption.size() + 1);
      given = true;
    }
  }
  if (!given) {
    const char* variable = std::getenv("KALK_LANG");
    if (variable == nullptr || *variable == '\0') return 0;
    asked = variable;
    what = Message::LanguageVariable;
  }
  kalk::Language language;
  if (!LanguageNamed(asked, language)) return LanguageError(what, asked);
  SetLanguage(language);
  return 0;
}

// Reads the options, and gives each expression argument to answer when it is set, in order;
// 0, or the exit status of a usage error. The value of --fixed may follow as the next
// argument or after "=".
template <class Answer>
int ReadArguments(int argc, char** argv, CommandLine& line, Answer&& answer) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (IsExpression(argument, optionsEnded)) {
      line.AnyExpression = true;
      if (!answer(argument)) return 0;
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--json") {
      line.Mode = Session::Mode::Json;
    } else if (argument == "--quiet") {
      line.Answers.Quiet = true;
    } else if (argument == FixedOption || argument.starts_with("--fixed=")) {
      std::string_view value;
      if (argument == FixedOption) {
        if (i + 1 >= argc) return UsageError(Message::FixedMissing, "");
        value = argv[++i];
      } else {
        value = Part(argument, FixedOption.size() + 1);
      }
      line.Answers.FixedDecimals = ParseDecimals(value);
      if (line.Answers.FixedDecimals < 0) return UsageError(Message::FixedRange, value);
      if (!TakeForm(line, CommandLine::Form::Fixed)) return UsageError(Message::FormsConflict, FixedOption);
    } else if (IsOption(argument, "--sig")) {
      std::string_view value;
      if (!OptionValue(argc, argv, i, "--sig", value)) return UsageError(Message::SigMissing, "");
      line.Answers.SignificantDigits = ParseSignificantDigits(value);
      if (line.Answers.SignificantDigits == 0) return UsageError(Message::SigRange, value);
      if (!TakeForm(line, CommandLine::Form::Significant)) return UsageError(Message::FormsConflict, "--sig");
    } else if (IsOption(argument, "--eng")) {
      if (argument != "--eng" && argument != "--eng=si")
        return UsageError(Message::EngValue, Part(argument, 6));
      line.Answers.Engineering = true;
      line.Answers.SiPrefix = argument == "--eng=si";
      if (!TakeForm(line, CommandLine::Form::Significant)) return UsageError(Message::FormsConflict, "--eng");
    } else if (argument == "--exact") {
      line.Answers.Exact = true;
      if (!TakeForm(line, CommandLine::Form::Exact)) return UsageError(Message::FormsConflict, "--exact");
    } else if (IsOption(argument, "--base")) {
      std::string_view value;
      if (!OptionValue(argc, argv, i, "--base", value)) return UsageError(Message::BaseMissing, "");
      line.Answers.Base = value == "16" ? 16 : value == "8" ? 8 : value == "2" ? 2 : 0;
      if (line.Answers.Base == 0) return UsageError(Message::BaseRange, value);
    } else if (IsOption(argument, "--constants")) {
      std::string_view value;
      if (!OptionValue(argc, argv, i, "--constants", value)) return UsageError(Message::ConstantsMissing, "");
      line.Constants = value == "2018"   ? kalk::ConstantSets::Codata2018
                       : value == "1986" ? kalk::ConstantSets::Original
                                         : 0;
      if (line.Constants == 0) return UsageError(Message::ConstantsRange, value);
    } else if (argument == AngleOption || argument.starts_with("--angle=")) {
      std::string_view value;
      if (argument == AngleOption) {
        if (i + 1 >= argc) return UsageError(Message::AngleMissing, "");
        value = argv[++i];
      } else {
        value = Part(argument, AngleOption.size() + 1);
      }
      line.Angle = AngleUnitNamed(value);
      if (line.Angle < 0) return UsageError(Message::AngleRange, value);
    } else if (argument == LanguageOption || argument.starts_with("--lang=")) {
      // the language is chosen before the options are read: only its value is stepped over
      if (argument == LanguageOption) ++i;
    } else if (argument == "--help") {
      line.Help = true;
    } else if (argument == "--version") {
      line.Version = true;
    } else {
      return UsageError(Message::UnknownOption, argument);
    }
  }
  return 0;
}

int Run(int argc, char** argv) {
  StartEngine();
  Output::Attach(Console::StandardStreams());
  if (int usage = ChooseLanguage(argc, argv); usage != 0) return usage;
  CommandLine line;
  if (int usage = ReadArguments(argc, argv, line, [](std::string_view) { return true; }); usage != 0)
    return usage;
  if (line.Angle >= 0) kalk::SetAngleUnit(line.Angle);
  if (line.Constants != 0) kalk::SetConstants(line.Constants);
  Session::Start(line.Mode, Console::StandardStreams(), line.Answers);
  if (line.Help || line.Version) {
    if (line.Help) {
      PutHelp();
    } else {
      Output::Put(VersionText);
    }
    if (!Session::Finish()) return StreamFailure(Say(Message::WriteFailed), Output::FailureErrno());
    return 0;
  }

  bool interactive = false;
  Session::End end = Session::End::InputEnded;
  if (line.AnyExpression) {
    CommandLine again;
    ReadArguments(argc, argv, again,
                  [](std::string_view expression) { return Session::AnswerLine(expression); });
  } else if (isatty(STDIN_FILENO) != 0 && line.Mode == Session::Mode::Plain) {
    interactive = true;
    end = ReadTerminalLines();
    Variables::Finish();
  } else {
    // --json stays silent on standard error, so no greeting and no prompt there
    end = Session::ReadLines(Console::StandardInput(false));
  }
  int readError = errno;
  if (!Session::Finish()) return StreamFailure(Say(Message::WriteFailed), Output::FailureErrno());
  if (end == Session::End::ReadFailed) return StreamFailure(Say(Message::ReadFailed), readError);
  if (interactive) {
    // the shell's prompt comes on a line of its own; the person has seen every error
    Output::PutError("\n");
    return 0;
  }
  return Session::AnyLineFailed() ? 1 : 0;
}

}  // namespace

}  // namespace Cli

int main(int argc, char** argv) {
  const int status = Cli::Run(argc, argv);
  Cli::StopEngine();
  return status;
}
