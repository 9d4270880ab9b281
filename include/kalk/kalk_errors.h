/* libkalk's error codes: the one list of them. Each row is
 *
 *   X(code, name, C name, Czech message, English message)   when it is raised
 *
 * kalk/kalk.h's kalk::Errors (the names), the engine's own codes and the library's messages
 * (kalk::ErrorMessage, kalk_error_message) are made from it; kalk/kalk_c.h writes out its
 * KALK_ERROR_ defines (the C name after KALK_ERROR_), and the build holds every one of them to
 * its row. The codes run from 1 without a gap; 0 is no error. Plain C and C++: a host may
 * expand the list into tables of its own. */
#ifndef KALK_KALK_ERRORS_H
#define KALK_KALK_ERRORS_H

/* clang-format off */
#define KALK_ERROR_LIST(X)                                                                            \
  /* codes 1 to 28 come from the evaluator */                                                         \
  X(1, BadExponent, BAD_EXPONENT, /* the exponent after "~" is not a number */                        \
    "Chybny exponent za znakem ~",                                                                    \
    "Bad exponent after ~")                                                                           \
  X(2, ExponentSign, EXPONENT_SIGN, /* a literal ends in "~" with no "+" or "-" after it */           \
    "Za znakem ~ chybi exponent se znamenkem + nebo -",                                               \
    "No exponent with a sign + or - after ~")                                                         \
  X(3, TooLong, TOO_LONG, /* the text is longer than 239 bytes (position 240) */                      \
    "Vyraz je delsi nez 239 znaku",                                                                   \
    "The expression is longer than 239 characters")                                                   \
  X(4, NotFinite, NOT_FINITE, /* the result is an infinity or a NaN */                                \
    "Vysledek neni konecne cislo",                                                                    \
    "The result is not a finite number")                                                              \
  X(5, BadNumber, BAD_NUMBER, /* a literal holds a character that ends no number */                   \
    "Chybny znak v cisle",                                                                            \
    "Bad character in a number")                                                                      \
  X(6, CloseBracket, CLOSE_BRACKET, /* ")" expected */                                                \
    "Chybi zavorka )",                                                                                \
    "Missing bracket )")                                                                              \
  X(7, OpenBracket, OPEN_BRACKET, /* "(" expected after a two-argument function */                    \
    "Za nazvem funkce chybi zavorka (",                                                               \
    "Missing bracket ( after the function's name")                                                    \
  X(8, Comma, COMMA, /* "," expected between two arguments */                                         \
    "Mezi argumenty chybi carka",                                                                     \
    "Missing comma between the arguments")                                                            \
  X(9, DivisionByZero, DIVISION_BY_ZERO, /* a zero divisor, or zero to a negative power */            \
    "Deleni nulou",                                                                                   \
    "Division by zero")                                                                               \
  X(10, NegativeBase, NEGATIVE_BASE, /* a negative base with an exponent that is not whole */         \
    "Zaporny zaklad mocniny s necelym exponentem",                                                    \
    "Negative base of a power with an exponent that is not whole")                                    \
  X(11, LogArgument, LOG_ARGUMENT, /* a logarithm of a number <= 0 */                                 \
    "Logaritmus cisla mensiho nebo rovneho nule",                                                     \
    "Logarithm of a number less than or equal to zero")                                               \
  X(12, LogBase, LOG_BASE, /* a logarithm to a base <= 0 or equal to 1 */                             \
    "Zaklad logaritmu musi byt kladny a ruzny od 1",                                                  \
    "The base of a logarithm must be positive and other than 1")                                      \
  X(13, Tangent, TANGENT, /* TG where the cosine is 0 */                                              \
    "Tangens neni definovan (kosinus je nula)",                                                       \
    "Tangent is not defined (the cosine is zero)")                                                    \
  X(14, SquareRoot, SQUARE_ROOT, /* the square root of a negative number */                           \
    "Odmocnina ze zaporneho cisla",                                                                   \
    "Square root of a negative number")                                                               \
  X(15, Cotangent, COTANGENT, /* COTG where the sine is 0 */                                          \
    "Kotangens neni definovan (sinus je nula)",                                                       \
    "Cotangent is not defined (the sine is zero)")                                                    \
  X(16, ArcSine, ARC_SINE, /* ARCSIN beyond -1..1 */                                                  \
    "Arkussinus cisla s absolutni hodnotou vetsi nez 1",                                              \
    "Arcsine of a number of absolute value greater than 1")                                           \
  X(17, ArcCosine, ARC_COSINE, /* ARCCOS beyond -1..1 */                                              \
    "Arkuskosinus cisla s absolutni hodnotou vetsi nez 1",                                            \
    "Arccosine of a number of absolute value greater than 1")                                         \
  X(18, UnknownName, UNKNOWN_NAME, /* an unknown name, or a character that starts no operand */       \
    "Neznamy nazev nebo znak",                                                                        \
    "Unknown name or character")                                                                      \
  X(19, TrailingText, TRAILING_TEXT, /* text left over that no rule reads */                          \
    "Nadbytecny text za vyrazem",                                                                     \
    "Superfluous text after the expression")                                                          \
  X(20, OperandExpected, OPERAND_EXPECTED, /* an operand expected, a delimiter found */               \
    "Ocekava se operand",                                                                             \
    "An operand is expected")                                                                         \
  X(21, NegativeFactorial, NEGATIVE_FACTORIAL, /* "!" after a negative value */                       \
    "Faktorial zaporneho cisla",                                                                      \
    "Factorial of a negative number")                                                                 \
  X(22, HypCotangent, HYP_COTANGENT, /* COTGH of 0 */                                                 \
    "Hyperbolicky kotangens nuly neni definovan",                                                     \
    "Hyperbolic cotangent of zero is not defined")                                                    \
  X(23, ArgCosh, ARG_COSH, /* ARGCOSH below 1 */                                                      \
    "Hyperbolicky arkuskosinus cisla mensiho nez 1",                                                  \
    "Inverse hyperbolic cosine of a number less than 1")                                              \
  X(24, ArgTanh, ARG_TANH, /* ARGTGH beyond -1..1 */                                                  \
    "Hyperbolicky arkustangens cisla s absolutni hodnotou aspon 1",                                   \
    "Inverse hyperbolic tangent of a number of absolute value at least 1")                            \
  X(25, ArgCoth, ARG_COTH, /* ARGCOTGH within -1..1 */                                                \
    "Hyperbolicky arkuskotangens cisla s absolutni hodnotou nejvyse 1",                               \
    "Inverse hyperbolic cotangent of a number of absolute value at most 1")                           \
  X(26, Combination, COMBINATION, /* COMB(k, n) with n < k */                                         \
    "Kombinace: vyber je vetsi nez mnozina",                                                          \
    "Combinations: the choice is larger than the set")                                                \
  X(27, Variation, VARIATION, /* VAR(k, n) with n < k */                                              \
    "Variace: vyber je vetsi nez mnozina",                                                            \
    "Variations: the choice is larger than the set")                                                  \
  X(28, UnexpectedEnd, UNEXPECTED_END, /* the text ended where an operand was expected */             \
    "Neocekavany konec vyrazu",                                                                       \
    "Unexpected end of the expression")                                                               \
  /* 29 to 34 from the variable operations */                                                         \
  X(29, BadVariableName, BAD_VARIABLE_NAME, /* not a letter or "_", then letters, digits, "_" */      \
    "Neplatny nazev promenne",                                                                        \
    "Invalid variable name")                                                                          \
  X(30, NameTooLong, NAME_TOO_LONG, /* a variable name over 40 characters */                          \
    "Nazev promenne je delsi nez 40 znaku",                                                           \
    "The variable name is longer than 40 characters")                                                 \
  X(31, FunctionName, FUNCTION_NAME, /* the name of a built-in function */                            \
    "Nazev funkce nelze pouzit pro promennou",                                                        \
    "A function's name cannot be used for a variable")                                                \
  X(32, NoSuchVariable, NO_SUCH_VARIABLE, /* no variable of that name */                              \
    "Promenna neexistuje",                                                                            \
    "The variable does not exist")                                                                    \
  X(33, NoMemory, NO_MEMORY, /* no memory for the store */                                            \
    "Nedostatek pameti",                                                                              \
    "Out of memory")                                                                                  \
  X(34, LastResultName, LAST_RESULT_NAME, /* ANS holds the last result: no variable takes its name */ \
    "ANS drzi vysledek posledniho vypoctu a nelze ji prepsat ani zrusit",                             \
    "ANS holds the result of the last computation and cannot be set or deleted")                      \
  /* 35 and 36 from the C interface */                                                                \
  X(35, MissingText, MISSING_TEXT, /* a null pointer where a text or a result belongs */              \
    "Chybi text (prazdny ukazatel)",                                                                  \
    "Missing text (a null pointer)")                                                                  \
  X(36, BufferTooSmall, BUFFER_TOO_SMALL, /* a caller's buffer cannot hold the text */                \
    "Text se nevejde do vyrovnavaci pameti",                                                          \
    "The text does not fit in the buffer")                                                            \
  /* 37 from the evaluator too, for host functions; 38 and 39 from the calls */                        \
  X(37, HostRefused, HOST_REFUSED, /* a host function refused its arguments */                        \
    "Funkce hostitele odmitla argumenty",                                                             \
    "The host function refused its arguments")                                                        \
  X(38, EngineBusy, ENGINE_BUSY, /* a host function called back into the engine that called it */     \
    "Funkce hostitele nesmi volat kalkulacku, ktera ji vola",                                         \
    "A host function must not call the calculator that calls it")                                     \
  X(39, BadArgument, BAD_ARGUMENT, /* an argument of a call outside its range */                      \
    "Neplatny argument volani",                                                                       \
    "Invalid argument of a call")
/* clang-format on */

#endif /* KALK_KALK_ERRORS_H */
