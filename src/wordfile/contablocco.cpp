// The word-counting loop: the one place where this program does real work.
//
// It runs over whole blocks with no branch on the data. The portable loop is
// shaped so that the compiler vectorises it; on x86-64 processors with AVX2
// a loop of our own, chosen once at start-up, turns each 64 bytes into a bit
// mask of separators and counts the word ends in it with one popcount.

#include "wordfile.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(CONTA_PORTABILE)
#include <immintrin.h>
#define CONTA_AVX2 1
#endif

namespace {

// The only bytes that end a word; tabs, carriage returns and every other byte
// belong to words.
inline unsigned char separa(unsigned char c) {
    return static_cast<unsigned char>((c == ' ') | (c == '\n'));
}

// At most 64 words end within 128 bytes, so a byte-wide sum cannot overflow,
// and a fixed trip count lets g++ vectorise the loop even at -O2.
constexpr std::size_t pezzo = 128;

// Counts the word ends at dati[1] to dati[n - 1]; dati[0] is only looked at.
std::int64_t conta_portabile(const unsigned char *dati, std::size_t n) {
    std::int64_t parole = 0;
    std::size_t i = 1;
    for (; i + pezzo <= n; i += pezzo) {
        unsigned char somma = 0;
        for (std::size_t k = 0; k < pezzo; ++k)
            somma += separa(dati[i + k]) & (separa(dati[i + k - 1]) ^ 1);
        parole += somma;
    }
    for (; i < n; ++i)
        parole += separa(dati[i]) & (separa(dati[i - 1]) ^ 1);
    return parole;
}

#ifdef CONTA_AVX2
// One bit for each of the 32 bytes at `p`, set for a separator.
__attribute__((target("avx2"))) inline std::uint64_t separatori(const unsigned char *p) {
    const __m256i spazio = _mm256_set1_epi8(' ');
    const __m256i a_capo = _mm256_set1_epi8('\n');
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    __m256i s = _mm256_or_si256(_mm256_cmpeq_epi8(v, spazio), _mm256_cmpeq_epi8(v, a_capo));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(s));
}

// Counts the word ends at dati[1] to dati[n - 1], 64 bytes a step. A word
// ends where a separator bit is set and the bit before it is not; the last
// bit of each step carries over as the bit before the next.
__attribute__((target("avx2,popcnt"))) std::int64_t conta_avx2(const unsigned char *dati,
                                                               std::size_t n) {
    std::int64_t parole = 0;
    std::uint64_t prima = separa(dati[0]);
    std::size_t i = 1;
    for (; i + 64 <= n; i += 64) {
        std::uint64_t s = separatori(dati + i) | separatori(dati + i + 32) << 32;
        parole += __builtin_popcountll(s & ~(s << 1 | prima));
        prima = s >> 63;
    }
    // The rest, fewer than 64 bytes, from where the steps ended.
    return parole + conta_portabile(dati + i - 1, n - i + 1);
}
#endif

} // namespace

std::int64_t contablocco(const unsigned char *dati, std::size_t n, bool &separatore) {
    if (n == 0)
        return 0;
    std::int64_t parole = separa(dati[0]) & !separatore;
    separatore = separa(dati[n - 1]) != 0;
#ifdef CONTA_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    if (avx2)
        return parole + conta_avx2(dati, n);
#endif
    return parole + conta_portabile(dati, n);
}
