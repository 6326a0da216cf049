// Counting allocator for benchmarks that check a hot path allocates nothing.
// Include it from exactly one source file of a benchmark program: it
// replaces the C allocation entry points of that program and counts every
// call in g_allocs.
#pragma once

#include <cstddef>

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
static long g_allocs = 0;
extern "C" void *malloc(size_t n) {
  ++g_allocs;
  return __libc_malloc(n);
}
extern "C" void *calloc(size_t a, size_t b) {
  ++g_allocs;
  return __libc_calloc(a, b);
}
extern "C" void *realloc(void *p, size_t n) {
  ++g_allocs;
  return __libc_realloc(p, n);
}
