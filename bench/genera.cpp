// Writes a word file for the benchmarks to standard output: random words of 1
// to 12 lower-case letters between single spaces, in lines of 60 to 120
// characters, until the size asked for (in bytes) is reached.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: genera BYTES > FILE\n");
        return 2;
    }
    unsigned long long resta = std::strtoull(argv[1], nullptr, 10);
    std::mt19937_64 caso(42);
    std::string riga;
    while (resta > 0) {
        std::size_t lunghezza = 60 + caso() % 61;
        riga.clear();
        while (riga.size() < lunghezza) {
            if (!riga.empty())
                riga += ' ';
            for (std::size_t n = 1 + caso() % 12; n > 0; --n)
                riga += static_cast<char>('a' + caso() % 26);
        }
        riga += '\n';
        std::size_t n = riga.size() < resta ? riga.size() : static_cast<std::size_t>(resta);
        std::fwrite(riga.data(), 1, n, stdout);
        resta -= n;
    }
    return 0;
}
