// Evaluates a few texts with libkalk (C++) and prints each value or error, one line each.
#include <kalk/kalk.h>

#include <cstdio>

int main() {
  kalk::SetVariable("r", 2.5L);  // a variable that the texts below use
  const char* texts[] = {"2pi*sin(30)", "r^2*pi", "1/3", "log(2, 1024)", "sqrt(-4)", "1/0", "q7"};
  for (const char* text : texts) {
    kalk::Result r = kalk::Evaluate(text);
    if (r.Ok()) {
      std::printf("%s\t%s\t%s\n", text, kalk::Display(r.Value).CString(), kalk::Bits(r.Value).CString());
    } else {
      std::string_view message = kalk::ErrorMessage(r.Code);
      std::printf("%s\terror %d at %d: %.*s\n", text, r.Code, r.Position, static_cast<int>(message.size()),
                  message.data());
    }
  }
  return 0;
}
