// Element types that record how containers build, copy and end them.
#pragma once

#include <string>
#include <vector>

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
