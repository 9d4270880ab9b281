// Lister: prints the constants list, one line per constant, once the engine has started.
#include <cstdio>

#include "builtins/startup.h"
#include "numtext/num_text.h"
#include "runtime/runtime.h"
#include "store/name_store.h"

namespace kalk {
namespace {

void WriteListing() {
  NameStore::Store& store = Startup::ThreadEngine().Store;
  Runtime::WriteLine("jmeno=hodnota (informace [jednotky]");
  const int32_t count = store.ConstantCount();
  for (int32_t index = 1; index <= count; ++index) {
    // Value and info are looked up by the name, not by the position; the names come from the
    // list itself, so every lookup finds its entry.
    ShortText name = store.ConstantName(index);
    bool found = false;
    Runtime::Write(name.View());
    Runtime::Write("=");
    Runtime::Write(NumText::FormatNumber(store.ConstantValue(name, found)).View());
    Runtime::Write(" (");
    Runtime::Write(store.ConstantInfo(name, found).View());
    Runtime::Write(")");
    Runtime::Write("\r\n");
  }
}

}  // namespace
}  // namespace kalk

int main() {
  kalk::Startup::Start();
  kalk::WriteListing();
  // A listing that did not reach its reader must not end as a success.
  if (!kalk::Runtime::FlushConsole()) {
    std::fputs("lister: vypis se nepodarilo zapsat na standardni vystup\n", stderr);
    return 1;
  }
  return 0;
}
