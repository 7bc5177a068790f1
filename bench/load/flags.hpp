#pragma once
// The load runs' command lines: a flag's value read as a number of at least some least value,
// and the usage text that a bad flag prints before the run exits with status 2.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pos::load {

struct Usage {
  const char* program;
  const char* flags;  // the usage line after the program's name

  [[noreturn]] void fail(const std::string& why) const {
    std::fprintf(stderr, "%s: %s\nusage: %s %s\n", program, why.c_str(), program, flags);
    std::exit(2);
  }

  double number(const std::string& flag, const char* text, double least) const {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (!*text || *end || !(v >= least)) fail("bad value for " + flag);
    return v;
  }

  // An integer, written without a fraction or exponent.
  int whole(const std::string& flag, const char* text, int least) const {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (!*text || *end || n < least) fail("bad value for " + flag);
    return static_cast<int>(n);
  }
};

}  // namespace pos::load
