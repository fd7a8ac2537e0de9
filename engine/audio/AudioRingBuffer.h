#pragma once
// Single-producer single-consumer ring of float samples, lock-free: the engine thread
// writes mixed audio, the audio device's thread reads it.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace engine {

class AudioRingBuffer {
public:
    // Capacity is rounded up to a power of two samples.
    explicit AudioRingBuffer(size_t capacity) {
        size_t c = 1;
        while (c < capacity) c <<= 1;
        data_.assign(c, 0.0f);
        mask_ = c - 1;
    }

    size_t Capacity() const { return data_.size(); }
    // Samples waiting to be read (exact for the consumer, a lower bound for the producer).
    size_t Available() const { return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire); }
    size_t Free() const { return Capacity() - Available(); }

    // Producer: copies up to `n` samples; returns how many fitted.
    size_t Write(const float* src, size_t n) {
        const size_t w = write_.load(std::memory_order_relaxed);
        const size_t r = read_.load(std::memory_order_acquire);
        n = std::min(n, Capacity() - (w - r));
        for (size_t i = 0; i < n; ++i) data_[(w + i) & mask_] = src[i];
        write_.store(w + n, std::memory_order_release);
        return n;
    }

    // Consumer: copies up to `n` samples; returns how many there were.
    size_t Read(float* dst, size_t n) {
        const size_t r = read_.load(std::memory_order_relaxed);
        const size_t w = write_.load(std::memory_order_acquire);
        n = std::min(n, w - r);
        for (size_t i = 0; i < n; ++i) dst[i] = data_[(r + i) & mask_];
        read_.store(r + n, std::memory_order_release);
        return n;
    }

    // Only while neither side is running.
    void Clear() { read_.store(write_.load()); }

private:
    std::vector<float> data_;
    size_t mask_ = 0;
    std::atomic<size_t> write_{0};
    std::atomic<size_t> read_{0};
};

}  // namespace engine
