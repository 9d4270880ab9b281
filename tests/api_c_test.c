/* The C interface from a C99 program: values, errors, variables, the caller's buffers, null
 * pointers, starts and texts beyond what is read, hints, names and the functions' help. */
#include <kalk/kalk_c.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "c_checks.h"

static int count_entry(const char* name, const char* info, long double value, void* context) {
  (void)name;
  (void)info;
  (void)value;
  ++*(int*)context;
  return 0;
}

static int stop_at_pi(const char* name, const char* info, long double value, void* context) {
  (void)value;
  if (strcmp(name, "PI") != 0) return 0;
  strcpy((char*)context, info);
  return 1;
}

/* Deletes the next variable of the four made below, and stops the engine at C: what it saw is
 * appended to context. */
static int change_the_store(const char* name, const char* info, long double value, void* context) {
  (void)info;
  (void)value;
  strcat((char*)context, name);
  if (strcmp(name, "A") == 0) kalk_delete_variable("b", NULL);
  if (strcmp(name, "C") == 0) kalk_stop();
  return 0;
}

/* Each call with each pointer that may not be null, and the calls whose result may be null
 * when its details are not wanted. */
static void null_pointers(void) {
  kalk_result r;
  kalk_name_meaning meaning;
  long double value = 7;
  /* the result is the only way to the value: no status of success without it */
  CHECK_CODE(kalk_evaluate("1", NULL), KALK_ERROR_MISSING_TEXT);
  CHECK_CODE(kalk_evaluate("1/0", NULL), KALK_ERROR_MISSING_TEXT);
  CHECK_CODE(kalk_evaluate_n("1", 1, 1, NULL), KALK_ERROR_MISSING_TEXT);
  CHECK_CODE(kalk_evaluate_n(NULL, 1, 1, &r), KALK_ERROR_MISSING_TEXT);
  CHECK(r.position == 1 && strcmp(r.message, "Chybi text (prazdny ukazatel)") == 0);
  CHECK_CODE(kalk_look_up_name("pi", NULL, &value), KALK_ERROR_MISSING_TEXT);
  CHECK_CODE(kalk_look_up_name(NULL, &meaning, &value), KALK_ERROR_MISSING_TEXT);
  CHECK(meaning.kind == KALK_NAME_NONE && meaning.name_length == 0 && value == 7);
  CHECK_CODE(kalk_describe_function(1, NULL), KALK_ERROR_MISSING_TEXT);
  /* the status is the answer: result may be null */
  CHECK_CODE(kalk_check_variable_name("2x", NULL), KALK_ERROR_BAD_VARIABLE_NAME);
  CHECK_CODE(kalk_set_variable("nulls", 1, NULL), KALK_OK);
  CHECK_CODE(kalk_delete_variable("nulls", NULL), KALK_OK);
  /* a value that is not wanted */
  CHECK_CODE(kalk_look_up_name("pi", &meaning, NULL), KALK_OK);
  CHECK(meaning.kind == KALK_NAME_CONSTANT && value == 7);

  /* a null result evaluates nothing: RANDOM's sequence stays where it was */
  {
    long double first = 0;
    kalk_stop();
    CHECK(kalk_evaluate("random", &r) == KALK_OK);
    first = r.value;
    kalk_stop();
    CHECK(kalk_evaluate("random", NULL) == KALK_ERROR_MISSING_TEXT);
    CHECK(kalk_evaluate_n("random", 6, 1, NULL) == KALK_ERROR_MISSING_TEXT);
    CHECK(kalk_evaluate("random", &r) == KALK_OK && r.value == first);
  }
}

/* kalk_evaluate_n from every kind of start: below 1 it reads from the beginning, past the
 * end from just after the last byte, where nothing is left. */
static void starts_out_of_range(void) {
  static const struct {
    int start;
    int code;
    int position;
    long double value;
  } rows[] = {
      {INT_MIN, KALK_OK, 0, 3},
      {-1, KALK_OK, 0, 3},
      {0, KALK_OK, 0, 3},
      {1, KALK_OK, 0, 3},
      {3, KALK_OK, 0, 2}, /* "2" alone */
      {4, KALK_ERROR_UNEXPECTED_END, 4, 0},
      {5, KALK_ERROR_UNEXPECTED_END, 4, 0},
      {INT_MAX, KALK_ERROR_UNEXPECTED_END, 4, 0},
  };
  kalk_result r;
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    const int code = kalk_evaluate_n("1+2", 3, rows[i].start, &r);
    if (code != rows[i].code || r.position != (code == KALK_OK ? 0 : rows[i].position) ||
        r.value != rows[i].value) {
      fprintf(stderr, "%s:%d: start %d gave code %d at %d\n", __FILE__, __LINE__, rows[i].start, code,
              r.position);
      ++failures;
    }
  }
  /* an empty text, and a text too long from any start */
  CHECK(kalk_evaluate_n(NULL, 0, 7, &r) == KALK_ERROR_UNEXPECTED_END && r.position == 1);
  {
    char long_text[241];
    memset(long_text, '1', sizeof long_text);
    CHECK(kalk_evaluate_n(long_text, 240, 239, &r) == KALK_ERROR_TOO_LONG && r.position == 240);
    CHECK(kalk_evaluate_n(long_text, 240, INT_MIN, &r) == KALK_ERROR_TOO_LONG && r.position == 240);
  }
}

/* Texts that end beyond what a call reads, in blocks of their exact size with no zero byte, so
 * that a read past the end fails under AddressSanitizer. */
static void texts_too_long(void) {
  kalk_result r;
  kalk_name_meaning meaning;
  long double value = 0;
  char* text = malloc(300);
  if (text == NULL) {
    ++failures;
    return;
  }
  /* an expression: 239 bytes are taken, 240 are error 3 at 240, and no byte past that is read */
  memset(text, '1', 239);
  text[239] = '\0';
  CHECK(kalk_evaluate(text, &r) == KALK_OK);
  free(text);
  text = malloc(240);
  if (text == NULL) {
    ++failures;
    return;
  }
  memset(text, '1', 240);
  CHECK(kalk_evaluate(text, &r) == KALK_ERROR_TOO_LONG && r.position == 240 && r.text_length == 0);
  CHECK(kalk_evaluate_n(text, (size_t)-1, 1, &r) == KALK_ERROR_TOO_LONG && r.position == 240);
  free(text);

  /* a name: no more than 256 bytes are read */
  text = malloc(256);
  if (text == NULL) {
    ++failures;
    return;
  }
  memset(text, 'a', 256);
  CHECK(kalk_check_variable_name(text, &r) == KALK_ERROR_NAME_TOO_LONG && r.position == 41);
  CHECK(kalk_set_variable(text, 1, &r) == KALK_ERROR_NAME_TOO_LONG);
  CHECK(kalk_delete_variable(text, &r) == KALK_ERROR_NAME_TOO_LONG);
  CHECK(kalk_get_variable(text, &value) == KALK_ERROR_NO_SUCH_VARIABLE);
  CHECK(kalk_look_up_name(text, &meaning, &value) == KALK_OK);
  CHECK(meaning.kind == KALK_NAME_NONE && meaning.name_length == 0 && meaning.name[0] == '\0');
  text[255] = '-'; /* the 256th byte is read */
  CHECK(kalk_check_variable_name(text, &r) == KALK_ERROR_BAD_VARIABLE_NAME && r.position == 256);
  free(text);
  text = malloc(257);
  if (text == NULL) {
    ++failures;
    return;
  }
  memset(text, 'a', 257);
  text[256] = '-'; /* the 257th is not */
  CHECK(kalk_check_variable_name(text, &r) == KALK_ERROR_NAME_TOO_LONG && r.position == 41);
  text[255] = '\0'; /* 255 bytes: a name the look-up keeps whole */
  CHECK(kalk_look_up_name(text, &meaning, &value) == KALK_OK);
  CHECK(meaning.kind == KALK_NAME_NONE && meaning.name_length == 255 && meaning.name[0] == 'A' &&
        meaning.name[255] == '\0');
  free(text);
}

/* Hints, the meanings of names and the help of functions. */
static void hints_names_and_help(void) {
  static const struct {
    const char* text;
    int code;
    const char* hint_part; /* "" for no hint */
  } hints[] = {
      {"tan(45)", KALK_ERROR_UNKNOWN_NAME, "TG"}, {"log(100)", KALK_ERROR_COMMA, "LOG10"},
      {"1e5", KALK_ERROR_UNKNOWN_NAME, "~"},      {"0x1F", KALK_ERROR_UNKNOWN_NAME, "desitkove"},
      {"q7", KALK_ERROR_UNKNOWN_NAME, ""},        {"1/0", KALK_ERROR_DIVISION_BY_ZERO, ""},
  };
  static const struct {
    const char* name;
    int kind;
    int function_index;
    const char* upper;
    const char* info;
  } names[] = {
      {"sin", KALK_NAME_FUNCTION, 2, "SIN", ""},
      {"Pi", KALK_NAME_CONSTANT, 0, "PI", "Ludolfovo cislo"},
      {"kilo", KALK_NAME_CONSTANT, 0, "KILO", "Prepona [k]"},
      {"x", KALK_NAME_VARIABLE, 0, "X", ""},
      {"nosuch", KALK_NAME_NONE, 0, "NOSUCH", ""},
      {"", KALK_NAME_NONE, 0, "", ""},
  };
  kalk_result r;
  kalk_name_meaning meaning;
  kalk_function_help help;
  long double value = 0;
  for (size_t i = 0; i < sizeof hints / sizeof hints[0]; ++i) {
    const char* hint;
    CHECK(kalk_evaluate(hints[i].text, &r) == hints[i].code);
    hint = kalk_error_hint(&r, hints[i].text, strlen(hints[i].text));
    if (hint == NULL ||
        (hints[i].hint_part[0] == '\0' ? hint[0] != '\0' : strstr(hint, hints[i].hint_part) == NULL)) {
      fprintf(stderr, "%s:%d: the hint of %s is \"%s\"\n", __FILE__, __LINE__, hints[i].text,
              hint ? hint : "(null)");
      ++failures;
    }
  }
  CHECK(strcmp(kalk_error_hint(NULL, "tan(45)", 7), "") == 0);
  /* a result filled by the host: its text is taken up to 255 bytes, text up to the position */
  CHECK(kalk_evaluate("tan(45)", &r) == KALK_ERROR_UNKNOWN_NAME);
  CHECK(strstr(kalk_error_hint(&r, NULL, 0), "TG") != NULL);
  r.text_length = (size_t)-1;
  r.position = 1000;
  CHECK(kalk_error_hint(&r, "tan(45)", 7) != NULL);

  CHECK(kalk_set_variable("x", 2, NULL) == KALK_OK);
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    value = -1;
    CHECK(kalk_look_up_name(names[i].name, &meaning, &value) == KALK_OK);
    if (meaning.kind != names[i].kind || meaning.function_index != names[i].function_index ||
        strcmp(meaning.name, names[i].upper) != 0 || meaning.name_length != strlen(names[i].upper) ||
        strcmp(meaning.info, names[i].info) != 0 || meaning.info_length != strlen(names[i].info)) {
      fprintf(stderr, "%s:%d: %s means %d %d %s (%s)\n", __FILE__, __LINE__, names[i].name, meaning.kind,
              meaning.function_index, meaning.name, meaning.info);
      ++failures;
    }
    if (names[i].kind == KALK_NAME_FUNCTION || names[i].kind == KALK_NAME_NONE) CHECK(value == 0);
  }
  CHECK(kalk_look_up_name("x", &meaning, &value) == KALK_OK && value == 2);
  CHECK(kalk_evaluate("pi", &r) == KALK_OK && kalk_look_up_name("pi", &meaning, &value) == KALK_OK &&
        value == r.value);
  CHECK(kalk_delete_variable("x", NULL) == KALK_OK);

  CHECK(kalk_describe_function(9, &help) == KALK_OK);
  CHECK(strcmp(help.name, "LOG") == 0 && strcmp(help.arguments, "(a, b)") == 0 &&
        strcmp(help.example, "LOG(2, 1024)") == 0 && strcmp(help.example_value, "10") == 0);
  CHECK(help.code_count == 4 && help.codes[0] == KALK_ERROR_LOG_ARGUMENT &&
        help.codes[1] == KALK_ERROR_LOG_BASE && help.codes[2] == KALK_ERROR_OPEN_BRACKET &&
        help.codes[3] == KALK_ERROR_COMMA);
  CHECK(strcmp(help.group, "") != 0 && strcmp(help.description, "") != 0 && strcmp(help.domain, "") != 0);
  CHECK(kalk_describe_function(16, &help) == KALK_OK && strcmp(help.name, "RANDOM") == 0 &&
        strcmp(help.arguments, "") == 0 && help.code_count == 0 && help.codes[0] == 0);
  {
    static const int outside[] = {INT_MIN, -1, 0, 37, INT_MAX};
    for (size_t i = 0; i < sizeof outside / sizeof outside[0]; ++i) {
      CHECK(kalk_describe_function(outside[i], &help) == KALK_OK);
      CHECK(strcmp(help.name, "") == 0 && strcmp(help.group, "") == 0 && strcmp(help.arguments, "") == 0 &&
            strcmp(help.description, "") == 0 && strcmp(help.domain, "") == 0 &&
            strcmp(help.example, "") == 0 && strcmp(help.example_value, "") == 0 && help.code_count == 0);
    }
  }
}

/* The texts in English beside the Czech ones; any other language is Czech. */
static void languages(void) {
  kalk_result r;
  kalk_function_help help;
  char buffer[64];
  size_t length = 0;
  CHECK(strcmp(kalk_error_message_in(KALK_ERROR_DIVISION_BY_ZERO, KALK_LANGUAGE_ENGLISH),
               "Division by zero") == 0);
  CHECK(strcmp(kalk_error_message_in(KALK_ERROR_DIVISION_BY_ZERO, KALK_LANGUAGE_CZECH), "Deleni nulou") == 0);
  CHECK(strcmp(kalk_error_message_in(KALK_ERROR_DIVISION_BY_ZERO, 99), "Deleni nulou") == 0);
  CHECK(strcmp(kalk_error_message_in(999, KALK_LANGUAGE_ENGLISH), "Unknown error") == 0);
  CHECK(kalk_evaluate("tan(45)", &r) == KALK_ERROR_UNKNOWN_NAME);
  CHECK(strcmp(kalk_error_hint_in(&r, "tan(45)", 7, KALK_LANGUAGE_ENGLISH), "tangent is written TG here") ==
        0);
  CHECK(strcmp(kalk_error_hint_in(NULL, "tan(45)", 7, KALK_LANGUAGE_ENGLISH), "") == 0);
  CHECK(kalk_describe_function_in(1, KALK_LANGUAGE_ENGLISH, &help) == KALK_OK &&
        strcmp(help.name, "COS") == 0 && strcmp(help.description, "cosine of the angle x") == 0 &&
        strcmp(help.group, "trigonometric functions") == 0);
  CHECK_CODE(kalk_describe_function_in(1, KALK_LANGUAGE_ENGLISH, NULL), KALK_ERROR_MISSING_TEXT);

  /* the store's message, from a result */
  CHECK(kalk_set_variable("rate", 2, &r) == KALK_OK);
  CHECK(kalk_store_message_in(r.store_message, r.store_message_length, KALK_LANGUAGE_ENGLISH, buffer,
                              sizeof buffer, &length) == KALK_OK);
  CHECK(strcmp(buffer, "New variable RATE= 2") == 0 && length == 20);
  CHECK(kalk_delete_variable("rate", &r) == KALK_OK);
  CHECK(kalk_store_message_in(r.store_message, r.store_message_length, KALK_LANGUAGE_ENGLISH, buffer,
                              sizeof buffer, NULL) == KALK_OK);
  CHECK(strcmp(buffer, "Deleted variable RATE") == 0);
  CHECK(kalk_store_message_in(r.store_message, r.store_message_length, KALK_LANGUAGE_CZECH, buffer,
                              sizeof buffer, NULL) == KALK_OK);
  CHECK(strcmp(buffer, "Zrusena promenna RATE") == 0);
  /* a buffer one byte short writes nothing and says what is needed; no message is "" */
  strcpy(buffer, "untouched");
  CHECK_CODE(kalk_store_message_in("Zrusena promenna X", 18, KALK_LANGUAGE_ENGLISH, buffer, 18, &length),
             KALK_ERROR_BUFFER_TOO_SMALL);
  CHECK(length == 18 && strcmp(buffer, "untouched") == 0);
  CHECK(kalk_store_message_in(NULL, 0, KALK_LANGUAGE_ENGLISH, buffer, sizeof buffer, &length) == KALK_OK &&
        length == 0 && buffer[0] == '\0');
  CHECK_CODE(kalk_store_message_in(NULL, 1, KALK_LANGUAGE_ENGLISH, buffer, sizeof buffer, &length),
             KALK_ERROR_MISSING_TEXT);
}

/* The further forms and the set of the physical constants. */
static void forms_and_constants(void) {
  char buffer[KALK_TEXT_SIZE];
  size_t length = 0;
  kalk_result r;
  long double third = 1.0L / 3;
  size_t needed;
  kalk_engine* engine = kalk_engine_new();
  CHECK(kalk_significant(2.0L / 3, 3, buffer, sizeof buffer, &length) == KALK_OK);
  CHECK(strcmp(buffer, "0.667") == 0 && length == 5);
  CHECK(kalk_engineering(12500, 0, 0, buffer, sizeof buffer, NULL) == KALK_OK && strcmp(buffer, "12.5E+3") == 0);
  CHECK(kalk_engineering(12500, 0, 1, buffer, sizeof buffer, NULL) == KALK_OK && strcmp(buffer, "12.5 k") == 0);
  CHECK(kalk_in_base(255, 16, buffer, sizeof buffer, NULL) == KALK_OK && strcmp(buffer, "0xFF") == 0);
  CHECK(kalk_in_base(0.5L, 2, buffer, sizeof buffer, &length) == KALK_OK && buffer[0] == '\0' && length == 0);
  CHECK(kalk_in_base(255, 10, buffer, sizeof buffer, NULL) == KALK_ERROR_BAD_ARGUMENT);
  /* the exact form reads back into the same bits, and a small buffer gets nothing */
  CHECK(kalk_exact(third, buffer, sizeof buffer, &length) == KALK_OK && length == strlen(buffer));
  CHECK(kalk_evaluate(buffer, &r) == KALK_OK && memcmp(&r.value, &third, 10) == 0);
  needed = length;
  CHECK(kalk_exact(third, buffer, 4, &length) == KALK_ERROR_BUFFER_TOO_SMALL && length == needed);
  CHECK(kalk_exact_double(0.5, buffer, sizeof buffer, NULL) == KALK_OK && strcmp(buffer, "0.5") == 0);
  CHECK(kalk_significant_double(0.1, 21, buffer, sizeof buffer, NULL) == KALK_OK);
  CHECK(strcmp(buffer, "0.100000000000000005551") == 0); /* the double nearest to 0.1, exactly */
  CHECK(kalk_engineering_double(-0.0047, 2, 1, buffer, sizeof buffer, NULL) == KALK_OK && strcmp(buffer, "-4.7 m") == 0);
  CHECK(kalk_in_base_double(-8, 8, buffer, sizeof buffer, NULL) == KALK_OK && strcmp(buffer, "-0o10") == 0);

  /* the constants' set: the default engine's and an engine's own */
  CHECK(kalk_constants() == KALK_CONSTANTS_1986);
  CHECK(kalk_set_constants(KALK_CONSTANTS_2018) == KALK_OK && kalk_constants() == KALK_CONSTANTS_2018);
  CHECK(kalk_evaluate("_k", &r) == KALK_OK && r.value == 1.380649e-23L);
  CHECK(kalk_set_constants(1) == KALK_ERROR_BAD_ARGUMENT && kalk_constants() == KALK_CONSTANTS_2018);
  CHECK(kalk_set_constants(KALK_CONSTANTS_1986) == KALK_OK);
  CHECK(kalk_evaluate("_k", &r) == KALK_OK && r.value == 1.380658e-23L);
  CHECK(engine != NULL && kalk_engine_constants(engine) == KALK_CONSTANTS_1986);
  CHECK(kalk_engine_set_constants(engine, KALK_CONSTANTS_2018) == KALK_OK);
  CHECK(kalk_engine_constants(engine) == KALK_CONSTANTS_2018);
  CHECK(kalk_engine_evaluate(engine, "_Na", &r) == KALK_OK && r.value == 6.02214076e23L);
  CHECK(kalk_evaluate("_Na", &r) == KALK_OK && r.value == 6.0221367e23L);
  CHECK(kalk_engine_set_constants(NULL, KALK_CONSTANTS_2018) == KALK_ERROR_MISSING_TEXT);
  CHECK(kalk_engine_constants(NULL) == KALK_CONSTANTS_1986);
  kalk_engine_free(engine);
}

int main(void) {
  kalk_result r;
  char buffer[64];
  size_t length = 0;
  int count = 0;
  long double value = 0;
  char info[64] = "";

  CHECK(kalk_start() == KALK_OK);
  CHECK(strcmp(kalk_version(), "") != 0);

  /* a value, with its bits */
  CHECK(kalk_evaluate("2pi*sin(30)", &r) == KALK_OK);
  CHECK(r.code == 0 && strcmp(r.message, "") == 0);
  CHECK(kalk_bits(r.value, buffer, sizeof buffer, &length) == KALK_OK);
  CHECK(strcmp(buffer, "4000:C90FDAA22168C237") == 0 && length == 21);
  CHECK(kalk_display(r.value, buffer, sizeof buffer, &length) == KALK_OK);
  CHECK(strcmp(buffer, "3.14159265358979324") == 0 && length == 19);
  CHECK(kalk_fixed(1234.5678L, 2, buffer, sizeof buffer, NULL) == KALK_OK);
  CHECK(strcmp(buffer, "1234.57") == 0);

  /* an error: code, position, text and message */
  CHECK(kalk_evaluate("sqrt(-4)", &r) == KALK_ERROR_SQUARE_ROOT);
  CHECK(r.position == 5 && strcmp(r.text, " -4") == 0 && r.text_length == 3);
  CHECK(strcmp(r.message, "Odmocnina ze zaporneho cisla") == 0);
  CHECK(strcmp(kalk_error_message(KALK_ERROR_DIVISION_BY_ZERO), "Deleni nulou") == 0);
  CHECK(strcmp(kalk_error_message(999), "Neznama chyba") == 0);
  languages();

  /* a zero byte inside a text given with its length, and a start position */
  CHECK(kalk_evaluate_n("1\0002", 3, 1, &r) == KALK_ERROR_BAD_NUMBER);
  CHECK(r.position == 2 && r.text_length == 3 && memcmp(r.text, "1\0002", 3) == 0);
  CHECK(kalk_evaluate_n("x = 1/0", 7, 5, &r) == KALK_ERROR_DIVISION_BY_ZERO && r.position == 7);
  CHECK(kalk_evaluate_n(NULL, 0, 1, &r) == KALK_ERROR_UNEXPECTED_END);

  /* an overlong text is refused without being read past its 240th byte */
  {
    char long_text[300];
    memset(long_text, '1', sizeof long_text); /* no zero byte at all */
    CHECK(kalk_evaluate_n(long_text, sizeof long_text, 1, &r) == KALK_ERROR_TOO_LONG && r.position == 240);
  }

  /* null pointers: a status, nothing else */
  CHECK(kalk_evaluate(NULL, &r) == KALK_ERROR_MISSING_TEXT);
  CHECK(kalk_set_variable(NULL, 1, &r) == KALK_ERROR_MISSING_TEXT);
  CHECK(kalk_get_variable("x", NULL) == KALK_ERROR_MISSING_TEXT);
  CHECK(kalk_for_each_constant(NULL, NULL) == 0);
  null_pointers();
  starts_out_of_range();
  texts_too_long();
  hints_names_and_help();
  forms_and_constants();

  /* a buffer too small: the status, the length needed, not a byte written */
  memset(buffer, '#', sizeof buffer);
  CHECK(kalk_display(1.0L / 3, buffer, 20, &length) == KALK_ERROR_BUFFER_TOO_SMALL);
  CHECK(length == 20); /* "0.333333333333333333" and its zero byte need 21 */
  for (int i = 0; i < (int)sizeof buffer; ++i) CHECK(buffer[i] == '#');
  CHECK(kalk_display(1.0L / 3, NULL, 0, &length) == KALK_ERROR_BUFFER_TOO_SMALL && length == 20);
  CHECK(kalk_display(1.0L / 3, buffer, 21, &length) == KALK_OK && buffer[20] == '\0');

  /* variables */
  CHECK(kalk_set_variable("r", 2, &r) == KALK_OK);
  CHECK(strcmp(r.store_message, "Nova promenna R= 2") == 0);
  CHECK(kalk_evaluate("r^10", &r) == KALK_OK && r.value == 1024);
  CHECK(kalk_get_variable("R", &value) == KALK_OK && value == 2);
  CHECK(kalk_set_variable("sin", 1, &r) == KALK_ERROR_FUNCTION_NAME);
  CHECK(kalk_set_variable("ans", 1, &r) == KALK_ERROR_LAST_RESULT_NAME);
  CHECK(kalk_set_variable("n23456789012345678901234567890123456789012", 1, &r) == KALK_ERROR_NAME_TOO_LONG);
  CHECK(kalk_check_variable_name("2x", &r) == KALK_ERROR_BAD_VARIABLE_NAME && r.position == 1);
  CHECK(kalk_delete_variable("r", &r) == KALK_OK && strcmp(r.store_message, "Zrusena promenna R") == 0);
  CHECK(kalk_delete_variable("r", &r) == KALK_ERROR_NO_SUCH_VARIABLE);

  /* the last result */
  kalk_set_last_result(0.5L);
  CHECK(kalk_last_result() == 0.5L);
  CHECK(kalk_evaluate("ans*4", &r) == KALK_OK && r.value == 2);

  /* walks over the store and the function names */
  CHECK(kalk_for_each_constant(count_entry, &count) == 42 && count == 42);
  CHECK(kalk_for_each_constant(stop_at_pi, info) == 3 && strcmp(info, "Ludolfovo cislo") == 0);
  CHECK(kalk_function_count() == 36);
  CHECK(strcmp(kalk_function_name(1), "COS") == 0 && strcmp(kalk_function_name(36), "GRAD") == 0);
  CHECK(kalk_function_name(0) == NULL && kalk_function_name(37) == NULL);

  /* a visitor that changes the store: B deleted before its turn is not visited, and the walk
   * ends where the engine stops under it */
  {
    char seen[16] = "";
    kalk_stop();
    CHECK(kalk_set_variable("a", 1, NULL) == KALK_OK && kalk_set_variable("b", 2, NULL) == KALK_OK &&
          kalk_set_variable("c", 3, NULL) == KALK_OK && kalk_set_variable("d", 4, NULL) == KALK_OK);
    CHECK(kalk_for_each_variable(change_the_store, seen) == 2 && strcmp(seen, "AC") == 0);
    CHECK(kalk_get_variable("a", &value) == KALK_ERROR_NO_SUCH_VARIABLE);
  }

  kalk_stop();
  CHECK(kalk_get_variable("r", &value) == KALK_ERROR_NO_SUCH_VARIABLE);
  if (failures == 0) printf("all checks passed\n");
  return failures == 0 ? 0 : 1;
}
