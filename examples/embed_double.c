/* Evaluates a few texts with the double calls of libkalk (C), the ones for a language without
   long double, and prints each value (17 significant digits and its 64 bits) or error, one line
   each. The engine computes in 80 bits; only the value it gives back is rounded, once, to the
   nearest double, and a value beyond double's range is error 4, not an infinity. Built as
   embed.c is:
     cc embed_double.c $(pkg-config --cflags --libs kalk) -Wl,-rpath,"$(pkg-config --variable=libdir kalk)" */
#include <kalk/kalk_c.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  /* 1+2^-53+2^-63 would be 1 in double steps; 2^-1074 is the smallest denormal double */
  const char* texts[] = {"2pi*sin(30)", "r^2*pi",   "1/3", "log(2, 1024)", "1+2^-53+2^-63", "2^-1074",
                         "2^1024",      "sqrt(-4)", "q7"};
  kalk_result_double r;
  kalk_set_variable_double("r", 2.5, NULL); /* a variable that the texts below use */
  for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
    if (kalk_evaluate_double(texts[i], &r) == KALK_OK) {
      uint64_t bits;
      memcpy(&bits, &r.value, sizeof bits);
      printf("%s\t%.17g\t%016llX\n", texts[i], r.value, (unsigned long long)bits);
    } else {
      printf("%s\terror %d at %d: %s\n", texts[i], r.code, r.position, r.message);
    }
  }
  return 0;
}
