// Test support: records the largest single operator-new request made while a probe is alive, so
// that a test can show that damaged sizes never turn into a huge allocation. Linked only into
// test programs (LargestAllocation.cpp replaces the global operator new).
#ifndef BUILDER_LARGESTALLOCATION_H_
#define BUILDER_LARGESTALLOCATION_H_

#include <cstddef>

class LargestAllocation {
 public:
  LargestAllocation();
  ~LargestAllocation();
  size_t bytes() const;
};

#endif  // BUILDER_LARGESTALLOCATION_H_
