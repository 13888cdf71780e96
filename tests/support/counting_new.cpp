// The counting and failing global operator new: every form of new and delete, over malloc.
#include "support/counting_new.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Constant-initialized, so the counters are ready even for allocations made by the constructors of
// other global objects.
std::atomic<std::int64_t> gLiveBlocks{0};
std::atomic<std::int64_t> gLiveBytes{0};
std::atomic<int> gFailAt{0};

void* Allocate(std::size_t size) {
  // Counts down to the failing call: after FailAt(3) two calls leave 2 and then 1, the third
  // reaches 0 and returns null. At 0 the countdown is off, so later calls go to malloc again.
  if (gFailAt.load(std::memory_order_relaxed) > 0 && --gFailAt == 0) return nullptr;
  // operator new must return a non-null pointer even for size 0, where malloc may return null.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) {
    gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
    gLiveBytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)),
                         std::memory_order_relaxed);
  }
  return p;
}

void* AllocateOrThrow(std::size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void Release(void* p) {
  if (p == nullptr) return;
  gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
  // The size has to be read before free. It is the usable size, as in Allocate, so a block
  // subtracts what it added.
  gLiveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

namespace testalloc {

std::int64_t LiveBlocks() { return gLiveBlocks.load(); }
std::int64_t LiveBytes() { return gLiveBytes.load(); }
void FailAt(int n) { gFailAt.store(n); }

}  // namespace testalloc

// The replacements pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
// The nothrow forms hand the null from Allocate to the caller instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
// The size passed in is not needed, as Release asks malloc for it.
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
