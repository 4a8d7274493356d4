/*
 * Runs SHA-1 blocks through the x86 SHA instructions, four rounds at a time, and finds out through
 * CPUID whether the processor has them. In blocks, group 0 is written out, groups 1 to 3 alternate
 * with the loading of their words, and groupsOf unrolls the other 16. In other builds available
 * returns false and blocks leaves the state as it is, so a caller has to ask available first and
 * have rounds of its own.
 */
#include "inspect/sha1_x86.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <cpuid.h>
#include <immintrin.h>

// Lets the compiler emit these instructions in the marked functions alone, whatever processor the
// rest of the build is for.
#define SHA1_X86_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace {

// Four rounds, `group` 1 ... 19 of the 20, with the message schedule: the
// four words of msg[group % 4] are the current ones, and the others are
// made ready for the groups to come (as Intel's reference lays it out).
template <int group>
SHA1_X86_TARGET __attribute__((always_inline)) inline void
fourRounds(__m128i& abcd, __m128i& e0, __m128i& e1, __m128i (&msg)[4])
{
    constexpr int m = group % 4;
    // e0 and e1 swap roles from group to group: one supplies E now, the other keeps the present
    // abcd, from whose A the next group derives its E. It must be saved before the rounds change
    // abcd.
    __m128i& next = group % 2 == 0 ? e0 : e1;
    __m128i& other = group % 2 == 0 ? e1 : e0;
    next = _mm_sha1nexte_epu32(next, msg[m]);
    other = abcd;
    // The words of a group are made in three steps over the three groups before it. For words 16
    // to 19, in msg[0], group 1 does msg1, group 2 the xor and group 3 msg2. The bounds drop the
    // steps that would serve a group past 19.
    if constexpr (group >= 3 && group <= 18) {
        msg[(m + 1) % 4] = _mm_sha1msg2_epu32(msg[(m + 1) % 4], msg[m]);
    }
    // Five groups make 20 rounds, so group / 5 picks the round function and constant: 0 for groups
    // up to 4, 3 from 15 on.
    abcd = _mm_sha1rnds4_epu32(abcd, next, group / 5);
    if constexpr (group >= 1 && group <= 16) {
        msg[(m + 3) % 4] = _mm_sha1msg1_epu32(msg[(m + 3) % 4], msg[m]);
    }
    if constexpr (group >= 2 && group <= 17) {
        msg[(m + 2) % 4] = _mm_xor_si128(msg[(m + 2) % 4], msg[m]);
    }
}

// Words 4k ... 4k + 3 of a block.
SHA1_X86_TARGET __attribute__((always_inline)) inline __m128i loadWords(const std::uint8_t* block, std::size_t k,
                                                                        __m128i byteOrder)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k)), byteOrder);
}

template <int... groups>
SHA1_X86_TARGET __attribute__((always_inline)) inline void
groupsOf(__m128i& abcd, __m128i& e0, __m128i& e1, __m128i (&msg)[4])
{
    (fourRounds<groups>(abcd, e0, e1, msg), ...);
}

}  // namespace

namespace sha1x86 {

bool available()
{
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) {
        return false;
    }
    // Both bits come from leaf 1 and are taken before the leaf 7 call overwrites c.
    const bool ssse3 = (c & (1U << 9)) != 0;
    const bool sse41 = (c & (1U << 19)) != 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) {
        return false;
    }
    const bool sha = (b & (1U << 29)) != 0;
    return ssse3 && sse41 && sha;
}

SHA1_X86_TARGET void blocks(std::uint32_t* state, const std::uint8_t* bytes, std::size_t count)
{
    // The words of each block are big-endian.
    const __m128i byteOrder = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // 0x1B reverses the four words, since the instructions expect A in the highest lane; E goes in
    // the highest lane too.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; count > 0; --count, bytes += 64) {
        const __m128i abcdBefore = abcd;
        const __m128i eBefore = e0;
        __m128i msg[4];
        __m128i e1;
        msg[0] = loadWords(bytes, 0U, byteOrder);
        // Group 0 adds its words to E directly, because there is no earlier A to derive E from.
        e0 = _mm_add_epi32(e0, msg[0]);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        msg[1] = loadWords(bytes, 1U, byteOrder);
        fourRounds<1>(abcd, e0, e1, msg);
        msg[2] = loadWords(bytes, 2U, byteOrder);
        fourRounds<2>(abcd, e0, e1, msg);
        msg[3] = loadWords(bytes, 3U, byteOrder);
        fourRounds<3>(abcd, e0, e1, msg);
        groupsOf<4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19>(abcd, e0, e1, msg);
        // Group 19 left in e0 the abcd from before its rounds. Rotating that A gives the final E,
        // and the same instruction adds the E the block began with.
        e0 = _mm_sha1nexte_epu32(e0, eBefore);
        abcd = _mm_add_epi32(abcd, abcdBefore);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

}  // namespace sha1x86

#else

namespace sha1x86 {

bool available()
{
    return false;
}

void blocks(std::uint32_t* /*state*/, const std::uint8_t* /*bytes*/, std::size_t /*count*/) {}

}  // namespace sha1x86

#endif
