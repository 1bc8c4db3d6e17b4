// Fuzzing the word count: random bytes cut into blocks of random sizes, the
// block loop against a plain byte-by-byte count of what a word is.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "../tests/conta_piano.h"
#include "wordfile/wordfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *dati, std::size_t n) {
    if (n < 2)
        return 0;
    // The first byte bounds the block sizes, the second seeds their choice.
    std::size_t massimo = 1 + dati[0] * 2;
    std::uint32_t caso = dati[1] + 1u;
    dati += 2;
    n -= 2;

    std::string_view testo(reinterpret_cast<const char *>(dati), n);
    std::int64_t atteso = conta_piano(testo);
    // Where the text leaves off: after a separator, and after a CR that
    // follows one.
    auto ultimo_separa = [&](std::size_t dietro) {
        return testo.size() < dietro || separatore_piano(testo[testo.size() - dietro]);
    };
    bool prima = ultimo_separa(1);
    bool ritorno = !testo.empty() && testo.back() == '\r' && ultimo_separa(2);

    std::int64_t parole = 0;
    Confine confine;
    for (std::size_t i = 0; i < n;) {
        caso = caso * 1103515245u + 12345u;
        std::size_t k = 1 + (caso >> 16) % massimo;
        if (k > n - i)
            k = n - i;
        parole += contablocco(dati + i, k, confine);
        i += k;
    }
    if (parole != atteso || confine.separatore != prima || confine.ritorno != ritorno) {
        std::fprintf(stderr, "plain count %lld, block count %lld\n", static_cast<long long>(atteso),
                     static_cast<long long>(parole));
        std::abort();
    }
    return 0;
}
