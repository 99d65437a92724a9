// Host buffers with a canary behind each: what a host test hands the library
// to write into, so that a write past the size the public header documents
// shows as a changed canary. Needs nothing but the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kvltest {

inline constexpr size_t kCanaryBytes = 64;
inline constexpr uint8_t kCanaryByte = 0xC3;

// A host record with a canary behind it.
class guarded {
 public:
  explicit guarded(size_t n) : bytes_(n + kCanaryBytes, 0), size_(n) {
    std::memset(bytes_.data() + n, kCanaryByte, kCanaryBytes);
  }
  void* ptr() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return size_; }
  // The record and its canary.
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  template <typename T>
  T* as() {
    return reinterpret_cast<T*>(bytes_.data());
  }
  template <typename T>
  const T* as() const {
    return reinterpret_cast<const T*>(bytes_.data());
  }
  bool canary_intact() const {
    for (size_t i = 0; i < kCanaryBytes; ++i) {
      if (bytes_[size_ + i] != kCanaryByte) return false;
    }
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t size_;
};

// A block the library sized through its allocation query (a record with
// size and alignment), in host memory of that alignment, zero-filled, with a
// canary behind it. queried() tells whether the query answered 0.
class host_block {
 public:
  template <typename Size>
  explicit host_block(uint32_t (*query)(Size*)) {
    Size sz{};
    queried_ = query(&sz) == 0u;
    size_ = sz.size;
    alignment_ = sz.alignment;
    mem_ = static_cast<uint8_t*>(::operator new(size_ + kCanaryBytes, std::align_val_t{alignment_}));
    std::memset(mem_, 0, size_);
    std::memset(mem_ + size_, kCanaryByte, kCanaryBytes);
  }
  ~host_block() { ::operator delete(mem_, std::align_val_t{alignment_}); }
  host_block(const host_block&) = delete;
  host_block& operator=(const host_block&) = delete;
  template <typename T>
  T* as() {
    return reinterpret_cast<T*>(mem_);
  }
  bool queried() const { return queried_; }
  bool canary_intact() const {
    for (size_t i = 0; i < kCanaryBytes; ++i) {
      if (mem_[size_ + i] != kCanaryByte) return false;
    }
    return true;
  }

 private:
  uint8_t* mem_ = nullptr;
  size_t size_ = 0;
  size_t alignment_ = 1;
  bool queried_ = false;
};

// The guarded records of one host session, owned together.
class guarded_set {
 public:
  guarded* make(size_t n) {
    all_.push_back(std::make_unique<guarded>(n));
    return all_.back().get();
  }
  bool canaries_intact() const {
    for (const auto& g : all_) {
      if (!g->canary_intact()) return false;
    }
    return true;
  }
  const std::vector<std::unique_ptr<guarded>>& all() const { return all_; }

 private:
  std::vector<std::unique_ptr<guarded>> all_;
};

}  // namespace kvltest
