// Ways of reading the word file for the count screen, each timed over a whole
// file in the page cache, counting with contablocco and writing every block
// to /dev/null as the screen does. They answer why the count loop, fast on a
// block in the cache, costs more inside the program, and which way of
// reading is worth having:
//
//   Leggi/BLOCK/OFFSET  read() into one buffer, OFFSET bytes past a page
//   SoloLettura/BLOCK   read() and write with no count: the floor
//   Mappa/WINDOW        mmap windows of the file (MAP_POPULATE, then unmapped)
//   Lettore/BLOCK       a reader thread fills one of two buffers while the
//                       main thread counts and writes the other
//
// The file is QUILLOMARA_FILE, or bench/dati/parole-512.txt as
// bench/confronto.py makes it. Run from the source tree:
//
//   build/bench/letture_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "wordfile/wordfile.h"

namespace {

// A buffer of `n` bytes (a multiple of a page) that starts on a page.
std::unique_ptr<unsigned char[], void (*)(void *)> alloca(std::size_t n) {
    return {static_cast<unsigned char *>(std::aligned_alloc(4096, n)), std::free};
}
using Memoria = decltype(alloca(0));

// The word file and /dev/null, open for one benchmark.
struct File {
    int fd = -1, nulla = -1;
    std::size_t dimensione = 0;
    explicit File(benchmark::State &stato) {
        const char *nome = std::getenv("QUILLOMARA_FILE");
        fd = ::open(nome ? nome : "bench/dati/parole-512.txt", O_RDONLY | O_CLOEXEC);
        nulla = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || nulla < 0 || ::fstat(fd, &info) != 0) {
            stato.SkipWithError(
                "no word file: set QUILLOMARA_FILE, or run bench/confronto.py once");
            return;
        }
        dimensione = static_cast<std::size_t>(info.st_size);
    }
    ~File() {
        ::close(fd);
        ::close(nulla);
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;
};

void scrivi(int fd, const unsigned char *p, std::size_t n) {
    while (n > 0) {
        ssize_t k = ::write(fd, p, n);
        if (k <= 0)
            return;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
}

void conclusione(benchmark::State &stato, const File &f, std::int64_t parole) {
    stato.SetBytesProcessed(static_cast<std::int64_t>(stato.iterations() * f.dimensione));
    stato.counters["parole"] = static_cast<double>(parole);
}

void Leggi(benchmark::State &stato) {
    File f(stato);
    auto blocco = static_cast<std::size_t>(stato.range(0));
    auto spostamento = static_cast<std::size_t>(stato.range(1));
    Memoria memoria = alloca(blocco + 4096);
    unsigned char *dati = memoria.get() + spostamento;
    std::int64_t parole = 0;
    for (auto _ : stato) {
        ::lseek(f.fd, 0, SEEK_SET);
        Confine confine;
        parole = 0;
        for (ssize_t n; (n = ::read(f.fd, dati, blocco)) > 0;) {
            parole += contablocco(dati, static_cast<std::size_t>(n), confine);
            scrivi(f.nulla, dati, static_cast<std::size_t>(n));
        }
    }
    conclusione(stato, f, parole);
}
BENCHMARK(Leggi)
    ->ArgsProduct({{128 << 10, 256 << 10, 512 << 10, 1 << 20}, {0, 16}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void SoloLettura(benchmark::State &stato) {
    File f(stato);
    auto blocco = static_cast<std::size_t>(stato.range(0));
    Memoria dati = alloca(blocco);
    for (auto _ : stato) {
        ::lseek(f.fd, 0, SEEK_SET);
        for (ssize_t n; (n = ::read(f.fd, dati.get(), blocco)) > 0;)
            scrivi(f.nulla, dati.get(), static_cast<std::size_t>(n));
    }
    conclusione(stato, f, 0);
}
BENCHMARK(SoloLettura)
    ->Arg(128 << 10)
    ->Arg(512 << 10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void Mappa(benchmark::State &stato) {
    File f(stato);
    auto finestra = static_cast<std::size_t>(stato.range(0));
    std::int64_t parole = 0;
    for (auto _ : stato) {
        Confine confine;
        parole = 0;
        for (std::size_t inizio = 0; inizio < f.dimensione; inizio += finestra) {
            std::size_t n = std::min(finestra, f.dimensione - inizio);
            void *p = ::mmap(nullptr, n, PROT_READ, MAP_SHARED | MAP_POPULATE, f.fd,
                             static_cast<off_t>(inizio));
            if (p == MAP_FAILED) {
                stato.SkipWithError("mmap failed");
                return;
            }
            ::madvise(p, n, MADV_SEQUENTIAL);
            auto *dati = static_cast<const unsigned char *>(p);
            parole += contablocco(dati, n, confine);
            scrivi(f.nulla, dati, n);
            ::munmap(p, n);
        }
    }
    conclusione(stato, f, parole);
}
BENCHMARK(Mappa)->Arg(512 << 10)->Arg(4 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);

// Two buffers handed back and forth: the reader fills one while the counter
// empties the other.
void Lettore(benchmark::State &stato) {
    File f(stato);
    auto blocco = static_cast<std::size_t>(stato.range(0));
    Memoria memoria[2] = {alloca(blocco), alloca(blocco)};
    std::int64_t parole = 0;
    for (auto _ : stato) {
        ::lseek(f.fd, 0, SEEK_SET);
        std::mutex m;
        std::condition_variable cv;
        ssize_t pieni[2] = {-1, -1}; // bytes waiting in each buffer; -1: free
        std::thread lettore([&] {
            for (int i = 0;; i ^= 1) {
                {
                    std::unique_lock chiave(m);
                    cv.wait(chiave, [&] { return pieni[i] < 0; });
                }
                ssize_t n = ::read(f.fd, memoria[i].get(), blocco);
                {
                    std::lock_guard chiave(m);
                    pieni[i] = n < 0 ? 0 : n;
                }
                cv.notify_all();
                if (n <= 0)
                    return;
            }
        });
        Confine confine;
        parole = 0;
        for (int i = 0;; i ^= 1) {
            ssize_t n;
            {
                std::unique_lock chiave(m);
                cv.wait(chiave, [&] { return pieni[i] >= 0; });
                n = pieni[i];
            }
            if (n == 0)
                break;
            parole += contablocco(memoria[i].get(), static_cast<std::size_t>(n), confine);
            scrivi(f.nulla, memoria[i].get(), static_cast<std::size_t>(n));
            {
                std::lock_guard chiave(m);
                pieni[i] = -1;
            }
            cv.notify_all();
        }
        lettore.join();
    }
    conclusione(stato, f, parole);
}
BENCHMARK(Lettore)->Arg(256 << 10)->Arg(512 << 10)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
