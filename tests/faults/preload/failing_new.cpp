// Preloaded into a program, makes every allocation by `new` of QUIB_FAIL_NEW_FROM_BYTES bytes
// or more fail with std::bad_alloc, as it would when memory has run out.
#include <cstdlib>
#include <new>

namespace {

std::size_t fail_from_bytes() {
  static const std::size_t bytes = [] {
    const char* text = std::getenv("QUIB_FAIL_NEW_FROM_BYTES");
    return text != nullptr ? std::strtoull(text, nullptr, 10) : 0;
  }();
  return bytes;
}

}  // namespace

void* operator new(std::size_t bytes) {
  const std::size_t limit = fail_from_bytes();
  if (limit > 0 && bytes >= limit) throw std::bad_alloc();
  if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
  throw std::bad_alloc();
}

void* operator new[](std::size_t bytes) { return operator new(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
