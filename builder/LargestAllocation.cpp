/*
 * Replaces the global operator new and delete with malloc and free. While a LargestAllocation
 * object is alive, it records the biggest single request in shared atomics.
 */
#include "builder/LargestAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> tracking{false};
std::atomic<size_t> largest{0};

void* Allocate(size_t n) {
  if (tracking.load(std::memory_order_relaxed) && n > largest.load(std::memory_order_relaxed)) {
    largest.store(n, std::memory_order_relaxed);
  }
  // A zero-byte request still gets a distinct non-null block, as operator new requires.
  return std::malloc(n ? n : 1);
}

void* AllocateOrThrow(size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}

}  // namespace

LargestAllocation::LargestAllocation() {
  // The maximum is reset before tracking starts, so bytes() reports only requests made during this
  // probe's life.
  largest = 0;
  tracking = true;
}
LargestAllocation::~LargestAllocation() { tracking = false; }
size_t LargestAllocation::bytes() const { return largest; }

void* operator new(size_t n) { return AllocateOrThrow(n); }
void* operator new[](size_t n) { return AllocateOrThrow(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
