#pragma once
// A growable array of plain values on malloc/realloc (internal to src/files). The file index's
// tables grow to tens of megabytes one entry at a time; std::vector and std::string grow by
// allocating anew and copying, so for a moment both copies are resident, and trimming the spare
// room copies once more. realloc lets the C library move a large block's pages instead (glibc
// remaps a block it mapped on its own, see core/memory), and the spare room at the end, never
// written, takes no memory.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>

namespace tulvo::fileindex_detail {

template <class T>
class PodBuffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PodBuffer() = default;
  PodBuffer(const PodBuffer& o) { assign(o); }
  PodBuffer(PodBuffer&& o) noexcept : p_(o.p_), size_(o.size_), cap_(o.cap_) {
    o.p_ = nullptr;
    o.size_ = o.cap_ = 0;
  }
  PodBuffer& operator=(const PodBuffer& o) {
    if (this != &o) assign(o);
    return *this;
  }
  PodBuffer& operator=(PodBuffer&& o) noexcept {
    if (this != &o) {
      std::free(p_);
      p_ = o.p_;
      size_ = o.size_;
      cap_ = o.cap_;
      o.p_ = nullptr;
      o.size_ = o.cap_ = 0;
    }
    return *this;
  }
  ~PodBuffer() { std::free(p_); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return cap_; }
  const T* data() const { return p_; }
  T* data() { return p_; }
  const T& operator[](size_t i) const { return p_[i]; }
  T& operator[](size_t i) { return p_[i]; }
  const T* begin() const { return p_; }
  const T* end() const { return p_ + size_; }
  const T& back() const { return p_[size_ - 1]; }

  void pushBack(const T& v) {
    if (size_ == cap_) grow(size_ + 1);
    p_[size_++] = v;
  }
  void append(const T* v, size_t n) {
    if (n == 0) return;
    if (size_ + n > cap_) grow(size_ + n);
    std::memcpy(p_ + size_, v, n * sizeof(T));
    size_ += n;
  }
  /// Only ever smaller: the values beyond `n` are dropped.
  void truncate(size_t n) {
    if (n < size_) size_ = n;
  }
  /// Grows to `n` values left as they are: pages never written take no memory.
  void resizeUninitialized(size_t n) {
    reserve(n);
    size_ = n;
  }
  bool operator==(const PodBuffer& o) const {
    return size_ == o.size_ && (size_ == 0 || std::memcmp(p_, o.p_, size_ * sizeof(T)) == 0);
  }
  void reserve(size_t n) {
    if (n > cap_) setCapacity(n);
  }
  void shrinkToFit() {
    if (cap_ != size_) setCapacity(size_);
  }

 private:
  void grow(size_t need) {
    size_t n = cap_ < 16 ? 16 : cap_ + cap_ / 2;
    setCapacity(n < need ? need : n);
  }
  void setCapacity(size_t n) {
    if (n == 0) {
      std::free(p_);
      p_ = nullptr;
      cap_ = 0;
      return;
    }
    void* q = std::realloc(p_, n * sizeof(T));
    if (!q) throw std::bad_alloc();
    p_ = static_cast<T*>(q);
    cap_ = n;
  }
  void assign(const PodBuffer& o) {
    size_ = 0;
    reserve(o.size_);
    append(o.p_, o.size_);
  }
  T* p_ = nullptr;
  size_t size_ = 0, cap_ = 0;
};

/// Text in a PodBuffer<char>.
inline std::string_view textOf(const PodBuffer<char>& b) { return {b.data(), b.size()}; }
inline void appendText(PodBuffer<char>& b, std::string_view s) { b.append(s.data(), s.size()); }

}  // namespace tulvo::fileindex_detail
