// Element types that record how containers build, copy and end them.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "base/types/array.h"

// Every construction, assignment and destruction appends an event
// ("ctor", "assign 7", "dtor 7") to events().
struct Tracked {
  int id;
  Tracked();
  Tracked(const Tracked& other);
  Tracked& operator=(const Tracked& other);
  virtual ~Tracked();
  static std::vector<std::string>& events();
};

// An element whose assignment throws a plain text once armed.
struct Bomb {
  int value = 0;
  static bool armed;
  Bomb& operator=(const Bomb& other);
};

// Far too large to allocate a billion of.
struct Huge {
  char bytes[4096];
};

// The plain text that f throws, or "" when it throws none.
template <class F>
std::string ThrownText(F f) {
  try {
    f();
  } catch (const char* text) {
    return text;
  }
  return "";
}

// A vector with the given first index and elements.
inline VECTOR<double> MakeVector(int first, std::initializer_list<double> values) {
  VECTOR<double> out(RANGE<int>(first, static_cast<int>(values.size())));
  int k = 0;
  for (double x : values) out.GetPointer(0)[k++] = x;
  return out;
}
