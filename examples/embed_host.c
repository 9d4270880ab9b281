/* Gives an engine two functions of the host's (C) and evaluates a few texts with them, printing
   each value with its bits, or the error's code, position, message and text, one line each:
   HYPOT(a, b), the hypotenuse of a right triangle with the legs a and b, and LEG(c, a), the
   other leg of one with the hypotenuse c and the leg a, which refuses a negative length and a
   leg longer than the hypotenuse. A refusal is error 37 just after the function's name, with
   the callback's text as the error's text. Built as embed.c is, with the maths library too:
     cc embed_host.c $(pkg-config --cflags --libs kalk) -Wl,-rpath,"$(pkg-config --variable=libdir kalk)" -lm
 */
#include <kalk/kalk_c.h>
#include <math.h>
#include <stdio.h>

/* The callbacks run on the thread that evaluates, under the engine's x87 settings, and must not
   call the engine that calls them. */
static int Hypotenuse(const long double* arguments, int count, long double* result, char* refusal,
                      size_t refusal_size, void* context) {
  const long double a = arguments[0], b = arguments[1];
  (void)count; /* always 2: the engine checks the count it was given */
  (void)refusal;
  (void)refusal_size;
  (void)context;
  *result = sqrtl(a * a + b * b);
  return 0;
}

static int Leg(const long double* arguments, int count, long double* result, char* refusal,
               size_t refusal_size, void* context) {
  const long double c = arguments[0], a = arguments[1];
  (void)count;
  (void)context;
  if (c < 0 || a < 0) {
    snprintf(refusal, refusal_size, "zaporna delka");
    return 1;
  }
  if (a > c) {
    snprintf(refusal, refusal_size, "odvesna delsi nez prepona");
    return 1;
  }
  *result = sqrtl(c * c - a * a);
  return 0;
}

int main(void) {
  const char* texts[] = {"hypot(3, 4)", "hypot(1, 1)", "hypot(1/3, 2.5)", "2*hypot(0.1, 0.2)+1",
                         "leg(5, 3)",   "leg(2, 1/3)", "leg(3, -4)",      "1+leg(-3, 4)",
                         "leg(3, 4)",   "hypot(3)",    "hypot(1~4000, 1)"};
  char shown[KALK_TEXT_SIZE], bits[KALK_TEXT_SIZE];
  kalk_result r;
  kalk_engine* engine = kalk_engine_new(); /* the host owns it until kalk_engine_free */
  if (engine == NULL) {
    fprintf(stderr, "embed_host: no memory for an engine\n");
    return 1;
  }
  if (kalk_engine_define_function(engine, "hypot", 2, Hypotenuse, NULL) != KALK_OK ||
      kalk_engine_define_function(engine, "leg", 2, Leg, NULL) != KALK_OK) {
    fprintf(stderr, "embed_host: the functions could not be defined\n");
    kalk_engine_free(engine);
    return 1;
  }
  for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
    if (kalk_engine_evaluate(engine, texts[i], &r) == KALK_OK) {
      kalk_display(r.value, shown, sizeof shown, NULL);
      kalk_bits(r.value, bits, sizeof bits, NULL);
      printf("%s\t%s\t%s\n", texts[i], shown, bits);
    } else {
      /* the error's text: a refusal's own, a word, a number; empty for some errors */
      printf("%s\terror %d at %d: %s%s%s\n", texts[i], r.code, r.position, r.message,
             r.text_length > 0 ? ": " : "", r.text);
    }
  }
  kalk_engine_free(engine); /* with its store and its host functions */
  return 0;
}
