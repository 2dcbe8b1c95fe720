#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace korvel::fuzz {

// Stops the fuzz target at an input that breaks a promise, saying which: libFuzzer
// keeps the input as a finding.
[[noreturn]] inline void Violated(const std::string& what) {
    std::fprintf(stderr, "\n==korvel fuzz== invariant violated: %s\n", what.c_str());
    std::abort();
}

} // namespace korvel::fuzz
