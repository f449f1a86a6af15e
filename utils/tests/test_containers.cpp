/*
 * Pins down the behaviour of the array, queue and locked-value containers, including their public
 * fields. The array tests cover allocation, failure, moving and alignment; the queue tests follow
 * head, tail and capacity through wrapping and growth, and compare long runs with a plain vector.
 * The last tests cover locking, from one thread and from several.
 */
#include "utils/containers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

// Empties the queue as it reads, so checks on head, tail or count must come before it.
template <class T>
std::vector<T> Drain(fast_queue<T>& q) {
    std::vector<T> out;
    while (q.count > 0) {
        out.push_back(q.Front());
        q.Pop();
    }
    return out;
}

// True for an empty array, so a test that relies on it has to check the count separately.
template <class T, int A>
bool AllEqual(const fast_array<T, A>& a, T value) {
    for (size_t i = 0; i < a.count; ++i) {
        if (a.data[i] != value) return false;
    }
    return true;
}

template <class T, int A>
void Fill(fast_array<T, A>& a, T value) {
    for (size_t i = 0; i < a.count; ++i) a.data[i] = value;
}

TEST(FastArray, EmptyStates) {
    fast_array<int> none;
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.count, 0u);
    fast_array<int> zero(0);
    EXPECT_EQ(zero.data, nullptr);
    EXPECT_EQ(zero.count, 0u);
    sse_array<float> aligned_zero(0);
    EXPECT_EQ(aligned_zero.data, nullptr);
}

TEST(FastArray, ResizeToSameCountKeepsContents) {
    fast_array<int> a(100);
    ASSERT_EQ(a.count, 100u);
    Fill(a, 7);
    int* before = a.data;
    EXPECT_TRUE(a.Resize(100));
    // The unchanged pointer shows that no new block was allocated, which equal contents alone
    // would not prove.
    EXPECT_EQ(a.data, before);
    EXPECT_TRUE(AllEqual(a, 7));

    sse_array<double> s(33);
    Fill(s, 2.5);
    EXPECT_TRUE(s.Resize(33));
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // argument.
    EXPECT_TRUE((AllEqual<double, 32>(s, 2.5)));
}

TEST(FastArray, ResizeToZeroFrees) {
    fast_array<int> a(10);
    EXPECT_TRUE(a.Resize(0));
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.count, 0u);
    sse_array<unsigned char> s(10);
    EXPECT_TRUE(s.Resize(0));
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.count, 0u);
}

TEST(FastArray, ResizeToNewCountReallocates) {
    fast_array<int> a(4);
    EXPECT_TRUE(a.Resize(1000));
    EXPECT_EQ(a.count, 1000u);
    ASSERT_NE(a.data, nullptr);
    a.data[999] = 1;  // the whole range is usable
    EXPECT_EQ(a[999], 1);
}

TEST(FastArray, PlainStorageConstructsAndDestroysClassElements) {
    fast_array<std::string> a(3);
    for (size_t i = 0; i < a.count; ++i) EXPECT_TRUE(a.data[i].empty());
    // A hundred characters do not fit a string's internal buffer, so the element owns heap memory
    // that only its destructor releases.
    a.data[1] = std::string(100, 'x');  // freed by the array (checked under ASan)
    EXPECT_TRUE(a.Resize(2));
    // A resize to a different count starts with fresh elements: the long string from slot 1 is not
    // carried over.
    EXPECT_TRUE(a.data[1].empty());
}

TEST(FastArray, ImpossibleSizeLeavesArrayEmpty) {
    sse_array<double> s(8);
    // With a 64-bit size_t this asks for 2^62 - 1 doubles, or 2^65 - 8 bytes, which an unchecked
    // multiplication would wrap. The old block is given up as well, so data and count still agree.
    EXPECT_FALSE(s.Resize(SIZE_MAX / 4));
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.count, 0u);
    // A constructor returns no result, so null data with a zero count is how a caller sees the
    // failure.
    sse_array<double> huge(SIZE_MAX / 4);
    EXPECT_EQ(huge.data, nullptr);
    EXPECT_EQ(huge.count, 0u);
    fast_array<int> plain(SIZE_MAX / 2);  // no exception from the array itself
    EXPECT_EQ(plain.data, nullptr);
    EXPECT_EQ(plain.count, 0u);
    // Here the byte count, 2^63 - 4, does fit in size_t, so it is the allocation itself that has
    // to fail cleanly.
    EXPECT_FALSE(plain.Resize(SIZE_MAX / 8));
    EXPECT_EQ(plain.count, 0u);
}

TEST(FastArray, MoveTakesStorage) {
    fast_array<int> a(5);
    int* p = a.data;
    fast_array<int> b(std::move(a));
    EXPECT_EQ(b.data, p);
    EXPECT_EQ(b.count, 5u);
    // The source must let go of the block, or both destructors would free it.
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.count, 0u);
    static_assert(!std::is_copy_constructible_v<fast_array<int>>);
}

TEST(AlignedArray, DataOn64ByteBoundaryForEverySize) {
    struct Case {
        size_t bytes;
    };
    const Case cases[] = {{1}, {7}, {8}, {56}, {63}, {64}, {65}, {127}, {128}, {129}, {4096}, {100001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Several allocations, so that blocks at different offsets are met.
        std::vector<sse_array<unsigned char>> arrays;
        // All sixteen arrays stay alive together, so the allocator cannot hand out the same block
        // each time. The reference is used only until the next emplace_back, which may move the
        // elements.
        for (int i = 0; i < 16; ++i) {
            arrays.emplace_back(c.bytes);
            const sse_array<unsigned char>& a = arrays.back();
            ASSERT_NE(a.data, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(a.data) % 64, 0u);
            EXPECT_EQ(a.count, c.bytes);
            std::memset(a.data, 0xAB, c.bytes);  // every byte writable
        }
    }
    // The template argument 32 selects the aligned kind; the boundary checked is still 64 bytes.
    fast_array<unsigned char, 32> explicit_kind(1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(explicit_kind.data) % 64, 0u);
    struct Pack {
        float v[12];
    };
    // A Pack is 48 bytes, so only the start of the block is on the boundary: the next elements
    // begin at offsets 48 and 96.
    sse_array<Pack> packs(3);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(packs.data) % 64, 0u);
}

TEST(FastQueue, HoldsInitialCapacityThenDoubles) {
    fast_queue<int> q(64);
    EXPECT_EQ(q.capacity, 64u);
    // An empty queue is marked by -1 in both indexes, as slot 0 is a valid position.
    EXPECT_EQ(q.head, -1);
    EXPECT_EQ(q.tail, -1);
    for (int i = 0; i < 64; ++i) q.Push(i);
    EXPECT_EQ(q.capacity, 64u);
    // The 65th element finds all 64 slots taken and doubles the buffer.
    q.Push(64);
    EXPECT_EQ(q.capacity, 128u);
    EXPECT_EQ(q.count, 65u);
    std::vector<int> expected;
    for (int i = 0; i <= 64; ++i) expected.push_back(i);
    EXPECT_EQ(Drain(q), expected);
}

TEST(FastQueue, WrapAroundThenGrowthKeepsOrder) {
    fast_queue<int> q(4);
    q.Push(1);
    q.Push(2);
    q.Push(3);
    q.Pop();
    q.Pop();
    // Two pops left head at slot 2, so 4 goes to slot 3, 5 to slot 0 and 6 to slot 1. The buffer
    // is then exactly full.
    q.Push(4);
    q.Push(5);
    q.Push(6);
    EXPECT_EQ(q.Front(), 3);
    EXPECT_EQ(q.Back(), 6);
    EXPECT_EQ(q.capacity, 4u);
    EXPECT_EQ(q.tail, 1);  // wrapped past the end
    // Growth has to unroll the ring: 3, 4, 5, 6 move to slots 0 to 3 and 7 lands in slot 4.
    // Copying the slots as they stood would put 5 and 6 first.
    q.Push(7);
    EXPECT_EQ(q.capacity, 8u);
    EXPECT_EQ(q.head, 0);
    EXPECT_EQ(q.tail, 4);
    EXPECT_EQ(Drain(q), (std::vector<int>{3, 4, 5, 6, 7}));
}

TEST(FastQueue, LastPopResetsAndNextPushStartsAtSlotZero) {
    fast_queue<int> q(4);
    q.Push(1);
    q.Push(2);
    q.Pop();
    EXPECT_EQ(q.head, 1);
    // Taking the last element resets both indexes instead of moving head on to slot 2.
    q.Pop();
    EXPECT_EQ(q.head, -1);
    EXPECT_EQ(q.tail, -1);
    EXPECT_EQ(q.count, 0u);
    q.Push(9);
    EXPECT_EQ(q.head, 0);
    EXPECT_EQ(q.tail, 0);
    EXPECT_EQ(q.Front(), 9);
}

TEST(FastQueue, PopOnEmptyAndClearKeepBuffer) {
    fast_queue<float> q(8);
    q.Pop();
    EXPECT_EQ(q.count, 0u);
    EXPECT_EQ(q.head, -1);
    // Twenty pushes outgrow the eight slots, so the capacity compared below is the grown one.
    for (int i = 0; i < 20; ++i) q.Push(static_cast<float>(i));
    const size_t capacity = q.capacity;
    q.Clear();
    EXPECT_EQ(q.count, 0u);
    EXPECT_EQ(q.head, -1);
    EXPECT_EQ(q.tail, -1);
    EXPECT_EQ(q.capacity, capacity);
}

TEST(FastQueue, ZeroInitialCapacityStillWorks) {
    fast_queue<int> q(0);
    // Doubling a capacity of zero would stay at zero, so the queue needs at least one slot from
    // the start.
    EXPECT_GE(q.capacity, 1u);
    for (int i = 0; i < 5; ++i) q.Push(i);
    EXPECT_EQ(Drain(q), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(FastQueue, SlidingWindowMatchesReference) {
    // Many wraps and growths against a plain vector.
    fast_queue<unsigned> q(3);
    std::vector<unsigned> ref;
    size_t ref_head = 0;
    for (unsigned i = 0; i < 5000; ++i) {
        q.Push(i);
        ref.push_back(i);
        // One pop for every three pushes lets the queue grow while its head keeps moving; it ends
        // with 5000 - 1666 = 3334 elements. It is never empty at the checks, so Front and Back are
        // valid.
        if (i % 3 == 2) {
            q.Pop();
            ++ref_head;
        }
        ASSERT_EQ(q.count, ref.size() - ref_head);
        ASSERT_EQ(q.Front(), ref[ref_head]);
        ASSERT_EQ(q.Back(), ref.back());
    }
}

TEST(SumableQueue, RunningSumOfUnsignedChar) {
    sumable_queue<unsigned char, unsigned long long> q(64);
    // The total, 1000 * 255 = 255000, is far beyond an unsigned char, so the sum has to be kept in
    // the second, wider type.
    for (int i = 0; i < 1000; ++i) q.Push(255);
    EXPECT_EQ(q.Sum(), 255000ull);
    for (int i = 0; i < 500; ++i) q.Pop();
    EXPECT_EQ(q.Sum(), 127500ull);
    EXPECT_EQ(q.count, 500u);
    EXPECT_EQ(q.Sum() / q.count, 255ull);
}

TEST(SumableQueue, PopEmptyAndClearKeepSumConsistent) {
    sumable_queue<float, float> q(4);
    q.Pop();
    EXPECT_EQ(q.Sum(), 0.0f);
    // 1.5 and 2.0 are exact in binary, so 3.5 - 1.5 gives exactly 2.0 and the plain equality
    // checks hold.
    q.Push(1.5f);
    q.Push(2.0f);
    q.Pop();
    EXPECT_EQ(q.Sum(), 2.0f);
    q.Pop();
    // This pop meets an empty queue and must not subtract anything from the sum.
    q.Pop();
    EXPECT_EQ(q.Sum(), 0.0f);
    q.Push(3.0f);
    q.Clear();
    EXPECT_EQ(q.Sum(), 0.0f);
    EXPECT_EQ(q.count, 0u);
}

TEST(SumableQueue, SlidingSumAcrossWrapAndGrowth) {
    sumable_queue<unsigned short, uint64_t> q(64);
    uint64_t expected = 0;
    std::vector<unsigned short> ref;
    size_t ref_head = 0;
    for (unsigned i = 0; i < 3000; ++i) {
        // The mask keeps the low 16 bits: i = 9 gives 71271, stored as 5735. The varied values
        // would expose a pop that subtracts the wrong element.
        const unsigned short v = static_cast<unsigned short>((i * 7919u) & 0xFFFF);
        q.Push(v);
        ref.push_back(v);
        expected += v;
        // The push comes first, so the queue briefly holds 101 elements; that forces it past its
        // 64 slots, and the moving window then wraps.
        if (ref.size() - ref_head > 100) {
            expected -= ref[ref_head++];
            q.Pop();
        }
        ASSERT_EQ(q.Sum(), expected);
    }
}

TEST(SyncVal, GetSetAndDefault) {
    sync_val<bool> flag;
    EXPECT_FALSE(flag.Get());
    flag.Set(true);
    EXPECT_TRUE(flag.Get());
    sync_val<int> v(42);
    EXPECT_EQ(v.Get(), 42);
}

TEST(SyncVal, LockIsRecursiveForHolder) {
    sync_num<int> n(1);
    n.Lock();
    // A lock that is not recursive would deadlock here. Holding it over both calls also makes the
    // read and the write one step for other threads.
    n.Set(n.Get() + 1);  // Get/Set lock again inside the holder's lock
    n.Unlock();
    EXPECT_EQ(n.Get(), 2);
}

TEST(SyncNum, RunningMaximumAndCountAcrossThreads) {
    sync_num<int> maximum(0);
    sync_num<int> total(0);
    std::vector<std::thread> bands;
    for (int b = 0; b < 8; ++b) {
        // b is captured by value because the loop goes on changing it while the threads run.
        bands.emplace_back([&, b] {
            for (int i = 0; i < 2000; ++i) {
                const int candidate = b * 10000 + i;
                // The comparison and the store share one lock. With separate Get and Set calls,
                // another thread could store a larger value in between and have it overwritten.
                maximum.Lock();
                if (candidate > maximum.value) maximum.value = candidate;
                maximum.Unlock();
                total.Lock();
                ++total.value;
                total.Unlock();
            }
        });
    }
    // Joining comes before the final reads, and before the locals the threads refer to go away.
    for (auto& t : bands) t.join();
    // The largest candidate comes from the last band's last step, 71999; a lost increment would
    // leave the total below 16000.
    EXPECT_EQ(maximum.Get(), 7 * 10000 + 1999);
    EXPECT_EQ(total.Get(), 8 * 2000);
}

}  // namespace
