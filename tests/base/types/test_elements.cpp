#include "test_elements.h"

// Storage failures are part of the containers' contract (result code 2);
// under AddressSanitizer a failed allocation must come back as null too.
#ifdef __SANITIZE_ADDRESS__
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

std::vector<std::string>& Tracked::events() {
  static std::vector<std::string> log;
  return log;
}

Tracked::Tracked() : id(0) { events().push_back("ctor"); }
Tracked::Tracked(const Tracked& other) : id(other.id) { events().push_back("copy " + std::to_string(id)); }
Tracked& Tracked::operator=(const Tracked& other) {
  id = other.id;
  events().push_back("assign " + std::to_string(id));
  return *this;
}
Tracked::~Tracked() { events().push_back("dtor " + std::to_string(id)); }

bool Bomb::armed = false;
Bomb& Bomb::operator=(const Bomb& other) {
  if (armed) throw "boom";
  value = other.value;
  return *this;
}
