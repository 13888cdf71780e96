// The counting and failing global operator new of the test programs that watch their
// allocations: counting_new.cpp replaces operator new and delete in the one program that
// compiles it among its own sources (the load test, the frame under allocation failure).
#pragma once

#include <cstdint>

namespace testalloc {

// Blocks and bytes (as malloc gives them) taken through operator new and not yet released.
std::int64_t LiveBlocks();
std::int64_t LiveBytes();

// 0: every allocation succeeds; n: the n-th allocation from now fails, the others succeed.
void FailAt(int n);

// Makes the n-th allocation from now fail, for the lifetime of this object.
class FailAllocation {
 public:
  explicit FailAllocation(int n) { FailAt(n); }
  ~FailAllocation() { FailAt(0); }
  FailAllocation(const FailAllocation&) = delete;
  FailAllocation& operator=(const FailAllocation&) = delete;
};

}  // namespace testalloc
