/* The _double calls from a C99 program, as a host without long double makes them. Built twice:
 * as it is, where it also holds every double against the long double calls' value rounded by
 * the compiler, and with long double made double (-mlong-double-64), as a host whose long
 * double is no 80-bit real, where only the double calls can be right. */
#include <float.h>
#include <kalk/kalk_c.h>
#include <limits.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "c_checks.h"

#if LDBL_MANT_DIG == 64
#define KALK_TEST_HAS_REAL80 1
#else
#define KALK_TEST_HAS_REAL80 0
#endif

static uint64_t bits_of(double x) {
  uint64_t bits;
  memcpy(&bits, &x, sizeof bits);
  return bits;
}

static double from_bits(uint64_t bits) {
  double x;
  memcpy(&x, &bits, sizeof x);
  return x;
}

static unsigned short control_word(void) {
  unsigned short word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

static void load_control_word(unsigned short word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

static unsigned short status_word(void) {
  unsigned short word;
  __asm__ volatile("fnstsw %0" : "=m"(word));
  return word;
}

/* What an evaluation gives a double host: a value's bits, worked out by hand from the exact
 * 80-bit value (its 64-bit significand: of its 11 bits below the double's 53, 400 hex is the
 * half), or an error. */
static const struct {
  const char* text;
  int code;
  int position;
  uint64_t bits;
} values[] = {
    {"1/3", 0, 0, 0x3FD5555555555555},  /* AAAAAAAAAAAAAAAB: 2AB below the half, down */
    {"0.1", 0, 0, 0x3FB999999999999A},  /* CCCCCCCCCCCCCCCD: 4CD above the half, up */
    {"pi", 0, 0, 0x400921FB54442D18},   /* C90FDAA22168C235: 235, down */
    {"-2.5", 0, 0, 0xC004000000000000}, /* exact */
    {"0", 0, 0, 0},
    /* computed in 80 bits and rounded once: in double steps 1 + 2^-53 would already be 1 */
    {"1+2^-53+2^-63", 0, 0, 0x3FF0000000000001},
    {"1+2^-53", 0, 0, 0x3FF0000000000000}, /* the half: to the even 1 */
    /* the top of the range: the largest double, the half above it and beyond */
    {"2^1024-2^971", 0, 0, 0x7FEFFFFFFFFFFFFF},       /* the largest double itself */
    {"2^1024-2^970-2^960", 0, 0, 0x7FEFFFFFFFFFFFFF}, /* below the half to 2^1024: down */
    {"2^1024-2^970", KALK_ERROR_NOT_FINITE, 1, 0},    /* the half: to the even 2^1024, beyond */
    {"2^1024", KALK_ERROR_NOT_FINITE, 1, 0},
    {"-(2^1024)", KALK_ERROR_NOT_FINITE, 1, 0},
    {"1~308*10", KALK_ERROR_NOT_FINITE, 1, 0},
    {"1~4000*1~4000", KALK_ERROR_NOT_FINITE, 1, 0}, /* infinite in 80 bits already */
    /* the bottom: denormal doubles, and zeros */
    {"2^-1022", 0, 0, 0x0010000000000000},         /* the smallest normal */
    {"2^-1022-2^-1074", 0, 0, 0x000FFFFFFFFFFFFF}, /* the largest denormal */
    {"2^-1074", 0, 0, 0x0000000000000001},         /* the smallest denormal */
    {"3*2^-1075", 0, 0, 0x0000000000000002},       /* 1.5 units: to the even 2 */
    {"3*2^-1076", 0, 0, 0x0000000000000001},       /* 0.75 units: up to 1 */
    {"2^-1075", 0, 0, 0x0000000000000000},         /* half a unit: to the even 0 */
    {"-(2^-1075)", 0, 0, 0x8000000000000000},      /* a zero of its sign */
    {"2^-16000", 0, 0, 0x0000000000000000},        /* normal in 80 bits */
    {"sqrt(-4)", KALK_ERROR_SQUARE_ROOT, 5, 0},
};

static void evaluations(void) {
  kalk_result_double r;
  for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i) {
    const int code = kalk_evaluate_double(values[i].text, &r);
    const int ok = values[i].code == 0
                       ? code == 0 && bits_of(r.value) == values[i].bits
                       : code == values[i].code && r.position == values[i].position && bits_of(r.value) == 0;
    if (!ok || r.code != code) {
      fprintf(stderr, "%s:%d: %s gave code %d at %d, %016llX\n", __FILE__, __LINE__, values[i].text, code,
              r.position, (unsigned long long)bits_of(r.value));
      ++failures;
    }
  }
  /* an error's details, as kalk_result has them */
  CHECK(kalk_evaluate_double("sqrt(-4)", &r) == KALK_ERROR_SQUARE_ROOT);
  CHECK(strcmp(r.text, " -4") == 0 && r.text_length == 3 &&
        strcmp(r.message, "Odmocnina ze zaporneho cisla") == 0);
  CHECK(kalk_evaluate_double("2^1024", &r) == KALK_ERROR_NOT_FINITE);
  CHECK(r.text_length == 0 && strcmp(r.message, kalk_error_message(KALK_ERROR_NOT_FINITE)) == 0);
  CHECK(kalk_evaluate_double("1", &r) == KALK_OK && strcmp(r.message, "") == 0 && r.text_length == 0);

  /* a value beyond double's range is reported where the reading started, as the engine reports
   * an infinite value; past the end nothing is read */
  {
    static const struct {
      int start;
      int code;
      int position;
    } starts[] = {
        {INT_MIN, KALK_ERROR_NOT_FINITE, 1},
        {0, KALK_ERROR_NOT_FINITE, 1},
        {1, KALK_ERROR_NOT_FINITE, 1},
        {3, KALK_ERROR_NOT_FINITE, 3},
        {5, KALK_ERROR_NOT_FINITE, 5},
        {11, KALK_ERROR_UNEXPECTED_END, 11},
        {INT_MAX, KALK_ERROR_UNEXPECTED_END, 11},
    };
    for (size_t i = 0; i < sizeof starts / sizeof starts[0]; ++i) {
      const int code = kalk_evaluate_n_double("    2^1024", 10, starts[i].start, &r);
      if (code != starts[i].code || r.position != starts[i].position) {
        fprintf(stderr, "%s:%d: start %d gave code %d at %d\n", __FILE__, __LINE__, starts[i].start, code,
                r.position);
        ++failures;
      }
    }
  }
  CHECK(kalk_evaluate_n_double("1\0002", 3, 1, &r) == KALK_ERROR_BAD_NUMBER && r.text_length == 3);
  {
    char long_text[241];
    memset(long_text, '1', sizeof long_text); /* no zero byte in the first 240 */
    CHECK(kalk_evaluate_double(long_text, &r) == KALK_ERROR_TOO_LONG && r.position == 240);
    CHECK(kalk_evaluate_n_double(long_text, 240, 1, &r) == KALK_ERROR_TOO_LONG && r.position == 240);
  }
}

/* Doubles into the engine are taken exactly, denormals too. */
static void values_given(void) {
  kalk_result_double r;
  double value = 0;
  char buffer[KALK_TEXT_SIZE];
  size_t length = 0;
  CHECK(kalk_set_variable_double("r", 2.5, &r) == KALK_OK && r.value == 2.5);
  CHECK(strcmp(r.store_message, "Nova promenna R= 2.5") == 0 && r.store_message_length == 20);
  /* 6.25 times the 80-bit pi, rounded to 64 bits and then to 53 (worked out in exact fractions) */
  CHECK(kalk_evaluate_double("r^2*pi", &r) == KALK_OK && bits_of(r.value) == 0x4033A28C59D5433B);
  CHECK(kalk_get_variable_double("R", &value) == KALK_OK && value == 2.5);
  /* 2^-1074 is 80-bit 2^-1074 (a normal number there), so that times 2^1074 it is 1 */
  CHECK(kalk_set_variable_double("d", from_bits(1), NULL) == KALK_OK);
  CHECK(kalk_evaluate_double("d*2^1074", &r) == KALK_OK && r.value == 1);
  /* the double nearest to 0.1, times 10, is 1 + 2^-54 in 80 bits, which rounds to 1 */
  CHECK(kalk_set_variable_double("t", 0.1, NULL) == KALK_OK);
  CHECK(kalk_evaluate_double("t*10", &r) == KALK_OK && bits_of(r.value) == 0x3FF0000000000000);
  CHECK(kalk_evaluate_double("t*10-1", &r) == KALK_OK && r.value == 0x1p-54);
  CHECK(kalk_get_variable_double("t", &value) == KALK_OK && value == 0.1);
  CHECK(kalk_get_variable_double("nosuch", &value) == KALK_ERROR_NO_SUCH_VARIABLE && value == 0.1);

  CHECK(kalk_check_variable_name_double("2x", &r) == KALK_ERROR_BAD_VARIABLE_NAME && r.position == 1);
  CHECK(kalk_check_variable_name_double("sin", &r) == KALK_ERROR_FUNCTION_NAME && strcmp(r.text, "SIN") == 0);
  CHECK(kalk_delete_variable_double("r", &r) == KALK_OK &&
        strcmp(r.store_message, "Zrusena promenna R") == 0);
  CHECK(kalk_delete_variable_double("r", &r) == KALK_ERROR_NO_SUCH_VARIABLE);

  kalk_set_last_result_double(0.5);
  CHECK(kalk_last_result_double(&value) == KALK_OK && value == 0.5);
  CHECK(kalk_evaluate_double("ans*4", &r) == KALK_OK && r.value == 2);

  /* the number texts of a double, converted exactly */
  CHECK(kalk_display_double(0.1, buffer, sizeof buffer, &length) == KALK_OK);
  CHECK(strcmp(buffer, "0.100000000000000006") == 0 && length == 20);
  CHECK(kalk_bits_double(0.1, buffer, sizeof buffer, NULL) == KALK_OK &&
        strcmp(buffer, "3FFB:CCCCCCCCCCCCD000") == 0);
  CHECK(kalk_bits_double(from_bits(1), buffer, sizeof buffer, NULL) == KALK_OK &&
        strcmp(buffer, "3BCD:8000000000000000") == 0); /* 3FFF - 1074 */
  CHECK(kalk_bits_double(-0.0, buffer, sizeof buffer, NULL) == KALK_OK &&
        strcmp(buffer, "8000:0000000000000000") == 0);
  CHECK(kalk_fixed_double(2.5, 2, buffer, sizeof buffer, NULL) == KALK_OK && strcmp(buffer, "2.50") == 0);
  CHECK(kalk_display_double(INFINITY, buffer, sizeof buffer, NULL) == KALK_OK && strcmp(buffer, "INF") == 0);
  CHECK(kalk_display_double(-INFINITY, buffer, sizeof buffer, NULL) == KALK_OK &&
        strcmp(buffer, "-INF") == 0);
  CHECK(kalk_display_double(NAN, buffer, sizeof buffer, NULL) == KALK_OK && strcmp(buffer, "NAN") == 0);
  memset(buffer, '#', sizeof buffer);
  CHECK(kalk_display_double(0.1, buffer, 20, &length) == KALK_ERROR_BUFFER_TOO_SMALL && length == 20);
  CHECK(buffer[0] == '#' && buffer[19] == '#');
  CHECK(kalk_display_double(0.1, NULL, 0, &length) == KALK_ERROR_BUFFER_TOO_SMALL && length == 20);
}

/* The host's x87 word rounds down with 53-bit significands and traps invalid operations: the
 * values are the nearest all the same, a signalling NaN traps on nothing, and the host gets
 * its word back with no exception flag set. */
static void host_control_word(void) {
  const unsigned short original = control_word();
  kalk_result_double third, tenth, once;
  char shown[KALK_TEXT_SIZE] = "";
  unsigned short after, status;
  load_control_word(0x067E);
  kalk_evaluate_double("1/3", &third);
  kalk_evaluate_double("0.1", &tenth);
  kalk_evaluate_double("1+2^-53+2^-63", &once);
  kalk_display_double(from_bits(0x7FF4000000000000), shown, sizeof shown, NULL); /* a signalling NaN */
  after = control_word();
  status = status_word();
  load_control_word(original);
  CHECK(after == 0x067E && (status & 0x3F) == 0);
  CHECK(bits_of(third.value) == 0x3FD5555555555555);
  CHECK(bits_of(tenth.value) == 0x3FB999999999999A); /* up, to the nearest */
  CHECK(bits_of(once.value) == 0x3FF0000000000001);
  CHECK(strcmp(shown, "NAN") == 0);
}

static int count_and_stop_at_pi(const char* name, const char* info, double value, void* context) {
  double* pi = (double*)context;
  (void)info;
  if (strcmp(name, "PI") != 0) return 0;
  *pi = value;
  return 1;
}

static int stop_at_once(const char* name, const char* info, double value, void* context) {
  (void)name;
  (void)info;
  (void)value;
  (void)context;
  return 1;
}

static int count_visits(const char* name, const char* info, double value, void* context) {
  (void)name;
  (void)info;
  (void)value;
  ++*(int*)context;
  return 0;
}

/* Walks, names, hints and null pointers. */
static void names_and_walks(void) {
  kalk_result_double r;
  kalk_name_meaning meaning;
  double value = -1, pi = 0;
  int visits = 0;
  CHECK(kalk_for_each_constant_double(count_visits, &visits) == 42 && visits == 42);
  CHECK(kalk_for_each_constant_double(count_and_stop_at_pi, &pi) == 3 && bits_of(pi) == 0x400921FB54442D18);
  CHECK(kalk_for_each_constant_double(stop_at_once, NULL) == 1);
  CHECK(kalk_for_each_constant_double(NULL, NULL) == 0);
  kalk_stop();
  CHECK(kalk_set_variable_double("a", 1, NULL) == KALK_OK &&
        kalk_set_variable_double("b", 2, NULL) == KALK_OK);
  visits = 0;
  CHECK(kalk_for_each_variable_double(count_visits, &visits) == 2 && visits == 2);
  CHECK(kalk_for_each_variable_double(stop_at_once, NULL) == 1);

  CHECK(kalk_look_up_name_double("pi", &meaning, &value) == KALK_OK);
  CHECK(meaning.kind == KALK_NAME_CONSTANT && strcmp(meaning.info, "Ludolfovo cislo") == 0 &&
        bits_of(value) == 0x400921FB54442D18);
  CHECK(kalk_look_up_name_double("b", &meaning, &value) == KALK_OK && meaning.kind == KALK_NAME_VARIABLE &&
        value == 2);
  CHECK(kalk_look_up_name_double("Log", &meaning, &value) == KALK_OK && meaning.kind == KALK_NAME_FUNCTION);
  CHECK(meaning.function_index == 9 && strcmp(meaning.name, "LOG") == 0 && value == 0);

  CHECK(kalk_evaluate_double("tan(45)", &r) == KALK_ERROR_UNKNOWN_NAME);
  CHECK(strstr(kalk_error_hint_double(&r, "tan(45)", 7), "TG") != NULL);
  CHECK(kalk_evaluate_double("1/0", &r) == KALK_ERROR_DIVISION_BY_ZERO);
  CHECK(strcmp(kalk_error_hint_double(&r, "1/0", 3), "") == 0);
  CHECK(strcmp(kalk_error_hint_double(NULL, "tan(45)", 7), "") == 0);

  /* null pointers: the result or the value is the only way to the answer */
  CHECK_CODE(kalk_evaluate_double("1", NULL), KALK_ERROR_MISSING_TEXT);
  CHECK_CODE(kalk_evaluate_double(NULL, &r), KALK_ERROR_MISSING_TEXT);
  CHECK_CODE(kalk_evaluate_n_double("1", 1, 1, NULL), KALK_ERROR_MISSING_TEXT);
  CHECK_CODE(kalk_evaluate_n_double(NULL, 1, 1, &r), KALK_ERROR_MISSING_TEXT);
  CHECK_CODE(kalk_evaluate_n_double(NULL, 0, 1, &r), KALK_ERROR_UNEXPECTED_END);
  CHECK_CODE(kalk_get_variable_double("a", NULL), KALK_ERROR_MISSING_TEXT);
  CHECK_CODE(kalk_get_variable_double(NULL, &value), KALK_ERROR_MISSING_TEXT);
  CHECK_CODE(kalk_last_result_double(NULL), KALK_ERROR_MISSING_TEXT);
  CHECK_CODE(kalk_look_up_name_double("pi", NULL, &value), KALK_ERROR_MISSING_TEXT);
  CHECK_CODE(kalk_set_variable_double(NULL, 1, &r), KALK_ERROR_MISSING_TEXT);
  /* ... and where the status is the answer, or the value is not wanted */
  CHECK_CODE(kalk_set_variable_double("c", 3, NULL), KALK_OK);
  CHECK_CODE(kalk_check_variable_name_double("ans", NULL), KALK_ERROR_LAST_RESULT_NAME);
  CHECK_CODE(kalk_delete_variable_double("c", NULL), KALK_OK);
  CHECK_CODE(kalk_look_up_name_double("pi", &meaning, NULL), KALK_OK);
}

/* The layout that the header gives for x86-64, as this compiler lays the struct out. */
static void layout(void) {
#if defined(__x86_64__)
  CHECK(offsetof(kalk_result_double, code) == 0 && offsetof(kalk_result_double, position) == 4);
  CHECK(offsetof(kalk_result_double, value) == 8 && offsetof(kalk_result_double, text_length) == 16);
  CHECK(offsetof(kalk_result_double, text) == 24 && offsetof(kalk_result_double, message) == 280);
  CHECK(offsetof(kalk_result_double, store_message_length) == 288);
  CHECK(offsetof(kalk_result_double, store_message) == 296 && sizeof(kalk_result_double) == 552);
#endif
}

#if KALK_TEST_HAS_REAL80
/* Every double is the compiler's rounding of the long double calls' value, bit for bit; where
 * that is an infinity of a finite value, the double call gives error 4 instead. */
static void check_against_long_double(const char* text) {
  kalk_result wide;
  kalk_result_double r;
  int wide_code, code, ok;
  double rounded;
  kalk_stop(); /* each from a fresh engine, for RANDOM */
  wide_code = kalk_evaluate(text, &wide);
  kalk_stop();
  code = kalk_evaluate_double(text, &r);
  rounded = (double)wide.value;
  if (wide_code != 0) {
    ok = code == wide_code && r.position == wide.position && strcmp(r.text, wide.text) == 0;
  } else if (isinf(rounded)) {
    ok = code == KALK_ERROR_NOT_FINITE && r.position == 1;
  } else {
    ok = code == 0 && bits_of(r.value) == bits_of(rounded);
  }
  if (!ok) {
    fprintf(stderr, "%s:%d: %s: double call code %d %016llX, long double call code %d %016llX\n", __FILE__,
            __LINE__, text, code, (unsigned long long)bits_of(r.value), wide_code,
            (unsigned long long)bits_of(rounded));
    ++failures;
  }
}

static void against_long_double(void) {
  static const char* const more[] = {
      "2pi*sin(30)", "e",  "1~-4940", "1~-4950", "1~-4951*3", "1~-310", "1~308*1.7976931348623158", "170!",
      "1~-310*2^60", "_h", "yokto/3", "sqrt(2)", "ln(2)",     "-1/7",   "2^-1074*0.5000001",        "random",
  };
  kalk_function_help help;
  for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i) check_against_long_double(values[i].text);
  for (size_t i = 0; i < sizeof more / sizeof more[0]; ++i) check_against_long_double(more[i]);
  for (int index = 1; index <= kalk_function_count(); ++index) {
    CHECK(kalk_describe_function(index, &help) == KALK_OK);
    check_against_long_double(help.example);
  }

  /* the positions of error 4 are the engine's own for an infinite value */
  {
    static const int starts[] = {INT_MIN, -1, 0, 1, 2, 5};
    kalk_result wide;
    kalk_result_double r;
    for (size_t i = 0; i < sizeof starts / sizeof starts[0]; ++i) {
      CHECK(kalk_evaluate_n("     1~4000*1~4000", 18, starts[i], &wide) == KALK_ERROR_NOT_FINITE);
      CHECK(kalk_evaluate_n_double("     2^1024", 11, starts[i], &r) == KALK_ERROR_NOT_FINITE);
      CHECK(r.position == wide.position);
    }
  }

  /* values of the store beyond double's range, which only a long double host can put there */
  {
    kalk_name_meaning meaning;
    double value = 7;
    CHECK(kalk_set_variable("huge", -1e4000L, NULL) == KALK_OK);
    CHECK(kalk_get_variable_double("huge", &value) == KALK_ERROR_NOT_FINITE && value == 7);
    CHECK(kalk_look_up_name_double("huge", &meaning, &value) == KALK_ERROR_NOT_FINITE && value == 7);
    CHECK(meaning.kind == KALK_NAME_VARIABLE && strcmp(meaning.name, "HUGE") == 0);
    kalk_set_last_result(1e4000L);
    CHECK(kalk_last_result_double(&value) == KALK_ERROR_NOT_FINITE && value == 7);
    kalk_set_last_result(-1e-4000L);
    CHECK(kalk_last_result_double(&value) == KALK_OK && bits_of(value) == 0x8000000000000000);
    /* infinities and NaNs are values of their own */
    CHECK(kalk_set_variable("inf", -INFINITY, NULL) == KALK_OK);
    CHECK(kalk_get_variable_double("inf", &value) == KALK_OK && isinf(value) && value < 0);
    CHECK(kalk_set_variable("nan", NAN, NULL) == KALK_OK);
    CHECK(kalk_get_variable_double("nan", &value) == KALK_OK && isnan(value));
  }
}

static int infinity_seen(const char* name, const char* info, double value, void* context) {
  (void)info;
  if (strcmp(name, "HUGE") == 0) *(double*)context = value;
  return 0;
}

static void walks_give_an_infinity(void) {
  double seen = 0;
  kalk_stop();
  CHECK(kalk_set_variable("huge", -1e4000L, NULL) == KALK_OK);
  CHECK(kalk_for_each_variable_double(infinity_seen, &seen) == 1 && isinf(seen) && seen < 0);
  kalk_stop();
}
#endif

int main(void) {
  CHECK(kalk_start() == KALK_OK);
  evaluations();
  values_given();
  host_control_word();
  names_and_walks();
  layout();
#if KALK_TEST_HAS_REAL80
  against_long_double();
  walks_give_an_infinity();
#endif
  kalk_stop();
  if (failures == 0)
    printf("all checks passed%s\n", KALK_TEST_HAS_REAL80 ? ", against the long double calls too" : "");
  return failures == 0 ? 0 : 1;
}
