// Speed of the word-counting loop on one block held in the cache, and of
// conto on a whole file, for a few block sizes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "wordfile/wordfile.h"

namespace {

// Text like the benchmark file: words of 1 to 12 letters, lines of 60 to 120,
// each line ended by LF or, as Windows writes it, by CR LF.
std::vector<unsigned char> testo(std::size_t n, bool windows = false) {
    std::mt19937_64 caso(7);
    std::vector<unsigned char> dati;
    dati.reserve(n);
    std::size_t riga = 0, lunghezza = 60 + caso() % 61;
    while (dati.size() < n) {
        for (std::size_t k = 1 + caso() % 12; k > 0 && dati.size() < n; --k, ++riga)
            dati.push_back(static_cast<unsigned char>('a' + caso() % 26));
        if (riga >= lunghezza) {
            if (windows)
                dati.push_back('\r');
            dati.push_back('\n');
            riga = 0;
            lunghezza = 60 + caso() % 61;
        } else {
            dati.push_back(' ');
            ++riga;
        }
    }
    dati.resize(n);
    return dati;
}

void ContaBlocco(benchmark::State &stato) {
    std::vector<unsigned char> dati = testo(static_cast<std::size_t>(stato.range(0)));
    for (auto _ : stato) {
        Confine confine;
        benchmark::DoNotOptimize(contablocco(dati.data(), dati.size(), confine));
    }
    stato.SetBytesProcessed(stato.iterations() * stato.range(0));
}
BENCHMARK(ContaBlocco)->RangeMultiplier(4)->Range(4 << 10, 1 << 20);

// Windows text: every block holds carriage returns, so the loop that knows
// the CR LF line end counts it, as it does from a file's second block on.
void ContaBloccoCrLf(benchmark::State &stato) {
    std::vector<unsigned char> dati = testo(static_cast<std::size_t>(stato.range(0)), true);
    for (auto _ : stato) {
        Confine confine;
        confine.ritorni_visti = true;
        benchmark::DoNotOptimize(contablocco(dati.data(), dati.size(), confine));
    }
    stato.SetBytesProcessed(stato.iterations() * stato.range(0));
}
BENCHMARK(ContaBloccoCrLf)->Arg(256 << 10);

// A block whose very last byte is a CR, with no LF after it in that block,
// then a block of Unix text: the CR alone makes no Windows text of what
// follows, so the second block is counted by the LF loop, at ContaBlocco's
// speed, not at ContaBloccoCrLf's.
void ContaDopoUnCrInFondo(benchmark::State &stato) {
    std::vector<unsigned char> primo = testo(static_cast<std::size_t>(stato.range(0)));
    primo.back() = '\r';
    std::vector<unsigned char> dopo = testo(static_cast<std::size_t>(stato.range(0)));
    dopo.front() = 'a';
    for (auto _ : stato) {
        Confine confine;
        benchmark::DoNotOptimize(contablocco(primo.data(), primo.size(), confine));
        benchmark::DoNotOptimize(contablocco(dopo.data(), dopo.size(), confine));
    }
    stato.SetBytesProcessed(stato.iterations() * stato.range(0) * 2);
}
BENCHMARK(ContaDopoUnCrInFondo)->Arg(256 << 10);

// The plain way, one byte at a time, for comparison.
void ContaPiano(benchmark::State &stato) {
    std::vector<unsigned char> dati = testo(static_cast<std::size_t>(stato.range(0)));
    for (auto _ : stato) {
        std::int64_t parole = 0;
        bool prima = true;
        for (unsigned char c : dati) {
            bool sep = c == ' ' || c == '\n';
            parole += sep && !prima;
            prima = sep;
        }
        benchmark::DoNotOptimize(parole);
    }
    stato.SetBytesProcessed(stato.iterations() * stato.range(0));
}
BENCHMARK(ContaPiano)->Arg(128 << 10);

} // namespace

BENCHMARK_MAIN();
