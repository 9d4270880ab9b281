/* The C interface from a C99 program: values, errors, variables, the caller's buffers and
 * null pointers. Prints each failed check and exits with 1 when there is one. */
#include <kalk/kalk_c.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

static int failures = 0;

#define CHECK(condition)                                                      \
  do {                                                                        \
    if (!(condition)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                             \
    }                                                                         \
  } while (0)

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
  CHECK(kalk_evaluate("1+1", NULL) == KALK_OK);
  CHECK(kalk_set_variable(NULL, 1, &r) == KALK_ERROR_MISSING_TEXT);
  CHECK(kalk_get_variable("x", NULL) == KALK_ERROR_MISSING_TEXT);
  CHECK(kalk_for_each_constant(NULL, NULL) == 0);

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
