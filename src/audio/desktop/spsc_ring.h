// A lock-free ring for one producer thread and one consumer thread: the producer fills slots at the
// back, the consumer takes them from the front, and neither ever waits for the other. A full ring
// refuses more; an empty one has nothing to give. The slots are made once, when the ring is made.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

template <typename T>
class SpscRing {
 public:
  // Room for at least capacity items (rounded up to a power of two).
  explicit SpscRing(size_t capacity) {
    size_t size = 1;
    while (size < capacity) size *= 2;
    slots_.reset(new T[size]);
    mask_ = size - 1;
  }
  SpscRing(const SpscRing&) = delete;
  SpscRing& operator=(const SpscRing&) = delete;

  size_t capacity() const { return mask_ + 1; }

  // Producer: the free slot at the back, or null when the ring is full; push() hands it over.
  T* back() {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) > mask_) return nullptr;
    return &slots_[tail & mask_];
  }
  void push() { tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
  // Producer: copies item in; false when the ring is full.
  bool push(const T& item) {
    T* slot = back();
    if (!slot) return false;
    *slot = item;
    push();
    return true;
  }

  // Consumer: the oldest item, or null when the ring is empty; pop() frees its slot.
  T* front() {
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return nullptr;
    return &slots_[head & mask_];
  }
  void pop() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
  // Consumer: moves the oldest item out; false when the ring is empty.
  bool pop(T* item) {
    T* slot = front();
    if (!slot) return false;
    *item = *slot;
    pop();
    return true;
  }

  // Either side: items in the ring now (a snapshot; the other side may change it meanwhile).
  size_t size() const {
    const size_t head = head_.load(std::memory_order_acquire);  // first: the tail is never behind it
    return tail_.load(std::memory_order_acquire) - head;
  }

 private:
  std::unique_ptr<T[]> slots_;
  size_t mask_ = 0;
  // Counts that only grow: the consumer writes head_, the producer tail_; each on a cache line of its own.
  alignas(64) std::atomic<size_t> head_{0};
  alignas(64) std::atomic<size_t> tail_{0};
};
