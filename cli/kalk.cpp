// kalk: the command-line calculator. Each line is an expression or an assignment
// NAME = EXPRESSION (NAME = alone deletes the variable); the lines come from the arguments or
// from standard input, interactively with line editing when that is a terminal.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console.h"
#include "line.h"
#include "messages.h"
#include "output.h"
#include "session.h"

#ifdef KALK_HAVE_LIBEDIT
#include <dlfcn.h>
#include <editline/readline.h>

#include <cstdio>
#endif

namespace Cli {

namespace {

using Console::Prompt;

#ifdef KALK_HAVE_LIBEDIT
// libedit is opened at run time, and only for an interactive session: a one-shot run or a
// pipe never loads it with the libraries it needs. The entries are typed from the header's
// declarations, so every use stays checked; none of them is linked.
struct LineEditor {
  decltype(&readline) Readline = nullptr;
  decltype(&add_history) AddHistory = nullptr;
  decltype(&using_history) UsingHistory = nullptr;
  decltype(&clear_history) ClearHistory = nullptr;
  decltype(&rl_readline_name) ReadlineName = nullptr;
  decltype(&rl_outstream) OutStream = nullptr;
  decltype(&rl_inhibit_completion) InhibitCompletion = nullptr;
  decltype(&rl_getc_function) GetcFunction = nullptr;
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
      FindEntry(library, "rl_readline_name", editor.ReadlineName) &&
      FindEntry(library, "rl_outstream", editor.OutStream) &&
      FindEntry(library, "rl_inhibit_completion", editor.InhibitCompletion) &&
      FindEntry(library, "rl_getc_function", editor.GetcFunction)) {
    return true;
  }
  dlclose(library);
  return false;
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
    if (!IsBlankLine(line)) input.Editor->AddHistory(line);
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
  *editor.OutStream = stderr;     // prompts and editing stay off the results
  *editor.InhibitCompletion = 1;  // a tab is a character of the line, not a file name completion
  // libedit notices a signal only when its read of a key fails, so a Ctrl+C between two keys
  // would be lost: the keys are read with kalk's own wait, the one place where SIGINT comes
  // through; libedit takes the reader when it starts, in UsingHistory
  *editor.GetcFunction = Console::ReadTerminalKey;
  Console::CatchInterrupts();
  editor.UsingHistory();
  EditedInput state{&editor, nullptr, 0, 0};
  Session::End end = Session::ReadLines({ReadEditedInput, EditedInputReady, &state});
  std::free(state.Line);
  editor.ClearHistory();
  return end;
}
#endif

// Line editing when libedit can be opened, plain lines with a prompt otherwise.
Session::End ReadTerminalLines() {
#ifdef KALK_HAVE_LIBEDIT
  LineEditor editor;
  if (OpenLineEditor(editor)) return ReadEditedLines(editor);
#endif
  Console::CatchInterrupts();
  return Session::ReadLines(Console::StandardInput(true));
}

// --- command line ---

constexpr char HelpText[] =
    "Pouziti: kalk [--json] [VYRAZ ...]\n"
    "         kalk --help | --version\n"
    "\n"
    "Vypocita kazdy VYRAZ v poradi. Bez nich cte vyrazy ze standardniho vstupu, jeden na\n"
    "radek (prazdne radky preskakuje); na terminalu interaktivne, s upravami radku a historii:\n"
    "Ctrl+C zrusi rozepsany radek, Ctrl+D sezeni ukonci.\n"
    "\n"
    "Radek je vyraz, nebo prirazeni:\n"
    "  NAZEV = VYRAZ   ulozi hodnotu vyrazu do promenne NAZEV (novou vytvori)\n"
    "  NAZEV =         zrusi promennou NAZEV\n"
    "NAZEV zacina pismenem nebo \"_\", dal jsou pismena, cislice a \"_\", nejvyse 40 znaku;\n"
    "na velikosti pismen nezalezi. Nazev vestavene funkce nelze pouzit. Konstanta ANS drzi\n"
    "vysledek posledniho uspesneho radku; nelze ji prepsat ani zrusit.\n"
    "\n"
    "Volby:\n"
    "  --json     kazdy radek jako jeden objekt JSON na standardni vystup,\n"
    "             nic na standardni chybovy vystup\n"
    "  --help     vypise tuto napovedu\n"
    "  --version  vypise verzi\n"
    "  --         konec voleb; vsechny dalsi argumenty jsou vyrazy\n"
    "Argument zacinajici jednim \"-\" je vyraz, takze zaporna cisla funguji: kalk -2^2\n"
    "\n"
    "Vysledek jde na standardni vystup, chyba na standardni chybovy vystup: radek, znak ^\n"
    "pod mistem chyby a \"Chyba KOD: ZPRAVA\".\n"
    "Navratovy kod: 0 vse uspelo, 1 nektery radek selhal nebo selhalo cteni vstupu ci zapis\n"
    "vystupu, 2 chybne pouziti. Interaktivni sezeni ukoncene Ctrl+D vraci 0.\n"
    "\n"
    "Priklady:\n"
    "  kalk '2pi*sin(30)'\n"
    "  kalk 'x = 2' 'x^10' 'ans+1'\n"
    "  printf 'x=2\\nx^10\\nans+1\\n' | kalk\n"
    "  kalk --json '1/0'\n";

constexpr char VersionText[] = "kalk " KALK_VERSION "\n";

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

int UsageError(std::string_view option) {
  Output::PutError("kalk: neznama volba ");
  Output::PutError(option);
  Output::PutError("\nPouziti: kalk [--json] [VYRAZ ...]; napoveda: kalk --help\n");
  return 2;
}

// Options may stand anywhere before "--"; an argument with a single "-" is an expression.
bool IsExpression(std::string_view argument, bool optionsEnded) {
  return optionsEnded || !argument.starts_with("--");
}

int Run(int argc, char** argv) {
  StartEngine();
  Session::Mode mode = Session::Mode::Plain;
  bool help = false;
  bool version = false;
  bool anyExpression = false;
  Output::Attach(Console::StandardStreams());
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (IsExpression(argument, optionsEnded)) {
      anyExpression = true;
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--json") {
      mode = Session::Mode::Json;
    } else if (argument == "--help") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else {
      return UsageError(argument);
    }
  }
  Session::Start(mode, Console::StandardStreams());
  if (help || version) {
    Output::Put(help ? std::string_view(HelpText) : std::string_view(VersionText));
    if (!Session::Finish()) return StreamFailure(WriteFailedMessage, Output::FailureErrno());
    return 0;
  }

  bool interactive = false;
  Session::End end = Session::End::InputEnded;
  if (anyExpression) {
    optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
      std::string_view argument = argv[i];
      if (IsExpression(argument, optionsEnded)) {
        if (!Session::AnswerLine(argument)) break;
      } else if (argument == "--") {
        optionsEnded = true;
      }
    }
  } else if (isatty(STDIN_FILENO) != 0 && mode == Session::Mode::Plain) {
    interactive = true;
    Output::PutError("kalk " KALK_VERSION ", vedecka kalkulacka. Napoveda: kalk --help, konec: Ctrl+D\n");
    end = ReadTerminalLines();
  } else {
    // --json stays silent on standard error, so no greeting and no prompt there
    end = Session::ReadLines(Console::StandardInput(false));
  }
  int readError = errno;
  if (!Session::Finish()) return StreamFailure(WriteFailedMessage, Output::FailureErrno());
  if (end == Session::End::ReadFailed) return StreamFailure(ReadFailedMessage, readError);
  if (interactive) {
    // the shell's prompt comes on a line of its own; the person has seen every error
    Output::PutError("\n");
    return 0;
  }
  return Session::AnyLineFailed() ? 1 : 0;
}

}  // namespace

}  // namespace Cli

// Returning from main ends the program normally: the exit sequence then releases the store.
int main(int argc, char** argv) { return Cli::Run(argc, argv); }
