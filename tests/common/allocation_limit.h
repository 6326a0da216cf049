// Included by exactly one source of a test program whose readers must never
// allocate what a hostile file declares: under the address sanitizer every
// allocation above 512 MiB ends the program with the sanitizer's report, so
// a reader that allocated a declared size of several GiB fails the test
// instead of passing on memory it never touches.
#pragma once

extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options() {
  return "max_allocation_size_mb=512";
}
