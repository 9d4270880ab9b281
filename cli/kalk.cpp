// kalk: the command-line calculator. Each line is an expression or an assignment
// NAME = EXPRESSION (NAME = alone deletes the variable); the lines come from the arguments or
// from standard input, interactively with line editing when that is a terminal.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "cli/line.h"
#include "cli/messages.h"
#include "cli/report.h"
#include "mathlib/startup.h"
#include "runtime/runtime.h"

#ifdef KALK_HAVE_LIBEDIT
#include <dlfcn.h>
#include <editline/readline.h>
#endif

namespace Cli {

using namespace kalk;

namespace {

constexpr char Prompt[] = "> ";

bool JsonOutput = false;
bool AnyLineFailed = false;

void ProcessLine(std::string_view line) {
  LineResult result = RunLine(line);
  if (result.Kind == LineKind::Failed) AnyLineFailed = true;
  if (JsonOutput) {
    WriteJson(line, result);
  } else {
    WriteResult(line, result);
  }
}

// A line of standard input: a CR before the line end is dropped; empty and blank lines are
// no lines at all.
void ProcessInputLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.find_first_not_of(" \t") == std::string_view::npos) return;
  ProcessLine(line);
}

// --- input ---

void WriteError(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

// Reads standard input line by line, whatever the length of a line; a prompt on standard
// error before each line when asked for.
void ReadPlainLines(bool prompt) {
  char* buffer = nullptr;
  size_t capacity = 0;
  for (;;) {
    if (prompt) {
      WriteError(Prompt);
      std::fflush(stderr);
    }
    errno = 0;
    ssize_t length = getline(&buffer, &capacity, stdin);
    if (length < 0) {
      if (errno != ENOMEM) break;
      // the line does not fit in memory: report it, then go on after its end
      LineResult result{};
      result.Kind = LineKind::Failed;
      result.Code = ErrNoMemory;
      result.Pos = 1;
      AnyLineFailed = true;
      if (JsonOutput) {
        WriteJson({}, result);
      } else {
        WriteResult({}, result);
      }
      int c;
      while ((c = std::getchar()) != EOF && c != '\n') {
      }
      if (c == EOF) break;
      continue;
    }
    std::string_view line(buffer, static_cast<size_t>(length));
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    ProcessInputLine(line);
    if (FlushEachLine && !Runtime::FlushConsole()) break;
  }
  std::free(buffer);
  if (prompt) WriteError("\n");
}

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
      FindEntry(library, "rl_inhibit_completion", editor.InhibitCompletion)) {
    return true;
  }
  dlclose(library);
  return false;
}

void ReadEditedLines(const LineEditor& editor) {
  *editor.ReadlineName = "kalk";
  *editor.OutStream = stderr;     // prompts and editing stay off the results
  *editor.InhibitCompletion = 1;  // a tab is a character of the line, not a file name completion
  editor.UsingHistory();
  while (char* input = editor.Readline(Prompt)) {
    std::string_view line(input);
    if (line.find_first_not_of(" \t") != std::string_view::npos) editor.AddHistory(input);
    ProcessInputLine(line);
    std::free(input);
    if (!Runtime::FlushConsole()) break;
  }
  editor.ClearHistory();
  WriteError("\n");
}

// Line editing when libedit can be opened, plain lines with a prompt otherwise.
void ReadTerminalLines() {
  LineEditor editor;
  if (OpenLineEditor(editor)) {
    ReadEditedLines(editor);
  } else {
    ReadPlainLines(true);
  }
}
#else
void ReadTerminalLines() { ReadPlainLines(true); }
#endif

// --- command line ---

constexpr char HelpText[] =
    "Pouziti: kalk [--json] [VYRAZ ...]\n"
    "         kalk --help | --version\n"
    "\n"
    "Vypocita kazdy VYRAZ v poradi. Bez nich cte vyrazy ze standardniho vstupu, jeden na\n"
    "radek (prazdne radky preskakuje); na terminalu interaktivne, s upravami radku a historii.\n"
    "\n"
    "Radek je vyraz, nebo prirazeni:\n"
    "  NAZEV = VYRAZ   ulozi hodnotu vyrazu do promenne NAZEV (novou vytvori)\n"
    "  NAZEV =         zrusi promennou NAZEV\n"
    "NAZEV zacina pismenem nebo \"_\", dal jsou pismena, cislice a \"_\", nejvyse 40 znaku;\n"
    "na velikosti pismen nezalezi. Nazev vestavene funkce nelze pouzit. Konstanta ANS drzi\n"
    "vysledek posledniho uspesneho radku.\n"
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
    "Navratovy kod: 0 vse uspelo, 1 nektery radek selhal, 2 chybne pouziti.\n"
    "\n"
    "Priklady:\n"
    "  kalk '2pi*sin(30)'\n"
    "  kalk 'x = 2' 'x^10' 'ans+1'\n"
    "  printf 'x=2\\nx^10\\nans+1\\n' | kalk\n"
    "  kalk --json '1/0'\n";

constexpr char VersionText[] = "kalk " KALK_VERSION "\n";

int UsageError(std::string_view option) {
  WriteError("kalk: neznama volba ");
  WriteError(option);
  WriteError("\nPouziti: kalk [--json] [VYRAZ ...]; napoveda: kalk --help\n");
  return 2;
}

int Run(int argc, char** argv) {
  Engine::Start();
  std::vector<std::string_view> expressions;
  bool help = false;
  bool version = false;
  // options may stand anywhere before "--"; an argument with a single "-" is an expression
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (optionsEnded || !argument.starts_with("--")) {
      expressions.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--json") {
      JsonOutput = true;
    } else if (argument == "--help") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else {
      return UsageError(argument);
    }
  }
  if (help || version) {
    Runtime::Write(help ? std::string_view(HelpText) : std::string_view(VersionText));
    return FinishOutput() ? 0 : 1;
  }

  bool inputIsTerminal = isatty(STDIN_FILENO) != 0;
  FlushEachLine = inputIsTerminal || isatty(STDOUT_FILENO) != 0;
  if (!expressions.empty()) {
    for (std::string_view expression : expressions) ProcessLine(expression);
  } else if (inputIsTerminal && !JsonOutput) {
    WriteError("kalk " KALK_VERSION ", vedecka kalkulacka. Napoveda: kalk --help, konec: Ctrl+D\n");
    ReadTerminalLines();
  } else {
    // --json stays silent on standard error, so no greeting and no prompt there
    ReadPlainLines(false);
  }
  if (!FinishOutput()) return 1;
  return AnyLineFailed ? 1 : 0;
}

}  // namespace

}  // namespace Cli

// Returning from main ends the program normally: the exit sequence then releases the store.
int main(int argc, char** argv) { return Cli::Run(argc, argv); }
