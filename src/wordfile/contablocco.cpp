// The word-counting loop: the one place where this program does real work.
//
// It runs over whole blocks with no branch on the data. The portable loop is
// shaped so that the compiler vectorises it; on x86-64 processors with AVX2
// a loop of our own, chosen once at start-up, turns each 64 bytes into bit
// masks and counts the word ends in them with one popcount.
//
// A word ends at a space or newline after a byte that is neither, except at a
// newline that follows a carriage return that follows a space or newline:
// there the CR LF is a line end on its own, and the word (if any) ended
// before it. So "x\r\n" ends one word, at its newline, and " \r\n" none, as
// their twins "x\n" and " \n" do. Each byte is decided by the two before it,
// never by one after it, so a block edge needs only two bits carried over.
// That rule costs the AVX2 loop half its speed, so until a file shows a
// carriage return its blocks are counted by spaces and newlines alone, while
// the same loop looks out for one; a block that has one is counted again
// with the rule, and so is every block after it. The choice is made once a
// block, never within the loops.

#include "wordfile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if (defined(__x86_64__) || defined(_M_X64)) && !defined(CONTA_PORTABILE)
#include <immintrin.h>
#define CONTA_AVX2 1
#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

#if defined(CONTA_AVX2) && (defined(__GNUC__) || defined(__clang__))
#define AVX2 __attribute__((target("avx2,bmi,popcnt")))
#else
#define AVX2
#endif

namespace {

// The only bytes that end a word; tabs, carriage returns and every other byte
// belong to words.
inline unsigned char separa(unsigned char c) {
    return static_cast<unsigned char>((c == ' ') | (c == '\n'));
}

// Whether a word ends at `c`, after `p1` and, before that, `p2`; without
// `ritorni`, for a block with no carriage return.
template <bool ritorni>
inline unsigned char fine(unsigned char p2, unsigned char p1, unsigned char c) {
    unsigned char parola = separa(c) & (separa(p1) ^ 1);
    if constexpr (ritorni)
        parola &= ((c == '\n') & (p1 == '\r') & separa(p2)) ^ 1;
    return parola;
}

// At most 64 words end within 128 bytes, so a byte-wide sum cannot overflow,
// and a fixed trip count lets g++ vectorise the loop even at -O2.
constexpr std::size_t pezzo = 128;

// Counts the word ends at dati[2] to dati[n - 1]; dati[0] and dati[1] are
// only looked at.
template <bool ritorni> std::int64_t conta_portabile(const unsigned char *dati, std::size_t n) {
    std::int64_t parole = 0;
    std::size_t i = 2;
    for (; i + pezzo <= n; i += pezzo) {
        unsigned char somma = 0;
        for (std::size_t k = 0; k < pezzo; ++k)
            somma += fine<ritorni>(dati[i + k - 2], dati[i + k - 1], dati[i + k]);
        parole += somma;
    }
    for (; i < n; ++i)
        parole += fine<ritorni>(dati[i - 2], dati[i - 1], dati[i]);
    return parole;
}

#ifdef CONTA_AVX2
// One bit for each of the 32 bytes of `v`.
AVX2 inline std::uint64_t bit(__m256i v) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}

// The separators among the 32 bytes of `v`, in two instructions instead of
// three: each byte looks up an entry of `tavola` by its low four bits, and is
// a separator where it equals what it looked up. The entries at 0 and 10
// hold the two separators, ' ' (0x20) and '\n' (0x0A); the others 0xFF,
// which no byte can equal, since a byte with its top bit set looks up 0
// instead. A quarter faster than two compares and an or.
AVX2 inline __m256i separatori(__m256i v) {
    static constexpr char tavola[] = " \xff\xff\xff\xff\xff\xff\xff\xff\xff\n\xff\xff\xff\xff\xff";
    static_assert(sizeof tavola == 16 + 1);
    const __m256i t =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(tavola)));
    return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(t, v), v);
}

// Two masks of the 64 bytes at `p`: the separators, and the newlines that
// follow a carriage return (found by comparing the bytes one place back, so
// the CR may stand before `p`).
struct Maschere {
    std::uint64_t separatori, a_capo_dopo_cr;
};

AVX2 inline Maschere maschere(const unsigned char *p) {
    const __m256i a_capo = _mm256_set1_epi8('\n'), ritorno = _mm256_set1_epi8('\r');
    Maschere m{0, 0};
    for (int meta = 0; meta < 2; ++meta) {
        const unsigned char *q = p + 32 * meta;
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q));
        __m256i prima = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q - 1));
        __m256i lf_dopo_cr =
            _mm256_and_si256(_mm256_cmpeq_epi8(v, a_capo), _mm256_cmpeq_epi8(prima, ritorno));
        m.separatori |= bit(separatori(v)) << (32 * meta);
        m.a_capo_dopo_cr |= bit(lf_dopo_cr) << (32 * meta);
    }
    return m;
}

AVX2 inline int popcount(std::uint64_t x) {
#if defined(_MSC_VER) && !defined(__clang__)
    return static_cast<int>(__popcnt64(x));
#else
    return __builtin_popcountll(x);
#endif
}

// Where the 64-byte steps over dati[2] to dati[n - 1] start: on the first
// 32-byte boundary from dati[2] on, so that no 32-byte load straddles two
// cache lines (on a page-aligned block, at dati[32]). Loads that straddled
// lines cost the loop a fifth of its speed. The bytes before are counted one
// by one.
inline std::size_t primo_passo(const unsigned char *dati, std::size_t n) {
    auto fuori = static_cast<std::size_t>(-(reinterpret_cast<std::uintptr_t>(dati) + 2) & 31);
    return std::min(n, 2 + fuori);
}

// Counts the word ends at dati[2] to dati[n - 1], 64 bytes a step. A word
// ends where a separator bit is set, the bit before it is not, and it is not
// a newline after a carriage return after a separator. The last two
// separator bits of each step carry over as the bits before the next.
AVX2 std::int64_t conta_avx2(const unsigned char *dati, std::size_t n) {
    std::size_t i = primo_passo(dati, n);
    std::int64_t parole = conta_portabile<true>(dati, i);
    std::uint64_t s1 = separa(dati[i - 1]), s2 = separa(dati[i - 2]);
    for (; i + 64 <= n; i += 64) {
        Maschere m = maschere(dati + i);
        std::uint64_t prima = m.separatori << 1 | s1;
        std::uint64_t due_prima = m.separatori << 2 | s1 << 1 | s2;
        std::uint64_t solo_a_capo = m.a_capo_dopo_cr & due_prima;
        parole += popcount(m.separatori & ~prima & ~solo_a_capo);
        s1 = m.separatori >> 63;
        s2 = m.separatori >> 62 & 1;
    }
    // The rest, fewer than 64 bytes, from where the steps ended.
    return parole + conta_portabile<true>(dati + i - 2, n - i + 2);
}

// Counts the word ends at dati[2] to dati[n - 1] by spaces and newlines
// alone, 64 bytes a step, and tells whether a carriage return stands at
// dati[1] to dati[n - 2], where the count may not hold.
AVX2 std::int64_t conta_avx2_lf(const unsigned char *dati, std::size_t n, bool &ritorni) {
    const __m256i ritorno = _mm256_set1_epi8('\r');
    __m256i visti = _mm256_setzero_si256();
    std::size_t i = primo_passo(dati, n);
    std::int64_t parole = conta_portabile<false>(dati, i);
    bool ritorno_prima = std::memchr(dati + 1, '\r', std::min(i, n - 1) - 1) != nullptr;
    std::uint64_t prima = separa(dati[i - 1]);
    for (; i + 64 <= n; i += 64) {
        // Aligned loads: a step off its boundary would fault, not just slow.
        __m256i basso = _mm256_load_si256(reinterpret_cast<const __m256i *>(dati + i));
        __m256i alto = _mm256_load_si256(reinterpret_cast<const __m256i *>(dati + i + 32));
        std::uint64_t s = bit(separatori(basso)) | bit(separatori(alto)) << 32;
        visti = _mm256_or_si256(visti, _mm256_or_si256(_mm256_cmpeq_epi8(basso, ritorno),
                                                       _mm256_cmpeq_epi8(alto, ritorno)));
        parole += popcount(s & ~(s << 1 | prima));
        prima = s >> 63;
    }
    ritorni = ritorno_prima || !_mm256_testz_si256(visti, visti) ||
              (i + 1 < n && std::memchr(dati + i, '\r', n - 1 - i) != nullptr);
    return parole + conta_portabile<false>(dati + i - 2, n - i + 2);
}

// Whether the processor and the system run AVX2 code, and the processor
// has BMI1's andn, which the loops use for a & ~b.
bool ha_avx2() {
#if defined(_MSC_VER)
    int registri[4];
    __cpuid(registri, 0);
    if (registri[0] < 7)
        return false;
    __cpuid(registri, 1);
    bool osxsave = registri[2] & (1 << 27), popcnt = registri[2] & (1 << 23);
    // The system saves the AVX registers on a task switch.
    if (!osxsave || !popcnt || (_xgetbv(0) & 6) != 6)
        return false;
    // AVX2 in bit 5, BMI1 (andn) in bit 3.
    __cpuidex(registri, 7, 0);
    return (registri[1] & 0x28) == 0x28;
#else
    // Asked of the processor itself, as above: __builtin_cpu_supports would
    // need a helper from the compiler's runtime that not every x86 compiler
    // links (clang for macOS).
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0, nullptr) < 7 || !__get_cpuid(1, &a, &b, &c, &d))
        return false;
    bool osxsave = c & (1u << 27), popcnt = c & (1u << 23);
    if (!osxsave || !popcnt)
        return false;
    unsigned basso = 0, alto = 0;
    __asm__ volatile("xgetbv" : "=a"(basso), "=d"(alto) : "c"(0));
    if ((basso & 6) != 6)
        return false;
    // AVX2 in bit 5, BMI1 (andn) in bit 3.
    __cpuid_count(7, 0, a, b, c, d);
    return (b & 0x28u) == 0x28u;
#endif
}
#endif

} // namespace

bool conta_con_avx2() {
#ifdef CONTA_AVX2
    static const bool avx2 = ha_avx2();
    return avx2;
#else
    return false;
#endif
}

std::int64_t contablocco(const unsigned char *dati, std::size_t n, Confine &confine) {
    if (n == 0)
        return 0;
    // The first two bytes, with what the previous block left.
    unsigned char s0 = confine.separatore, r0 = confine.ritorno;
    std::int64_t parole = separa(dati[0]) & (s0 ^ 1) & (((dati[0] == '\n') & r0) ^ 1);
    if (n >= 2)
        parole += separa(dati[1]) & (separa(dati[0]) ^ 1) &
                  (((dati[1] == '\n') & (dati[0] == '\r') & s0) ^ 1);
    unsigned char penultimo = n >= 2 ? separa(dati[n - 2]) : s0;
    confine.separatore = separa(dati[n - 1]) != 0;
    confine.ritorno = dati[n - 1] == '\r' && penultimo;
    if (n <= 2)
        return parole;
    // From the third byte on, only a CR at dati[1] to dati[n - 2] matters.
    bool ritorni = confine.ritorni_visti;
#ifdef CONTA_AVX2
    if (conta_con_avx2()) {
        if (!ritorni) {
            std::int64_t senza = conta_avx2_lf(dati, n, ritorni);
            if (!ritorni)
                return parole + senza;
            confine.ritorni_visti = true;
        }
        return parole + conta_avx2(dati, n);
    }
#endif
    if (!ritorni)
        confine.ritorni_visti = ritorni = std::memchr(dati + 1, '\r', n - 2) != nullptr;
    return parole + (ritorni ? conta_portabile<true>(dati, n) : conta_portabile<false>(dati, n));
}
