// Small containers used across the system: fixed-length arrays (plain or 64-byte
// aligned), a growing ring-buffer queue with a running-sum variant, and a value
// guarded by its own lock. Only sync_val/sync_num are thread-safe; the others
// belong to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "utils/locks.h"

// Owning array of `count` elements; no bounds checks.
//   A = 1:  plain storage (new[]): class elements constructed, scalars left
//           uninitialised.
//   A = 32: one raw block, data on a 64-byte boundary (serves SSE and AVX loads);
//           elements never constructed, so only trivially copyable types.
template <class T, int A = 1>
class fast_array {
    static_assert(A == 1 || A == 32, "storage kind is 1 (plain) or 32 (aligned)");
    static_assert(A == 1 || std::is_trivially_copyable_v<T>,
                  "aligned storage holds trivially copyable types only");

public:
    T* data = nullptr;
    size_t count = 0;

    fast_array() = default;
    // Empty when n is 0 or the storage cannot be had.
    explicit fast_array(size_t n) { Allocate(n); }
    fast_array(const fast_array&) = delete;
    fast_array& operator=(const fast_array&) = delete;
    fast_array(fast_array&& other) noexcept
        : data(std::exchange(other.data, nullptr)), count(std::exchange(other.count, 0)) {}
    fast_array& operator=(fast_array&& other) noexcept {
        if (this != &other) {
            Free();
            data = std::exchange(other.data, nullptr);
            count = std::exchange(other.count, 0);
        }
        return *this;
    }
    virtual ~fast_array() { Free(); }

    // Same count: true, contents kept. Otherwise the old storage is dropped
    // (contents are never carried over, nor cleared) and n elements allocated;
    // false and empty when that fails. n = 0 empties and returns true.
    bool Resize(size_t n) {
        if (n == count) return true;
        Free();
        if (n == 0) return true;
        return Allocate(n);
    }

    T& operator[](size_t i) { return data[i]; }
    const T& operator[](size_t i) const { return data[i]; }

private:
    // Beyond this the byte size (with block or array overhead) cannot be expressed.
    static constexpr size_t kMaxCount = (PTRDIFF_MAX - 128) / sizeof(T);

    bool Allocate(size_t n) {
        if (n == 0) return true;
        if (n > kMaxCount) return false;
        if constexpr (A == 1) {
            data = new (std::nothrow) T[n];
        } else {
            data = AllocateAligned(n);
        }
        if (!data) return false;
        count = n;
        return true;
    }

    void Free() {
        if (data) {
            if constexpr (A == 1) {
                delete[] data;
            } else {
                void* block;
                std::memcpy(&block, reinterpret_cast<unsigned char*>(data) - sizeof(void*),
                            sizeof(void*));
                std::free(block);
            }
        }
        data = nullptr;
        count = 0;
    }

    // The block holds the bytes rounded up to 64, plus 64: room to move the data
    // to a 64-byte boundary at least 8 bytes in, where the block address is kept.
    static T* AllocateAligned(size_t n) {
        const size_t bytes = n * sizeof(T);
        const size_t block_size = (bytes % 64 == 0) ? bytes + 64 : (bytes / 64) * 64 + 128;
        void* block = std::malloc(block_size);
        if (!block) return nullptr;
        uintptr_t p = reinterpret_cast<uintptr_t>(block) + sizeof(void*);
        p = (p + 63) & ~static_cast<uintptr_t>(63);
        unsigned char* at = reinterpret_cast<unsigned char*>(p);
        std::memcpy(at - sizeof(void*), &block, sizeof(void*));
        return reinterpret_cast<T*>(at);
    }
};

// The aligned array under its own name, for SIMD data.
template <class T>
class sse_array : public fast_array<T, 32> {
public:
    using fast_array<T, 32>::fast_array;
};

// FIFO queue in a circular buffer that doubles when full (at least to the initial
// capacity). Pop never moves elements. Growth failure throws the narrow text
// "not enough memory" and leaves the queue as it was.
template <class T>
class fast_queue {
public:
    T* items = nullptr;
    size_t capacity = 0;
    size_t initial_capacity;
    int64_t head = -1;  // oldest element, -1 when empty
    int64_t tail = -1;  // newest element, -1 when empty
    size_t count = 0;

    explicit fast_queue(size_t initial) : initial_capacity(initial ? initial : 1) { Grow(); }
    fast_queue(const fast_queue&) = delete;
    fast_queue& operator=(const fast_queue&) = delete;
    virtual ~fast_queue() {
        delete[] items;
        items = nullptr;
        capacity = 0;
        head = tail = -1;
        count = 0;
    }

    void Push(const T& value) {
        while (capacity == 0 || count >= capacity) Grow();
        if (count > 0) {
            ++tail;
            if (static_cast<size_t>(tail) == capacity) tail = 0;
        } else {
            head = tail = 0;
        }
        items[tail] = value;
        ++count;
    }

    // Drops the oldest element; an empty queue is left unchanged.
    void Pop() {
        if (count > 1) {
            ++head;
            if (static_cast<size_t>(head) == capacity) head = 0;
            --count;
        } else if (count == 1) {
            fast_queue::Clear();
        }
    }

    // Defined only when count > 0.
    T& Front() { return items[head]; }
    T& Back() { return items[tail]; }
    const T& Front() const { return items[head]; }
    const T& Back() const { return items[tail]; }

    // Empties the queue; the buffer is kept.
    void Clear() {
        head = tail = -1;
        count = 0;
    }

private:
    void Grow() {
        const size_t new_capacity = capacity * 2 > initial_capacity ? capacity * 2 : initial_capacity;
        T* grown = new (std::nothrow) T[new_capacity];
        if (!grown) throw "not enough memory";
        if (count > 0) {
            size_t from = static_cast<size_t>(head);
            for (size_t i = 0; i < count; ++i) {
                grown[i] = items[from];
                if (++from == capacity) from = 0;
            }
            head = 0;
            tail = static_cast<int64_t>(count) - 1;
        }
        delete[] items;
        items = grown;
        capacity = new_capacity;
    }
};

// fast_queue keeping the sum (in S) of the elements it holds, for sliding sums and
// means. Users take the mean as Sum() / count, and 0 for an empty queue.
template <class T, class S>
class sumable_queue : public fast_queue<T> {
public:
    S sum = S();

    explicit sumable_queue(size_t initial) : fast_queue<T>(initial) {}

    void Push(const T& value) {
        fast_queue<T>::Push(value);
        sum += static_cast<S>(value);
    }
    void Pop() {
        if (this->count > 0) sum -= static_cast<S>(this->Front());
        fast_queue<T>::Pop();
    }
    void Clear() {
        fast_queue<T>::Clear();
        sum = S();
    }
    S Sum() const { return sum; }
};

// A value guarded by its own recursive lock. Get/Set lock for one access; for a
// read-modify-write the holder brackets direct access to `value` with Lock/Unlock.
template <class T>
class sync_val {
    win32_lock lock_;

public:
    T value;

    explicit sync_val(const T& initial = T()) : value() {
        life_lock hold(&lock_);
        value = initial;
    }
    sync_val(const sync_val&) = delete;
    sync_val& operator=(const sync_val&) = delete;
    virtual ~sync_val() = default;

    T Get() {
        life_lock hold(&lock_);
        return value;
    }
    void Set(const T& v) {
        life_lock hold(&lock_);
        value = v;
    }
    void Lock() { lock_.Lock(); }
    void Unlock() { lock_.Unlock(); }
};

// A numeric sync_val, marking values updated by read-modify-write.
template <class T>
class sync_num : public sync_val<T> {
public:
    using sync_val<T>::sync_val;
};
