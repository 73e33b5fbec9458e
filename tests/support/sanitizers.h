#pragma once
// QUIB_ADDRESS_SANITIZER is defined in a build with AddressSanitizer (GCC says so with
// __SANITIZE_ADDRESS__, Clang through __has_feature), for the tests whose checks it changes.
#if defined(__SANITIZE_ADDRESS__)
#define QUIB_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUIB_ADDRESS_SANITIZER 1
#endif
#endif
