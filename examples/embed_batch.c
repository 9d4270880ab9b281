/* Compiles one formula with two parameters, x and y, and runs it on 1,000,000 rows at once with
   libkalk (C), on 8 threads or as many as the first argument says. Prints a checksum of every
   row's value bits and error code, the count of the rows that failed (those where x*y < 0, whose
   square root is error 14), and a few rows, each as the formula with the row's values written
   in: TEXT<tab>VALUE<tab>BITS, or TEXT<tab>error CODE at POSITION: MESSAGE. Each of those rows
   is also run alone with kalk_program_run, which must give the same. The output is the same
   whatever the count of threads. Built as embed.c is:
     cc embed_batch.c $(pkg-config --cflags --libs kalk) -Wl,-rpath,"$(pkg-config --variable=libdir kalk)" */
#include <kalk/kalk_c.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define ROWS 1000000

/* the parameters are the lower-case x and y; the functions' names are upper case */
static const char Formula[] = "SQRT(x*y)*SIN(x) + y^2/8 - x";

/* Row r's values: x in steps of 1/8 from -62.5, y in steps of 1/4 from -125. Both are exact in
   binary and in three decimals, so the text of a row reads back as the very values. */
static long double RowX(size_t r) { return (long double)(r % 1000) / 8 - 62.5L; }
static long double RowY(size_t r) { return (long double)(r / 1000) / 4 - 125; }

/* The formula with each parameter replaced by its value in brackets. */
static void WriteRow(long double x, long double y, char* text, size_t size) {
  size_t length = 0;
  for (const char* c = Formula; *c != '\0' && length + 1 < size; ++c) {
    if (*c == 'x' || *c == 'y') {
      int written = snprintf(text + length, size - length, "(%.3Lf)", *c == 'x' ? x : y);
      if (written < 0 || (size_t)written >= size - length) break;
      length += (size_t)written;
    } else {
      text[length++] = *c;
    }
  }
  text[length] = '\0';
}

/* FNV-1a over bytes, going on from hash. */
static uint64_t Mix(uint64_t hash, const void* bytes, size_t count) {
  const unsigned char* byte = bytes;
  for (size_t i = 0; i < count; ++i) hash = (hash ^ byte[i]) * 0x100000001B3ULL;
  return hash;
}

/* Runs the rows on threads threads and prints what they gave; 0, or 1 when something failed. */
static int RunRows(kalk_engine* engine, long double* x, long double* y, long double* values, int* codes,
                   int threads) {
  const char* parameters[] = {"x", "y"};
  const size_t shown[] = {0, 1, 62500, 250999, 499500, 500000, 500499, 750123, 999999};
  kalk_result r;
  kalk_program* program = kalk_compile(engine, Formula, parameters, 2, &r);
  if (program == NULL) {
    fprintf(stderr, "embed_batch: no memory for the program\n");
    return 1;
  }
  for (size_t i = 0; i < ROWS; ++i) {
    x[i] = RowX(i);
    y[i] = RowY(i);
  }
  const long double* columns[] = {x, y};
  const int failed = kalk_program_run_many(program, columns, ROWS, values, codes, threads);
  if (failed < 0) {
    fprintf(stderr, "embed_batch: the rows could not be run (no memory)\n");
    kalk_program_free(program);
    return 1;
  }
  uint64_t checksum = 0xCBF29CE484222325ULL;
  for (size_t i = 0; i < ROWS; ++i) {
    checksum = Mix(checksum, &values[i], 10); /* the 80 bits of the value; the rest is padding */
    checksum = Mix(checksum, &codes[i], sizeof codes[i]);
  }
  printf("checksum\t%016llX\n", (unsigned long long)checksum);
  printf("failed\t%d of %d\n", failed, ROWS);
  int status = 0;
  for (size_t k = 0; k < sizeof shown / sizeof shown[0]; ++k) {
    const size_t i = shown[k];
    const long double row[] = {x[i], y[i]};
    char text[KALK_TEXT_SIZE], display[KALK_TEXT_SIZE], bits[KALK_TEXT_SIZE];
    kalk_program_run(program, row, &r);
    if (r.code != codes[i] || (r.code == KALK_OK && memcmp(&r.value, &values[i], 10) != 0)) {
      fprintf(stderr, "embed_batch: row %zu differs between the batch and a run of its own\n", i);
      status = 1;
    }
    WriteRow(x[i], y[i], text, sizeof text);
    if (r.code == KALK_OK) {
      kalk_display(r.value, display, sizeof display, NULL);
      kalk_bits(r.value, bits, sizeof bits, NULL);
      printf("%s\t%s\t%s\n", text, display, bits);
    } else {
      printf("%s\terror %d at %d: %s\n", text, r.code, r.position, r.message);
    }
  }
  kalk_program_free(program); /* before its engine */
  return status;
}

int main(int argc, char** argv) {
  const int threads = argc > 1 ? atoi(argv[1]) : 8;
  long double* x = malloc(ROWS * sizeof *x);
  long double* y = malloc(ROWS * sizeof *y);
  long double* values = malloc(ROWS * sizeof *values);
  int* codes = malloc(ROWS * sizeof *codes);
  kalk_engine* engine = kalk_engine_new();
  int status = 1;
  if (x == NULL || y == NULL || values == NULL || codes == NULL || engine == NULL) {
    fprintf(stderr, "embed_batch: no memory\n");
  } else {
    status = RunRows(engine, x, y, values, codes, threads);
  }
  kalk_engine_free(engine);
  free(codes);
  free(values);
  free(y);
  free(x);
  return status;
}
