// A batch of N lane values taken as one wider lane value: every operation runs
// over the N groups in turn, so the kernels' long chains of dependent steps
// for groups side by side keep the processor busy. Each group does the same
// IEEE operations as alone, so the bits do not change. Included after
// develop/vector_math.inl; a file declares the batches it uses with
// LUMIVUE_LANE_BATCH(V, N) before it includes its kernel.

#include <type_traits>

namespace ImageProcess {
namespace {

template <class T, int N>
struct LaneBatch {
    T part[N];
    template <class F, size_t... J>
    [[gnu::always_inline]] static LaneBatch Each(F&& f, std::index_sequence<J...>) {
        return LaneBatch{{f(int(J))...}};
    }
    template <class F>
    [[gnu::always_inline]] static LaneBatch Each(F&& f) {
        return Each(f, std::make_index_sequence<N>());
    }
    // Broadcast, as Set and SetInt build their values from an empty one.
    template <class S>
    [[gnu::always_inline]] friend LaneBatch operator+(LaneBatch a, S s) requires(std::is_arithmetic_v<S>) {
        return Each([&](int j) __attribute__((always_inline)) { return a.part[j] + s; });
    }
    // Same-width reinterpretation (BitsOf, FromBits).
    template <class U>
    [[gnu::always_inline]] explicit operator LaneBatch<U, N>() const {
        return LaneBatch<U, N>::Each([&](int j) __attribute__((always_inline)) { return (U)part[j]; });
    }
};

#define LUMIVUE_BATCH_BINARY(op)                                                         \
    template <class T, int N>                                                            \
    [[gnu::always_inline]] inline auto operator op(LaneBatch<T, N> a, LaneBatch<T, N> b) { \
        using R = decltype(a.part[0] op b.part[0]);                                      \
        return LaneBatch<R, N>::Each([&](int j) __attribute__((always_inline)) { return a.part[j] op b.part[j]; });     \
    }
LUMIVUE_BATCH_BINARY(+)
LUMIVUE_BATCH_BINARY(-)
LUMIVUE_BATCH_BINARY(*)
LUMIVUE_BATCH_BINARY(/)
LUMIVUE_BATCH_BINARY(&)
LUMIVUE_BATCH_BINARY(|)
LUMIVUE_BATCH_BINARY(<)
LUMIVUE_BATCH_BINARY(<=)
LUMIVUE_BATCH_BINARY(>)
LUMIVUE_BATCH_BINARY(>=)
LUMIVUE_BATCH_BINARY(==)
LUMIVUE_BATCH_BINARY(!=)
#undef LUMIVUE_BATCH_BINARY

template <class T, int N>
[[gnu::always_inline]] inline LaneBatch<T, N> operator-(LaneBatch<T, N> a) {
    return LaneBatch<T, N>::Each([&](int j) __attribute__((always_inline)) { return -a.part[j]; });
}
template <class T, int N>
[[gnu::always_inline]] inline LaneBatch<T, N> operator~(LaneBatch<T, N> a) {
    return LaneBatch<T, N>::Each([&](int j) __attribute__((always_inline)) { return ~a.part[j]; });
}
template <class T, int N>
[[gnu::always_inline]] inline LaneBatch<T, N> operator>>(LaneBatch<T, N> a, int s) {
    return LaneBatch<T, N>::Each([&](int j) __attribute__((always_inline)) { return a.part[j] >> s; });
}
template <class T, int N>
[[gnu::always_inline]] inline LaneBatch<T, N> operator<<(LaneBatch<T, N> a, int s) {
    return LaneBatch<T, N>::Each([&](int j) __attribute__((always_inline)) { return a.part[j] << s; });
}

template <class M, class T, int N>
[[gnu::always_inline]] inline LaneBatch<T, N> Select(LaneBatch<M, N> mask, LaneBatch<T, N> a, LaneBatch<T, N> b) {
    return LaneBatch<T, N>::Each([&](int j) __attribute__((always_inline)) { return Select(mask.part[j], a.part[j], b.part[j]); });
}
template <class M, int N>
[[gnu::always_inline]] inline bool Any(LaneBatch<M, N> mask) {
    M any = mask.part[0];
    for (int j = 1; j < N; ++j) any = any | mask.part[j];
    return Any(any);
}
template <class M, int N>
[[gnu::always_inline]] inline LaneBatch<M, N> Not(LaneBatch<M, N> mask) {
    return ~mask;
}
template <class M, int N>
[[gnu::always_inline]] inline LaneBatch<M, N> And(LaneBatch<M, N> a, LaneBatch<M, N> b) {
    return a & b;
}
template <class M, int N>
[[gnu::always_inline]] inline LaneBatch<M, N> Or(LaneBatch<M, N> a, LaneBatch<M, N> b) {
    return a | b;
}
template <class T, int N>
[[gnu::always_inline]] inline LaneBatch<IntOf<T>, N> ToInt(LaneBatch<T, N> v) {
    return LaneBatch<IntOf<T>, N>::Each([&](int j) __attribute__((always_inline)) { return ToInt(v.part[j]); });
}

// What a kernel runs on: the batch, or under AddressSanitizer the lone lane
// value, since the sanitizer checks the stack copies of every step of a batch
// and made it five times slower than one group at a time.
#if defined(__SANITIZE_ADDRESS__)
#define LUMIVUE_LANE_BATCH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIVUE_LANE_BATCH_SANITIZED 1
#endif
#endif
#ifdef LUMIVUE_LANE_BATCH_SANITIZED
template <class V, int N>
using LaneBatchUnlessSanitized = V;
#else
template <class V, int N>
using LaneBatchUnlessSanitized = LaneBatch<V, N>;
#endif

}  // namespace
}  // namespace ImageProcess

// The lane traits of a batch of N values of V, and its conversion to floats
// (called with the lane type named, so it is given for each batch in use).
#define LUMIVUE_LANE_BATCH(V, N)                                                                   \
    namespace ImageProcess {                                                                       \
    namespace {                                                                                    \
    template <>                                                                                    \
    struct LaneTraits<LaneBatch<V, N>> {                                                           \
        using I = LaneBatch<IntOf<V>, N>;                                                          \
        using M = LaneBatch<MaskOf<V>, N>;                                                         \
        static constexpr int kCount = N * kLanes<V>;                                               \
    };                                                                                             \
    template <>                                                                                    \
    [[gnu::always_inline]] inline LaneBatch<V, N> ToFloat<LaneBatch<V, N>>(LaneBatch<IntOf<V>, N> i) { \
        return LaneBatch<V, N>::Each([&](int j) __attribute__((always_inline)) { return ToFloat<V>(i.part[j]); });               \
    }                                                                                              \
    }                                                                                              \
    }
