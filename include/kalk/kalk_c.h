/* libkalk's C interface: the calculator engine of kalk for C and for other languages' foreign
 * function interfaces. The same engine and rules as kalk/kalk.h (C++), in plain functions:
 *
 * - Numbers are long double, the x87 80-bit extended real; angles are in degrees.
 * - Every thread has an engine of its own, started by kalk_start or by its first call and
 *   released when the thread ends or by kalk_stop (the main thread's goes with the process at
 *   its exit); threads share nothing they can change. Without memory a call gives
 *   KALK_ERROR_NO_MEMORY and the host goes on; a later call with memory again works.
 * - Nothing is allocated but the store's entries (the 42 constants when a thread starts, one
 *   entry for each new variable). Texts are written into buffers that the caller provides.
 * - The host's x87 control word, streams, locale and signal handlers are left as they were.
 * - Every failure is a status: 0 for success, else an error code (the KALK_ERROR_ values;
 *   kalk_error_message gives its Czech text). Nothing is thrown, nothing is written past a
 *   buffer, and a call that fails changes nothing in the store.
 */
#ifndef KALK_KALK_C_H
#define KALK_KALK_C_H

#include <stddef.h>

#if defined(__GNUC__)
#define KALK_C_API __attribute__((visibility("default")))
#else
#define KALK_C_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define KALK_MAX_EXPRESSION_LENGTH 239
#define KALK_MAX_VARIABLE_NAME_LENGTH 40
/* Room for any text of the engine: 255 bytes and a terminating zero byte. */
#define KALK_TEXT_SIZE 256

/* Error codes: 1 to 28 from the evaluator, 29 to 34 from the variable operations, 35 and 36
 * from this interface. kalk/kalk.h describes each one. */
#define KALK_OK 0
#define KALK_ERROR_BAD_EXPONENT 1
#define KALK_ERROR_EXPONENT_SIGN 2
#define KALK_ERROR_TOO_LONG 3 /* the expression is over 239 bytes */
#define KALK_ERROR_NOT_FINITE 4
#define KALK_ERROR_BAD_NUMBER 5
#define KALK_ERROR_CLOSE_BRACKET 6
#define KALK_ERROR_OPEN_BRACKET 7
#define KALK_ERROR_COMMA 8
#define KALK_ERROR_DIVISION_BY_ZERO 9
#define KALK_ERROR_NEGATIVE_BASE 10
#define KALK_ERROR_LOG_ARGUMENT 11
#define KALK_ERROR_LOG_BASE 12
#define KALK_ERROR_TANGENT 13
#define KALK_ERROR_SQUARE_ROOT 14
#define KALK_ERROR_COTANGENT 15
#define KALK_ERROR_ARC_SINE 16
#define KALK_ERROR_ARC_COSINE 17
#define KALK_ERROR_UNKNOWN_NAME 18
#define KALK_ERROR_TRAILING_TEXT 19
#define KALK_ERROR_OPERAND_EXPECTED 20
#define KALK_ERROR_NEGATIVE_FACTORIAL 21
#define KALK_ERROR_HYP_COTANGENT 22
#define KALK_ERROR_ARG_COSH 23
#define KALK_ERROR_ARG_TANH 24
#define KALK_ERROR_ARG_COTH 25
#define KALK_ERROR_COMBINATION 26
#define KALK_ERROR_VARIATION 27
#define KALK_ERROR_UNEXPECTED_END 28
#define KALK_ERROR_BAD_VARIABLE_NAME 29
#define KALK_ERROR_NAME_TOO_LONG 30 /* a variable name over 40 characters */
#define KALK_ERROR_FUNCTION_NAME 31 /* the name of a built-in function */
#define KALK_ERROR_NO_SUCH_VARIABLE 32
#define KALK_ERROR_NO_MEMORY 33
#define KALK_ERROR_LAST_RESULT_NAME 34 /* ANS holds the last result */
#define KALK_ERROR_MISSING_TEXT 35     /* a null pointer where a text or result belongs */
#define KALK_ERROR_BUFFER_TOO_SMALL 36 /* the buffer cannot hold the text and its zero byte */

/* The outcome of an evaluation or a variable operation. */
typedef struct kalk_result {
  int code;                           /* 0, or the error code */
  int position;                       /* on an error: 1-based position in the text or name given */
  long double value;                  /* on success: the value computed, read or stored */
  size_t text_length;                 /* on an error: its text (a word, a number), which may hold */
  char text[KALK_TEXT_SIZE];          /* zero bytes of the input; always zero-terminated */
  const char* message;                /* the Czech message for code; "" on success; never freed */
  size_t store_message_length;        /* the store's message of a new or deleted */
  char store_message[KALK_TEXT_SIZE]; /* variable ("Nova promenna X= 2"), or empty */
} kalk_result;

/* The library's version, "MAJOR.MINOR.PATCH". */
KALK_C_API const char* kalk_version(void);

/* Starts the calling thread's engine (optional: every call starts it when needed). 0, or
 * KALK_ERROR_NO_MEMORY. */
KALK_C_API int kalk_start(void);
/* Releases the calling thread's store; the next call starts it afresh. */
KALK_C_API void kalk_stop(void);

/* Evaluates a zero-terminated expression; returns result->code. */
KALK_C_API int kalk_evaluate(const char* text, kalk_result* result);
/* The same for length bytes of text (zero bytes included), read from the 1-based position
 * start on; positions still count from the text's beginning. */
KALK_C_API int kalk_evaluate_n(const char* text, size_t length, int start, kalk_result* result);

/* The Czech message for an error code; "Neznama chyba" outside the table. Static text. */
KALK_C_API const char* kalk_error_message(int code);

/* The display form of value ("3.14159265358979324", "1E+10", "INF"), the fixed form with
 * decimals digits after the point (0 to 18; a magnitude of 1e36 or more, an infinity or a NaN
 * gives the display form), or the bits ("4000:C90FDAA22168C235"), written zero-terminated into
 * buffer of size bytes. *length (when not null) gets the text's length. Returns 0, or
 * KALK_ERROR_BUFFER_TOO_SMALL with nothing written (then *length says what is needed). */
KALK_C_API int kalk_display(long double value, char* buffer, size_t size, size_t* length);
KALK_C_API int kalk_fixed(long double value, int decimals, char* buffer, size_t size, size_t* length);
KALK_C_API int kalk_bits(long double value, char* buffer, size_t size, size_t* length);

/* Variables, named case-insensitively by zero-terminated names. kalk_set_variable creates the
 * variable or changes its value; result may be null when its details are not wanted. */
KALK_C_API int kalk_check_variable_name(const char* name, kalk_result* result);
KALK_C_API int kalk_set_variable(const char* name, long double value, kalk_result* result);
KALK_C_API int kalk_get_variable(const char* name, long double* value);
KALK_C_API int kalk_delete_variable(const char* name, kalk_result* result);

/* ANS, the last result, which a front end sets after each successful evaluation. */
KALK_C_API void kalk_set_last_result(long double value);
KALK_C_API long double kalk_last_result(void);

/* Calls visit for each constant (each variable) in the store's order with its upper-case
 * name, its description (empty for a variable), its value and context; a nonzero return stops
 * the walk. Returns how many entries were visited. The texts are copies, valid during the
 * visit. The visitor may change the store (set or delete variables, kalk_stop, walk again): an
 * entry deleted before its turn is not visited, entries added during the walk are not visited,
 * every other entry is visited once. */
typedef int (*kalk_visitor)(const char* name, const char* info, long double value, void* context);
KALK_C_API int kalk_for_each_constant(kalk_visitor visit, void* context);
KALK_C_API int kalk_for_each_variable(kalk_visitor visit, void* context);

/* The names of the 36 built-in functions, 1 to kalk_function_count(); null outside. */
KALK_C_API int kalk_function_count(void);
KALK_C_API const char* kalk_function_name(int index);

#ifdef __cplusplus
}
#endif

#endif /* KALK_KALK_C_H */
