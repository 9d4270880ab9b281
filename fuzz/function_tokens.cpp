// Prints the tokens of the built-in functions for the fuzz targets' dictionary, one a line in
// libFuzzer's form: each name with its bracket and with a blank after it, from the catalogue,
// so that the dictionary knows every function the engine has.
#include <kalk/kalk.h>

#include <cstdio>
#include <string_view>

int main() {
  for (int index = 1; index <= kalk::FunctionCount; ++index) {
    const std::string_view name = kalk::FunctionName(index);
    std::printf("\"%.*s(\"\n\"%.*s \"\n", static_cast<int>(name.size()), name.data(),
                static_cast<int>(name.size()), name.data());
  }
  return 0;
}
