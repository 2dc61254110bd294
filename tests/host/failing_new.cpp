// Preloaded into the host by a test: every allocation through operator new
// of exactly $GKA_FAIL_NEW_SIZE bytes throws std::bad_alloc, as it would
// when memory runs out, so the host's recovery can be seen on demand.
#include <cstdlib>
#include <new>

namespace {

std::size_t failingSize() {
  static const std::size_t size = [] {
    const char* text = std::getenv("GKA_FAIL_NEW_SIZE");
    return text == nullptr ? std::size_t{0}
                           : static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
  }();
  return size;
}

}  // namespace

void* operator new(std::size_t size) {
  if (size != 0 && size == failingSize()) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
