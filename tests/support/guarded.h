// Host buffers with a canary behind each: what a host test hands the library
// to write into, so that a write past the size the public header documents
// shows as a changed canary. Needs nothing but the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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
