#pragma once

#include <cstdint>

namespace velq::bench {

#ifdef VELQ_BENCH_COUNTING
// Every heap allocation of the process so far, on any thread: malloc, calloc,
// realloc and the aligned forms, and so every operator new, Qt's containers
// and what the C library allocates for itself. Differences count what ran
// in between.
std::uint64_t Allocations();
// Those of the calling thread alone.
std::uint64_t ThreadAllocations();
constexpr bool kCountingAllocations = true;
#else
// A sanitizer build keeps its own allocator; nothing is counted.
inline std::uint64_t Allocations() {
    return 0;
}
inline std::uint64_t ThreadAllocations() {
    return 0;
}
constexpr bool kCountingAllocations = false;
#endif

}  // namespace velq::bench
