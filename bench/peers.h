// Benchmarks are read as ratios against a named peer: the standard library,
// the C library, or a plainer case of our own. A benchmark names its peer
// here once; the bench's main prints, after the usual table, each ratio.
#pragma once

#include <string>

namespace veldanor::bench {

// After the run, prints name's time divided by peer's: per byte when both
// set bytes processed, per item when both set items, else per iteration
// (CPU time throughout). Returns true, so that a namespace-scope constant
// can hold the registration beside the benchmark.
bool ComparedWith(std::string name, std::string peer);

}  // namespace veldanor::bench
