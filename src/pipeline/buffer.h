// A byte buffer whose large sizes come straight from the system and go straight back: the
// unpack's raw and inflated entries pass through many threads, and the allocator would keep
// what each thread once held, so the memory would be the largest ever in flight, not the
// budget. Internal to src/pipeline.
#pragma once
#include <cstddef>
#include <utility>

class byteBuffer {
 public:
  byteBuffer() = default;
  ~byteBuffer() { release(); }
  byteBuffer(byteBuffer&& o) noexcept
      : p(std::exchange(o.p, nullptr)), n(std::exchange(o.n, 0)), cap(std::exchange(o.cap, 0)) {}
  byteBuffer& operator=(byteBuffer&& o) noexcept {
    if (this != &o)
      release(), p = std::exchange(o.p, nullptr), n = std::exchange(o.n, 0), cap = std::exchange(o.cap, 0);
    return *this;
  }
  byteBuffer(const byteBuffer&) = delete;
  byteBuffer& operator=(const byteBuffer&) = delete;

  // Room for n bytes, their content undefined; false when the system has none.
  bool resize(size_t size);
  // Gives the memory back.
  void release();
  char* data() { return p; }
  const char* data() const { return p; }
  size_t size() const { return n; }

 private:
  char* p = nullptr;
  size_t n = 0, cap = 0;
};
