// The word-counting loop: the one place where this program does real work.
//
// It runs over whole blocks with no branch on the data, so the compiler can
// vectorise it; on x86-64 a second build for AVX2 is chosen at start-up where
// the processor has it.

#include "wordfile.h"

namespace {

// The only bytes that end a word; tabs, carriage returns and every other byte
// belong to words.
inline unsigned char separa(unsigned char c) {
    return static_cast<unsigned char>((c == ' ') | (c == '\n'));
}

// At most 64 words end within 128 bytes, so a byte-wide sum cannot overflow,
// and a fixed trip count lets g++ vectorise the loop even at -O2.
constexpr std::size_t pezzo = 128;

} // namespace

#if defined(__x86_64__) && defined(__ELF__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define CONTA_CLONI __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef CONTA_CLONI
#define CONTA_CLONI
#endif

CONTA_CLONI std::int64_t contablocco(const unsigned char *dati, std::size_t n, bool &separatore) {
    if (n == 0)
        return 0;
    std::int64_t parole = separa(dati[0]) & !separatore;
    std::size_t i = 1;
    for (; i + pezzo <= n; i += pezzo) {
        unsigned char somma = 0;
        for (std::size_t k = 0; k < pezzo; ++k)
            somma += separa(dati[i + k]) & (separa(dati[i + k - 1]) ^ 1);
        parole += somma;
    }
    for (; i < n; ++i)
        parole += separa(dati[i]) & (separa(dati[i - 1]) ^ 1);
    separatore = separa(dati[n - 1]) != 0;
    return parole;
}
