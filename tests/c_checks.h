/* The checks of the C test programs: each failed check is printed with its line, and the
 * program ends with 1 when there was one. */
#ifndef KALK_TESTS_C_CHECKS_H
#define KALK_TESTS_C_CHECKS_H

#include <stdio.h>

static int failures = 0;

#define CHECK(condition)                                                      \
  do {                                                                        \
    if (!(condition)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                             \
    }                                                                         \
  } while (0)

/* A call's status against the one expected, with the call's text in the message. */
#define CHECK_CODE(call, expected)                                                                \
  do {                                                                                            \
    const int got_ = (call);                                                                      \
    if (got_ != (expected)) {                                                                     \
      fprintf(stderr, "%s:%d: %s gave %d, not %s\n", __FILE__, __LINE__, #call, got_, #expected); \
      ++failures;                                                                                 \
    }                                                                                             \
  } while (0)

#endif /* KALK_TESTS_C_CHECKS_H */
