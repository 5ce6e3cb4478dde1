// IQOV_TEST_ASAN is defined in a build with AddressSanitizer (GCC and
// Clang), for tests that must leave out what its shadow memory or its
// address space needs (rlimit-bounded runs above all).
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define IQOV_TEST_ASAN 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define IQOV_TEST_ASAN 1
#endif
