/* Evaluates a few texts with libkalk (C) and prints each value or error, one line each.
   Built against an install with pkg-config; the rpath lets it find libkalk.so.1 where the
   install put it, also in a prefix of one's own:
     cc embed.c $(pkg-config --cflags --libs kalk) -Wl,-rpath,"$(pkg-config --variable=libdir kalk)" */
#include <kalk/kalk_c.h>
#include <stdio.h>

int main(void) {
  const char* texts[] = {"2pi*sin(30)", "r^2*pi", "1/3", "log(2, 1024)", "sqrt(-4)", "1/0", "q7"};
  char shown[KALK_TEXT_SIZE], bits[KALK_TEXT_SIZE];
  kalk_result r;
  kalk_set_variable("r", 2.5L, NULL); /* a variable that the texts below use */
  for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
    if (kalk_evaluate(texts[i], &r) == KALK_OK) {
      kalk_display(r.value, shown, sizeof shown, NULL);
      kalk_bits(r.value, bits, sizeof bits, NULL);
      printf("%s\t%s\t%s\n", texts[i], shown, bits);
    } else {
      printf("%s\terror %d at %d: %s\n", texts[i], r.code, r.position, r.message);
    }
  }
  return 0;
}
