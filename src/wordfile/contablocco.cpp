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

#include "wordfile.h"

#if (defined(__x86_64__) || defined(_M_X64)) && !defined(CONTA_PORTABILE)
#include <immintrin.h>
#define CONTA_AVX2 1
#if defined(_MSC_VER)
#include <intrin.h>
#endif
#endif

#if defined(CONTA_AVX2) && (defined(__GNUC__) || defined(__clang__))
#define AVX2 __attribute__((target("avx2,popcnt")))
#else
#define AVX2
#endif

namespace {

// The only bytes that end a word; tabs, carriage returns and every other byte
// belong to words.
inline unsigned char separa(unsigned char c) {
    return static_cast<unsigned char>((c == ' ') | (c == '\n'));
}

// Whether a word ends at `c`, after `p1` and, before that, `p2`.
inline unsigned char fine(unsigned char p2, unsigned char p1, unsigned char c) {
    unsigned char solo_a_capo = (c == '\n') & (p1 == '\r') & separa(p2);
    return separa(c) & (separa(p1) ^ 1) & (solo_a_capo ^ 1);
}

// At most 64 words end within 128 bytes, so a byte-wide sum cannot overflow,
// and a fixed trip count lets g++ vectorise the loop even at -O2.
constexpr std::size_t pezzo = 128;

// Counts the word ends at dati[2] to dati[n - 1]; dati[0] and dati[1] are
// only looked at.
std::int64_t conta_portabile(const unsigned char *dati, std::size_t n) {
    std::int64_t parole = 0;
    std::size_t i = 2;
    for (; i + pezzo <= n; i += pezzo) {
        unsigned char somma = 0;
        for (std::size_t k = 0; k < pezzo; ++k)
            somma += fine(dati[i + k - 2], dati[i + k - 1], dati[i + k]);
        parole += somma;
    }
    for (; i < n; ++i)
        parole += fine(dati[i - 2], dati[i - 1], dati[i]);
    return parole;
}

#ifdef CONTA_AVX2
// One bit for each of the 32 bytes at `p`, set where the byte is `c`.
AVX2 inline std::uint32_t bit(__m256i v, char c) {
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(c))));
}

// Three masks of the 64 bytes at `p`: spaces and newlines, newlines alone,
// carriage returns.
struct Maschere {
    std::uint64_t separatori, a_capo, ritorni;
};

AVX2 inline Maschere maschere(const unsigned char *p) {
    __m256i basso = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    __m256i alto = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
    std::uint64_t spazi = bit(basso, ' ') | std::uint64_t{bit(alto, ' ')} << 32;
    std::uint64_t a_capo = bit(basso, '\n') | std::uint64_t{bit(alto, '\n')} << 32;
    std::uint64_t ritorni = bit(basso, '\r') | std::uint64_t{bit(alto, '\r')} << 32;
    return {spazi | a_capo, a_capo, ritorni};
}

AVX2 inline int popcount(std::uint64_t x) {
#if defined(_MSC_VER) && !defined(__clang__)
    return static_cast<int>(__popcnt64(x));
#else
    return __builtin_popcountll(x);
#endif
}

// Counts the word ends at dati[2] to dati[n - 1], 64 bytes a step. A word
// ends where a separator bit is set, the bit before it is not, and it is not
// a newline after a carriage return after a separator. The last bits of each
// step carry over as the bits before the next.
AVX2 std::int64_t conta_avx2(const unsigned char *dati, std::size_t n) {
    std::int64_t parole = 0;
    std::uint64_t s1 = separa(dati[1]), s2 = separa(dati[0]), r1 = dati[1] == '\r';
    std::size_t i = 2;
    for (; i + 64 <= n; i += 64) {
        Maschere m = maschere(dati + i);
        std::uint64_t prima = m.separatori << 1 | s1;
        std::uint64_t due_prima = m.separatori << 2 | s1 << 1 | s2;
        std::uint64_t ritorno_prima = m.ritorni << 1 | r1;
        std::uint64_t solo_a_capo = m.a_capo & ritorno_prima & due_prima;
        parole += popcount(m.separatori & ~prima & ~solo_a_capo);
        s1 = m.separatori >> 63;
        s2 = m.separatori >> 62 & 1;
        r1 = m.ritorni >> 63;
    }
    // The rest, fewer than 64 bytes, from where the steps ended.
    return parole + conta_portabile(dati + i - 2, n - i + 2);
}

// Whether the processor and the system run AVX2 code.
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
    __cpuidex(registri, 7, 0);
    return registri[1] & (1 << 5);
#else
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#endif
}
#endif

} // namespace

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
#ifdef CONTA_AVX2
    static const bool avx2 = ha_avx2();
    if (avx2)
        return parole + conta_avx2(dati, n);
#endif
    return parole + conta_portabile(dati, n);
}
