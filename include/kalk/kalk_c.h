/* libkalk's C interface: the calculator engine of kalk for C and for other languages' foreign
 * function interfaces. The same engine and rules as kalk/kalk.h (C++), in plain functions:
 *
 * - Numbers are long double, the x87 80-bit extended real; angles are in degrees. A host
 *   without long double (Rust, Go, Java, .NET) uses the _double calls at the end instead.
 * - Every thread has an engine of its own, started by kalk_start or by its first call and
 *   released when the thread ends or by kalk_stop (the main thread's goes with the process at
 *   its exit); threads share nothing they can change. Without memory a call gives
 *   KALK_ERROR_NO_MEMORY and the host goes on; a later call with memory again works.
 * - Nothing is allocated but the store's entries (the 42 constants when a thread starts, one
 *   entry for each new variable). Texts are written into buffers that the caller provides.
 * - The host's x87 control word, streams, locale and signal handlers are left as they were.
 * - Every failure is a status: 0 for success, else an error code (the KALK_ERROR_ values;
 *   kalk_error_message gives its Czech text, kalk_error_message_in its English one). Nothing is
 *   thrown, nothing is written past a buffer, and a call that fails changes nothing in the
 *   store.
 * - Zero-terminated texts are read no further than the engine can use them: an expression up
 *   to its 240th byte (a longer one is error 3 at position 240), a name up to its 256th byte
 *   (no name of the store is longer than 255 bytes; each call says what a longer one gives).
 *   A text without its zero byte is not read past that either.
 * - A null pointer where a text or the only way to the answer belongs is
 *   KALK_ERROR_MISSING_TEXT; the calls say which of their pointers may be null.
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
 * from this interface, 37 to 39 from host functions and the calls. kalk/kalk_errors.h lists
 * each one with its meaning and its messages (the name after KALK_ERROR_ is its C name). */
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
#define KALK_ERROR_HOST_REFUSED 37     /* a host function refused its arguments */
#define KALK_ERROR_ENGINE_BUSY 38      /* a host function called back into its engine */
#define KALK_ERROR_BAD_ARGUMENT 39     /* an argument outside its range (an unknown angle unit) */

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

/* Evaluates a zero-terminated expression; returns result->code. Over 239 bytes (no zero byte
 * among the first 240) it is error 3 at position 240. A null text or a null result is
 * KALK_ERROR_MISSING_TEXT (in result, when there is one), and nothing is evaluated. */
KALK_C_API int kalk_evaluate(const char* text, kalk_result* result);
/* The same for length bytes of text (zero bytes included), read from the 1-based position
 * start on; positions still count from the text's beginning. A start below 1 (0, negative)
 * reads from the beginning; one past length + 1 (up to INT_MAX) reads from length + 1, where
 * nothing is left: error 28 at length + 1. Over 239 bytes the text is error 3 at position 240,
 * whatever start, and none of it is read. text may be null when length is 0; a null result is
 * KALK_ERROR_MISSING_TEXT. */
KALK_C_API int kalk_evaluate_n(const char* text, size_t length, int start, kalk_result* result);

/* The Czech message for an error code; "Neznama chyba" outside the table. Static text. */
KALK_C_API const char* kalk_error_message(int code);
/* A hint for an error that a user of another calculator makes, for the error that the
 * evaluation of length bytes of text gave ("TAN" is TG here, LOG takes its base first, the
 * exponent mark is "~", numbers have no other bases); "" when there is none, also for a null
 * error. A static text, never null and never freed: a front end shows it after the message.
 * Only error's code, position and text (up to 255 bytes, whatever its text_length) are read,
 * and of text no byte past the error's position (text may be null when length is 0). */
KALK_C_API const char* kalk_error_hint(const kalk_result* error, const char* text, size_t length);

/* The languages of the library's texts for people: Czech, which every call without _in gives,
 * and English. The library never reads or changes the locale: the host chooses. Any other
 * value gives the Czech texts. */
#define KALK_LANGUAGE_CZECH 0
#define KALK_LANGUAGE_ENGLISH 1
/* kalk_error_message and kalk_error_hint in language ("Division by zero", "Unknown error";
 * "tangent is written TG here"): static texts, never null and never freed. */
KALK_C_API const char* kalk_error_message_in(int code, int language);
KALK_C_API const char* kalk_error_hint_in(const kalk_result* error, const char* text, size_t length,
                                          int language);
/* The store's message of a result (its store_message of length bytes, "Nova promenna X= 2") in
 * language, written zero-terminated into buffer of size bytes: in English "New variable X= 2",
 * "Deleted variable X"; the name and the value stay as they are, and a text that is no store's
 * message stays whole. Of message no more than 255 bytes are read; it may be null when length
 * is 0. *written (when not null) gets the text's length. 0, KALK_ERROR_BUFFER_TOO_SMALL with
 * nothing written (*written then says what is needed), or KALK_ERROR_MISSING_TEXT. */
KALK_C_API int kalk_store_message_in(const char* message, size_t length, int language, char* buffer,
                                     size_t size, size_t* written);

/* The display form of value ("3.14159265358979324", "1E+10", "INF"), the fixed form with
 * decimals digits after the point (0 to 18; a magnitude of 1e36 or more, an infinity or a NaN
 * gives the display form), or the bits ("4000:C90FDAA22168C235"), written zero-terminated into
 * buffer of size bytes. *length (when not null) gets the text's length. Returns 0, or
 * KALK_ERROR_BUFFER_TOO_SMALL with nothing written (then *length says what is needed). */
KALK_C_API int kalk_display(long double value, char* buffer, size_t size, size_t* length);
KALK_C_API int kalk_fixed(long double value, int decimals, char* buffer, size_t size, size_t* length);
KALK_C_API int kalk_bits(long double value, char* buffer, size_t size, size_t* length);
/* The further forms of kalk/kalk.h, written the same way: digits significant digits (1 to 21)
 * rounded half away from zero on the exact value ("3.14", "1.2E+3"); engineering notation
 * ("12.5E+3", or with si_prefix nonzero "12.5 k"; digits 0 keeps the display's digits); the
 * shortest text that kalk_evaluate reads back into the same bits ("0.1", "1~-300"); a whole
 * value below 2^64 in base 16, 8 or 2 ("0xFF", "-0b101"), or "" for any other value.
 * kalk_in_base gives KALK_ERROR_BAD_ARGUMENT, with nothing written, for another base. */
KALK_C_API int kalk_significant(long double value, int digits, char* buffer, size_t size, size_t* length);
KALK_C_API int kalk_engineering(long double value, int digits, int si_prefix, char* buffer, size_t size,
                                size_t* length);
KALK_C_API int kalk_exact(long double value, char* buffer, size_t size, size_t* length);
KALK_C_API int kalk_in_base(long double value, int base, char* buffer, size_t size, size_t* length);

/* Variables, named case-insensitively by zero-terminated names. kalk_set_variable creates the
 * variable or changes its value. In these three calls result may be null when its details are
 * not wanted: the status is the answer. A null name is KALK_ERROR_MISSING_TEXT. A name over 40
 * bytes is error 30 at position 41, unless one of its first 256 bytes (no more are read)
 * cannot stand in a name: error 29 at the first of them. */
KALK_C_API int kalk_check_variable_name(const char* name, kalk_result* result);
KALK_C_API int kalk_set_variable(const char* name, long double value, kalk_result* result);
KALK_C_API int kalk_delete_variable(const char* name, kalk_result* result);
/* The value of the variable name into *value: 0, or KALK_ERROR_NO_SUCH_VARIABLE (also for any
 * name over 40 bytes) with *value left as it was. A null name or value is
 * KALK_ERROR_MISSING_TEXT. */
KALK_C_API int kalk_get_variable(const char* name, long double* value);

/* ANS, the last result, which a front end sets after each successful evaluation. */
KALK_C_API void kalk_set_last_result(long double value);
KALK_C_API long double kalk_last_result(void);

/* Calls visit for each constant (each variable) in the store's order with its upper-case
 * name, its description (empty for a variable), its value and context; a nonzero return stops
 * the walk. Returns how many entries were visited, the visit that stopped the walk included (as
 * kalk::ForEachConstant and kalk::ForEachVariable count); 0 for a null visit. The texts are
 * copies, valid during the visit. The visitor may change the store (set or delete variables,
 * kalk_stop, walk again): an entry deleted before its turn is not visited, entries added during
 * the walk are not visited, every other entry is visited once. */
typedef int (*kalk_visitor)(const char* name, const char* info, long double value, void* context);
KALK_C_API int kalk_for_each_constant(kalk_visitor visit, void* context);
KALK_C_API int kalk_for_each_variable(kalk_visitor visit, void* context);

/* The names of the 36 built-in functions, 1 to kalk_function_count(); null outside. */
KALK_C_API int kalk_function_count(void);
KALK_C_API const char* kalk_function_name(int index);

/* What a name means in an expression, tested in the evaluator's order: a function, a variable,
 * a constant, or none. The layout is plain C: two int, then size_t and a char array twice. */
#define KALK_NAME_NONE 0
#define KALK_NAME_FUNCTION 1
#define KALK_NAME_VARIABLE 2
#define KALK_NAME_CONSTANT 3
typedef struct kalk_name_meaning {
  int kind;                  /* KALK_NAME_NONE, _FUNCTION, _VARIABLE or _CONSTANT */
  int function_index;        /* a function's index (kalk_function_name, kalk_describe_function); else 0 */
  size_t name_length;        /* the name upper case, as the engine keeps and shows names (empty */
  char name[KALK_TEXT_SIZE]; /* for a name over 255 bytes); zero-terminated */
  size_t info_length;        /* a constant's description with its unit in brackets, or empty; */
  char info[KALK_TEXT_SIZE]; /* zero-terminated */
} kalk_name_meaning;
/* Looks up the zero-terminated name into *meaning and, when value is not null, the variable's or
 * the constant's value into *value (0 for a function or none). 0, or KALK_ERROR_NO_MEMORY when
 * the store cannot be started (a function is still found; for any other name meaning says
 * none). A name is read no further than its 256th byte; an empty one or one over 255 bytes is
 * none. A null name or meaning is KALK_ERROR_MISSING_TEXT (meaning, when there is one, none). */
KALK_C_API int kalk_look_up_name(const char* name, kalk_name_meaning* meaning, long double* value);

/* What a front end tells a user about a built-in function. Every text is static (Czech, never
 * freed, never null). The layout is plain C: five const char*, five int, two const char*. */
typedef struct kalk_function_help {
  const char* name;        /* "LOG" */
  const char* group;       /* "exponenciala a logaritmy" */
  const char* arguments;   /* "(a, b)"; "(x)"; "" for RANDOM */
  const char* description; /* "logaritmus cisla b o zakladu a (zaklad je prvni)" */
  const char* domain;      /* "b > 0; a > 0 a ruzne od 1" */
  int codes[4];            /* the error codes of its own checks, code_count of them */
  int code_count;
  const char* example;       /* "LOG(2, 1024)" */
  const char* example_value; /* "10", the display form of the example's value */
} kalk_function_help;
/* The help of function index (1 to kalk_function_count()) into *help: 0; outside, every text
 * is "" and code_count 0 (as kalk_function_name gives null there), and the call gives 0 too.
 * A null help is KALK_ERROR_MISSING_TEXT. */
KALK_C_API int kalk_describe_function(int index, kalk_function_help* help);
/* The same with group, description and domain in language (KALK_LANGUAGE_...). */
KALK_C_API int kalk_describe_function_in(int index, int language, kalk_function_help* help);

/* --- the same calls for a host without long double ---
 *
 * The engine computes in 80 bits as ever; only the ends are double. A double given is converted
 * exactly (every double is a long double). A value given back is the 80-bit value rounded
 * once, to the nearest double, ties to even, under the engine's x87 settings whatever the
 * host's: a denormal double where the value lies in that range, a zero of its sign up to half
 * the smallest denormal (2^-1075) in magnitude. A finite value that rounds past the largest
 * double (from 2^1024 - 2^970 on in magnitude) does not become an infinity: it is
 * KALK_ERROR_NOT_FINITE, as an infinite result of the engine is (in an evaluation at the
 * position where the reading started, with an empty text); only the walks, which have no
 * status, give it as an infinity of its sign. Infinities and NaNs, which a variable may hold,
 * stay what they are.
 *
 * kalk_result_double is kalk_result with a double value. Its layout is plain C: int, int,
 * double, size_t, char[KALK_TEXT_SIZE], const char*, size_t, char[KALK_TEXT_SIZE]; on x86-64
 * at the offsets 0, 4, 8, 16, 24, 280, 288 and 296, 552 bytes in all. Every rule of a call's
 * long double form holds for its _double form, null pointers and too-long texts included. */
typedef struct kalk_result_double {
  int code;                           /* 0, or the error code */
  int position;                       /* on an error: 1-based position in the text or name given */
  double value;                       /* on success: the value, rounded to the nearest double */
  size_t text_length;                 /* on an error: its text (a word, a number), which may hold */
  char text[KALK_TEXT_SIZE];          /* zero bytes of the input; always zero-terminated */
  const char* message;                /* the Czech message for code; "" on success; never freed */
  size_t store_message_length;        /* the store's message of a new or deleted */
  char store_message[KALK_TEXT_SIZE]; /* variable ("Nova promenna X= 2"), or empty */
} kalk_result_double;

KALK_C_API int kalk_evaluate_double(const char* text, kalk_result_double* result);
KALK_C_API int kalk_evaluate_n_double(const char* text, size_t length, int start, kalk_result_double* result);
KALK_C_API const char* kalk_error_hint_double(const kalk_result_double* error, const char* text,
                                              size_t length);
KALK_C_API const char* kalk_error_hint_in_double(const kalk_result_double* error, const char* text,
                                                 size_t length, int language);

/* The display, fixed and bits forms of the double converted exactly: kalk_display_double(0.1)
 * is "0.100000000000000006", the 80-bit display of the double nearest to 0.1. */
KALK_C_API int kalk_display_double(double value, char* buffer, size_t size, size_t* length);
KALK_C_API int kalk_fixed_double(double value, int decimals, char* buffer, size_t size, size_t* length);
KALK_C_API int kalk_bits_double(double value, char* buffer, size_t size, size_t* length);
KALK_C_API int kalk_significant_double(double value, int digits, char* buffer, size_t size, size_t* length);
KALK_C_API int kalk_engineering_double(double value, int digits, int si_prefix, char* buffer, size_t size,
                                       size_t* length);
KALK_C_API int kalk_exact_double(double value, char* buffer, size_t size, size_t* length);
KALK_C_API int kalk_in_base_double(double value, int base, char* buffer, size_t size, size_t* length);

KALK_C_API int kalk_check_variable_name_double(const char* name, kalk_result_double* result);
KALK_C_API int kalk_set_variable_double(const char* name, double value, kalk_result_double* result);
KALK_C_API int kalk_delete_variable_double(const char* name, kalk_result_double* result);
/* Also KALK_ERROR_NOT_FINITE, with *value left as it was, for a value beyond double's range. */
KALK_C_API int kalk_get_variable_double(const char* name, double* value);

KALK_C_API void kalk_set_last_result_double(double value);
/* ANS into *value: 0, KALK_ERROR_NOT_FINITE (*value left as it was) for a value beyond
 * double's range, KALK_ERROR_MISSING_TEXT for a null value. */
KALK_C_API int kalk_last_result_double(double* value);

/* A value beyond double's range comes to the visitor as an infinity of its sign. */
typedef int (*kalk_visitor_double)(const char* name, const char* info, double value, void* context);
KALK_C_API int kalk_for_each_constant_double(kalk_visitor_double visit, void* context);
KALK_C_API int kalk_for_each_variable_double(kalk_visitor_double visit, void* context);

/* Also KALK_ERROR_NOT_FINITE, with *meaning filled and *value left as it was, for a value
 * beyond double's range. */
KALK_C_API int kalk_look_up_name_double(const char* name, kalk_name_meaning* meaning, double* value);
/* --- engines as objects ---
 *
 * An engine has its own store (variables, the 42 constants with ANS), random sequence and
 * angle unit; any number of them may live in a thread. An engine is used by one thread at a
 * time and may move between threads (hand it over with the usual synchronisation); the calls
 * above work on the calling thread's default engine, which is none of these. The host owns the
 * engine from kalk_engine_new to kalk_engine_free; the engine owns its store. */
typedef struct kalk_engine kalk_engine;

/* Where an engine's store takes its memory: allocate gives a block of size bytes aligned for any
 * object, or null; release takes it back with the size asked for. Called only from the thread
 * that uses the engine at the time. */
typedef void* (*kalk_allocate_fn)(size_t size, void* context);
typedef void (*kalk_release_fn)(void* block, size_t size, void* context);

#define KALK_ANGLE_DEGREES 0
#define KALK_ANGLE_RADIANS 1
#define KALK_ANGLE_GRADS 2

/* The values of the 20 physical constants: the store's own set of 1986, or the CODATA 2018
 * recommended values (exact where the SI of 2019 fixes them); the same names, descriptions and
 * units. */
#define KALK_CONSTANTS_1986 1986
#define KALK_CONSTANTS_2018 2018

/* A new engine on the C library's heap, or on the host's; null when there is no memory (or
 * when allocate or release is null). */
KALK_C_API kalk_engine* kalk_engine_new(void);
KALK_C_API kalk_engine* kalk_engine_new_with_allocator(kalk_allocate_fn allocate, kalk_release_fn release,
                                                       void* context);
/* An independent copy: the same variables, constants, ANS, angle unit, host functions and place
 * in the random sequence, on the same allocator; null when there is no memory. */
KALK_C_API kalk_engine* kalk_engine_clone(const kalk_engine* engine);
/* Releases the engine and its store; null is ignored. */
KALK_C_API void kalk_engine_free(kalk_engine* engine);

/* As kalk_evaluate, on this engine: returns result->code; 35 when engine, text or result is
 * null. */
KALK_C_API int kalk_engine_evaluate(kalk_engine* engine, const char* text, kalk_result* result);
/* One line of the calculator, as kalk reads it: an expression, NAME = EXPRESSION, or NAME = to
 * delete; a tab is a blank in the line syntax, and "#" starts a comment to the line's end (a
 * line of blanks and a comment is blank). ANS is set after each success (an assignment too);
 * positions count in the whole line; a blank line gives 0 with a value of 0 and leaves ANS
 * alone. Returns result->code; 35 when engine, line or result is null. */
KALK_C_API int kalk_engine_run(kalk_engine* engine, const char* line, kalk_result* result);
/* As kalk_set_variable, kalk_get_variable and kalk_delete_variable, on this engine; result may
 * be null when its details are not wanted. */
KALK_C_API int kalk_engine_set_variable(kalk_engine* engine, const char* name, long double value,
                                        kalk_result* result);
KALK_C_API int kalk_engine_get_variable(kalk_engine* engine, const char* name, long double* value);
KALK_C_API int kalk_engine_delete_variable(kalk_engine* engine, const char* name, kalk_result* result);
/* The unit of angles (KALK_ANGLE_...): 0, or KALK_ERROR_BAD_ARGUMENT for another value (the
 * unit stays), KALK_ERROR_MISSING_TEXT for a null engine. */
KALK_C_API int kalk_engine_set_angle_unit(kalk_engine* engine, int unit);
KALK_C_API int kalk_engine_angle_unit(const kalk_engine* engine);
/* The set of the physical constants (KALK_CONSTANTS_...): 0, or KALK_ERROR_BAD_ARGUMENT for
 * another value (the values stay), KALK_ERROR_MISSING_TEXT for a null engine. */
KALK_C_API int kalk_engine_set_constants(kalk_engine* engine, int set);
KALK_C_API int kalk_engine_constants(const kalk_engine* engine);
/* ANS of this engine. */
KALK_C_API void kalk_engine_set_last_result(kalk_engine* engine, long double value);
KALK_C_API long double kalk_engine_last_result(kalk_engine* engine);
/* A function that the host gives an engine: called with the values of its count arguments, it
 * returns 0 with *result set, or anything else to refuse them; a refusal is
 * KALK_ERROR_HOST_REFUSED just after the name, where a built-in's domain error stands, with the
 * zero-terminated text the callback wrote into refusal (refusal_size bytes at most, cut to 255).
 * It runs on the thread that evaluates and must not call its own engine: such a call gives
 * KALK_ERROR_ENGINE_BUSY and changes nothing. */
typedef int (*kalk_host_function)(const long double* arguments, int count, long double* result, char* refusal,
                                  size_t refusal_size, void* context);
#define KALK_MAX_HOST_FUNCTION_ARGUMENTS 16
/* Defines (or redefines) the host function name of arguments arguments (1 to 16), called as the
 * built-ins are: F(x) or F x for one, F(a, b, ...) for more, with their bracket and comma
 * errors. The name follows the rules of a variable's name; a built-in's name is
 * KALK_ERROR_FUNCTION_NAME. It hides a variable or constant of its name, and no variable may
 * take it. 0, or KALK_ERROR_BAD_ARGUMENT (count out of range, null function), 33, 35. */
KALK_C_API int kalk_engine_define_function(kalk_engine* engine, const char* name, int arguments,
                                           kalk_host_function function, void* context);
/* Removes the host function name: 0, or KALK_ERROR_UNKNOWN_NAME when there is none. */
KALK_C_API int kalk_engine_undefine_function(kalk_engine* engine, const char* name);

/* The angle unit of the calling thread's default engine: 0, or KALK_ERROR_BAD_ARGUMENT. */
KALK_C_API int kalk_set_angle_unit(int unit);
KALK_C_API int kalk_angle_unit(void);
/* The set of the physical constants of the calling thread's default engine. */
KALK_C_API int kalk_set_constants(int set);
KALK_C_API int kalk_constants(void);

/* As kalk_for_each_constant and kalk_for_each_variable, on this engine. */
KALK_C_API int kalk_engine_for_each_constant(kalk_engine* engine, kalk_visitor visit, void* context);
KALK_C_API int kalk_engine_for_each_variable(kalk_engine* engine, kalk_visitor visit, void* context);

/* --- compiled programs ---
 *
 * A text read once, with its names resolved once, and run many times with new values of its
 * parameters: each run gives exactly what kalk_engine_evaluate of the text gives with those
 * values in variables of the parameters' names (the same value bits, code, position and text).
 * A program belongs to its engine: it is used by the thread that uses the engine, and freed
 * before the engine is. It allocates nothing per run. */
typedef struct kalk_program kalk_program;
/* null only when there is no memory (result->code 33); a text with an error still compiles.
 * parameters holds count names (each a valid variable name, none twice, up to 64); a bad list
 * compiles into a program that reports its error at every run (result->code says it too). */
KALK_C_API kalk_program* kalk_compile(kalk_engine* engine, const char* text, const char* const* parameters,
                                      int count, kalk_result* result);
/* One run with the parameters' values in their order; returns result->code (35 when program or
 * result is null, or values is null for a program with parameters). */
KALK_C_API int kalk_program_run(kalk_program* program, const long double* values, kalk_result* result);
/* columns[k][row] is parameter k's value in a row; values[row] and codes[row] are that row's
 * result (a value of 0 after an error). threads (1 or more; 0 for as many as the machine has)
 * split the rows, and every row gives what kalk_program_run gives; a program that draws RANDOM
 * runs its rows in order on one thread. Returns how many rows failed, or -1 with nothing done
 * when there is no memory or a pointer is null. */
KALK_C_API int kalk_program_run_many(kalk_program* program, const long double* const* columns, size_t rows,
                                     long double* values, int* codes, int threads);
/* The same with double values in and out: each value given is taken exactly, each result is
 * rounded once to the nearest double; a finite result beyond double's range is error 4. */
KALK_C_API int kalk_program_run_double(kalk_program* program, const double* values,
                                       kalk_result_double* result);
KALK_C_API int kalk_program_run_many_double(kalk_program* program, const double* const* columns, size_t rows,
                                            double* values, int* codes, int threads);
/* Releases the program; null is ignored. */
KALK_C_API void kalk_program_free(kalk_program* program);

#ifdef __cplusplus
}
#endif

#endif /* KALK_KALK_C_H */
