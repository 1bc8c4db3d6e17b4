// Faults to inject into the program, loaded with LD_PRELOAD: the Nth call of
// a system call on the word file fails with a chosen errno.
//
//   GUASTO=write:2:EIO          the second write to the word file fails with EIO
//   GUASTO=fdatasync:1:EIO,ftruncate:1:EIO
//                               up to four faults, each as above
//   GUASTO=flock:1-1000:EWOULDBLOCK
//                               the first to the thousandth flock of the word
//                               file fail so: a range of calls, each failing
//   GUASTO=pread:1:CORTA        the first pread reads one byte only, as a read
//                               may (the rest is there for the next one); so
//                               may a read of the word file; with QUASI, all
//                               but the last 100 bytes it asks for
//   GUASTO_USCITA=3:EIO         the third write to standard output fails with
//                               EIO; with 0 for the errno, it and every later
//                               one write nothing and return 0; with CORTA, it
//                               writes only the first half, as a write may
//   GUASTO_RESTO=EINTR          the writes that GUASTO_USCITA makes return 0
//                               leave errno EINTR, as an earlier call left it:
//                               a write that returns 0 sets no errno
//   GUASTO_ENTRATA=2:EIO        the second read of standard input fails with EIO
//                               (with 0, it and every later one return 0, the
//                               end of input; it cannot be made short)
//   GUASTO_INTRUSO=TEXT         when a fault strikes, TEXT is first appended to
//                               prova.txt, as another program appending just then
//   GUASTO_CAMBIA=N:BYTES       just before the Nth read or map of the word
//                               file, another program cuts prova.txt to BYTES
//   GUASTO_CAMBIA=N:+TEXT       bytes, or appends TEXT to it: the file shrinks
//                               or grows while the program reads it
//   GUASTO_TAGLIA=N:BYTES       just after the Nth map of the word file, the
//                               same: the window mapped loses its pages past
//                               the cut, which a touch then finds gone
//   GUASTO_SCRIVENDO=N:BYTES    just before the Nth write to standard output,
//                               the same: a write from a window past the cut
//                               finds its bytes gone
//   GUASTO_CONTA=FILE           at the end, FILE gets "call count" lines: how
//                               many calls of each kind the program made on the
//                               word file
//   GUASTO_SCRITTURE=FILE       at the end, FILE gets the number of writes to
//                               standard output
//   GUASTO_SONNO=FILE           usleep takes no time, and at the end FILE gets
//                               the microseconds it was asked for, in all
//   GUASTO_PAGINE=FILE          at the end, FILE gets the number of reads of the
//                               word file into a buffer that starts off a page
//                               (4096 bytes), which the kernel fills more slowly
//   GUASTO_LENTE=N,M,...        the Nth, Mth... look at a window's first pages
//                               (the map of the word file that the program
//                               times) takes a second on CLOCK_MONOTONIC, as
//                               where the kernel holds the file in small pages,
//                               and every other look no time at all; set but
//                               empty, every look takes none
//   GUASTO_RIPRESA=N            the Nth write to standard output is interrupted
//                               by SIGCONT (fg) before it writes anything, and
//                               the writes to standard output that the signal's
//                               handler makes meanwhile fail with EIO: the
//                               write then fails with the errno the handler
//                               leaves, EINTR when it leaves errno as it found it
//   GUASTO_FERMATA=N            the same with SIGTSTP (Ctrl-Z), the program
//                               stopped until it is continued
//   GUASTO_INTERROTTA=N:SIGNAL  the Nth write to standard output is interrupted
//                               by SIGNAL (WINCH or INT) before it writes
//                               anything, with the program's wake-up pipe
//                               filled up just before, as after 65,536
//                               wake-ups unread: the write fails with the
//                               errno the handler leaves, EINTR when it
//                               leaves errno as it found it
//   GUASTO_CTRL_C_LETTURA=N     just before the Nth read of the word file,
//                               SIGINT: Ctrl-C typed at the terminal just then
//   GUASTO_CTRL_C_ENTRATA=N     just after the Nth read of standard input that
//                               brings bytes, SIGINT: Ctrl-C typed as they came
//   GUASTO_CTRL_C=N             just before the Nth write to standard output,
//                               SIGINT: Ctrl-C typed at the terminal just then
//   GUASTO_CTRL_C_CHIUSURA=N    just before the Nth close of the word file,
//                               the same
//   GUASTO_MAPPE=FILE           at the end, FILE gets the windows of the word file
//                               that the program mapped, "offset length" a line,
//                               and how many it never gave back, if any
//   GUASTO_APERTI=FILE          at the end, FILE gets the descriptors that the
//                               program opened and left open, one a line: none,
//                               unless it left one behind
//   GUASTO_ATTESA=N:SIGNAL      the Nth poll that waits without a time limit
//                               first raises SIGNAL (TSTP, INT or WINCH), as when the
//                               key comes just before the program starts waiting
//   GUASTO_LENTO=N              the first sync of the word file (fsync or
//                               fdatasync) takes as long as a slow disk's: it
//                               waits, up to 5 s, until standard input holds
//                               N bytes, so that keys typed meanwhile are
//                               waiting when the program next reads
//   GUASTO_ARRIVI=N:MS,...      standard input as a table of arrivals, on a clock
//                               of the fault library's: N bytes, MS ms after
//                               the piece before (the first as its bytes
//                               come). The program's steady clock moves only
//                               while it waits: a wait that the next piece
//                               ends takes until that piece is due (a piece
//                               due just as the wait ends comes in it),
//                               one that no piece ends its whole time, at
//                               once. Dropping typed-ahead input drops what
//                               has arrived. Past the table, input and waits
//                               are real, and the clock moves with them. A
//                               piece W:MS is no bytes but the window's
//                               change of size, MS ms after the piece
//                               before: the wait then under way ends, at
//                               that time, interrupted by SIGWINCH
//   GUASTO_PEZZI=N              standard input comes in pieces of N bytes, each
//                               a few milliseconds after the one before, the
//                               same on any machine: a read takes one piece at
//                               most, a poll that does not wait finds the
//                               next piece not yet there, where one that waits
//                               finds it at once, and the program's steady
//                               clock runs 2 ms from one piece of what came
//                               together to the next, however long the
//                               machine took
//   GUASTO_TERMINALE=riga       the first tcgetattr of standard input after each
//                               read of it that ends with a line end fails
//                               with EIO: where the terminal's own editing
//                               looks at the terminal after a line, to tell
//                               whether a paste goes on
//   GUASTO_TIENI=TEXT           the first write to standard output that holds
//                               TEXT is followed by a hold of up to 5 s, until
//                               standard input has a byte, a signal comes or
//                               the window's size changes:
//                               a key typed the moment TEXT shows comes before
//                               the program goes on
//
// Only calls on the word file are counted and failed: calls that name
// prova.txt or the directory ".", and calls on a descriptor other than
// standard input, output and error or the pipes the program made; and
// pipe itself (GUASTO=pipe:1:EMFILE: no descriptor left for a pipe). A failed
// close still closes, as on Linux; every other failed call does nothing.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char *const nomi[] = {"open",  "stat",   "fstat", "fcntl", "flock",     "read",
                            "pread", "write",  "lseek", "fsync", "fdatasync", "ftruncate",
                            "close", "unlink", "pipe",  "mmap",  "madvise"};
constexpr int quanti = sizeof nomi / sizeof nomi[0];
long chiamate[quanti];

struct Guasto {
    int chiamata = -1;
    long volta = 0; // the first call that fails
    long fino = 0;  // and the last
    int errore = 0;
};

constexpr int guasti_massimi = 4;
// The "errno" of a read cut short: the call is made, for one byte.
constexpr int corta = -1;
constexpr int quasi = -2;
int accorcia = 0; // the next read or pread is made short: corta or quasi

int indice(const char *nome) {
    for (int i = 0; i < quanti; ++i) {
        if (std::strcmp(nomi[i], nome) == 0)
            return i;
    }
    return -1;
}

int errore_di(const char *nome) {
    struct Voce {
        const char *nome;
        int valore;
    };
    static const Voce voci[] = {
        {"EIO", EIO},       {"EINTR", EINTR},   {"ENOSPC", ENOSPC},           {"EACCES", EACCES},
        {"EINVAL", EINVAL}, {"EROFS", EROFS},   {"EDQUOT", EDQUOT},           {"ENOENT", ENOENT},
        {"EEXIST", EEXIST}, {"EMFILE", EMFILE}, {"EFAULT", EFAULT},           {"ENOLCK", ENOLCK},
        {"CORTA", corta},   {"QUASI", quasi},   {"EWOULDBLOCK", EWOULDBLOCK},
    };
    for (const Voce &v : voci) {
        if (std::strcmp(v.nome, nome) == 0)
            return v.valore;
    }
    return std::atoi(nome);
}

struct Guasti {
    Guasto voci[guasti_massimi];
    int quanti = 0;
};

const Guasti &guasti() {
    static const Guasti g = [] {
        Guasti g;
        const char *testo = std::getenv("GUASTO");
        for (int letti = 0; testo && *testo && g.quanti < guasti_massimi; testo += letti) {
            char nome[32], errore[32];
            long volta = 0, fino = 0;
            int dopo_volta = 0;
            bool letta = std::sscanf(testo, "%31[^:]:%ld%n", nome, &volta, &dopo_volta) == 2;
            fino = volta;
            if (letta && testo[dopo_volta] == '-') {
                int dopo_fino = 0;
                letta = std::sscanf(testo + dopo_volta, "-%ld%n", &fino, &dopo_fino) == 1;
                dopo_volta += dopo_fino;
            }
            int dopo_errore = 0;
            if (!letta || fino < volta ||
                std::sscanf(testo + dopo_volta, ":%31[^,]%n", errore, &dopo_errore) != 1) {
                std::fprintf(stderr, "guasto: cannot read GUASTO\n");
                std::abort();
            }
            letti = dopo_volta + dopo_errore;
            Guasto &v = g.voci[g.quanti++];
            v.chiamata = indice(nome);
            v.volta = volta;
            v.fino = fino;
            v.errore = errore_di(errore);
            if (v.chiamata < 0) {
                std::fprintf(stderr, "guasto: no call named %s\n", nome);
                std::abort();
            }
            // Only pread and read are made short; on any other call it would
            // wait for the next one of them instead.
            if ((v.errore == corta || v.errore == quasi) && std::strcmp(nome, "pread") != 0 &&
                std::strcmp(nome, "read") != 0) {
                std::fprintf(stderr, "guasto: only pread and read can be made short, not %s\n",
                             nome);
                std::abort();
            }
            if (testo[letti] == ',')
                ++letti;
        }
        return g;
    }();
    return g;
}

bool del_file(const char *percorso) {
    return percorso && (std::strcmp(percorso, "prova.txt") == 0 || std::strcmp(percorso, ".") == 0);
}

// Descriptors looked at for being open: those the program may get.
constexpr int descrittori = 1024;

// The descriptors of the pipes the program made: no word file.
bool tubi[descrittori];

bool del_file(int fd) {
    return fd > STDERR_FILENO && !(fd < descrittori && tubi[fd]);
}

template <typename Funzione> Funzione vera(const char *nome) {
    return reinterpret_cast<Funzione>(::dlsym(RTLD_NEXT, nome));
}

#define VERA(nome) static auto vera_##nome = vera<decltype(&::nome)>(#nome)

// Another program appending to the word file right now.
void intruso() {
    const char *testo = std::getenv("GUASTO_INTRUSO");
    if (!testo)
        return;
    VERA(open);
    VERA(write);
    VERA(close);
    int fd = vera_open("prova.txt", O_WRONLY | O_APPEND | O_CLOEXEC, 0);
    if (fd >= 0) {
        vera_write(fd, testo, std::strlen(testo));
        vera_close(fd);
    }
}

// Counts a call on the word file; when this one is to fail, sets errno for
// it and says so.
bool fallisce(const char *nome) {
    int i = indice(nome);
    ++chiamate[i];
    const Guasti &g = guasti();
    for (int k = 0; k < g.quanti; ++k) {
        if (g.voci[k].chiamata == i && g.voci[k].volta <= chiamate[i] &&
            chiamate[i] <= g.voci[k].fino) {
            if (g.voci[k].errore == corta || g.voci[k].errore == quasi) {
                accorcia = g.voci[k].errore;
                return false;
            }
            intruso();
            errno = g.voci[k].errore;
            return true;
        }
    }
    return false;
}

// A fault on standard input or output, from its variable: "N:ERRNO".
struct Standard {
    const char *variabile;
    long volta = 0;
    long quale = -1;
    int errore = 0;
    bool accorciabile = false; // may CORTA stand for the errno?
};
Standard entrata{"GUASTO_ENTRATA"}, uscita{"GUASTO_USCITA", 0, -1, 0, true};

// Counts a read or write of standard input or output; when this one is to
// fail, sets errno for it (0: this call and every later one are to return 0;
// corta: it is to write half) and says so.
bool standard_fallisce(Standard &s) {
    if (s.quale < 0) {
        s.quale = 0;
        const char *testo = std::getenv(s.variabile);
        char nome[32];
        if (testo && std::sscanf(testo, "%ld:%31s", &s.quale, nome) != 2) {
            std::fprintf(stderr, "guasto: cannot read %s\n", s.variabile);
            std::abort();
        }
        if (testo)
            s.errore = errore_di(nome);
        if (s.errore == corta && !s.accorciabile) {
            std::fprintf(stderr, "guasto: %s cannot be made short\n", s.variabile);
            std::abort();
        }
    }
    ++s.volta;
    if (s.volta != s.quale && !(s.errore == 0 && s.quale > 0 && s.volta > s.quale))
        return false;
    errno = s.errore;
    return true;
}

// The file that `variabile` names, opened for writing; none without it.
std::FILE *rapporto(const char *variabile) {
    const char *percorso = std::getenv(variabile);
    return percorso ? std::fopen(percorso, "w") : nullptr;
}

// A number, alone on its line, to the file that `variabile` names.
void rapporta(const char *variabile, long long numero) {
    std::FILE *f = rapporto(variabile);
    if (!f)
        return;
    std::fprintf(f, "%lld\n", numero);
    std::fclose(f);
}

void conta_chiamate() {
    std::FILE *f = rapporto("GUASTO_CONTA");
    if (!f)
        return;
    for (int i = 0; i < quanti; ++i)
        std::fprintf(f, "%s %ld\n", nomi[i], chiamate[i]);
    std::fclose(f);
}

long long sonno_us = 0; // asked of usleep, with GUASTO_SONNO

long fuori_pagina = 0; // reads of the word file into a buffer off a page

// The windows of the word file mapped so far: the first few.
struct Mappata {
    long long da, n;
};
Mappata mappate[64];
int quante_mappate = 0;
// Where the windows of the word file not yet given back stand.
const void *vive[64];
int quante_vive = 0;

// The last window of the word file mapped, for GUASTO_LENTE: where, and how
// many of them had their first pages looked at; the time that those looks
// added to the program's clock, or took from it; and the program's clock
// when it last read it.
const void *ultima_mappa = nullptr;
long assaggi = 0;
std::int64_t ritardo_ns = 0;
std::int64_t letto_ns = 0;
bool fermo = false; // the next read of the clock gives letto_ns, then it runs on

// The entry for `n` in the comma-separated list in `nome`, each "N" or
// "N:VALUE": its VALUE, `solo` for a bare "N", none when the list does not
// name n.
std::optional<std::int64_t> voce_della_lista(const char *nome, long n, std::int64_t solo) {
    const char *lista = std::getenv(nome);
    for (char *fine = nullptr; lista && *lista; lista = *fine ? fine + 1 : fine) {
        long voce = std::strtol(lista, &fine, 10);
        if (fine == lista)
            return std::nullopt;
        std::int64_t valore = solo;
        if (*fine == ':')
            valore = std::strtoll(fine + 1, &fine, 10);
        if (voce == n)
            return valore;
    }
    return std::nullopt;
}

// How long GUASTO_LENTE makes the Nth look take, in ns: "N" a second,
// "N:NS" that long, none when it does not name N.
std::int64_t durata_assaggio(long n) {
    return voce_della_lista("GUASTO_LENTE", n, 1'000'000'000).value_or(0);
}

// Whether the comma-separated list in `nome` holds `n`.
bool nella_lista(const char *nome, long n) {
    return voce_della_lista(nome, n, 0).has_value();
}

void elenca_mappe() {
    std::FILE *f = rapporto("GUASTO_MAPPE");
    if (!f)
        return;
    for (int i = 0; i < quante_mappate; ++i)
        std::fprintf(f, "%lld %lld\n", mappate[i].da, mappate[i].n);
    if (quante_vive > 0)
        std::fprintf(f, "still mapped at the end: %d\n", quante_vive);
    std::fclose(f);
}

bool aperto(int fd) {
    VERA(fcntl);
    return vera_fcntl(fd, F_GETFD) >= 0;
}

// Those open when the program starts, given by whoever started it.
bool ereditati[descrittori];
__attribute__((constructor)) void guarda_ereditati() {
    for (int fd = 0; fd < descrittori; ++fd)
        ereditati[fd] = aperto(fd);
}

// The descriptors the program opened and left open at exit, looked up before
// the list's own file is opened, so that it is not among them.
void conta_aperti() {
    const char *percorso = std::getenv("GUASTO_APERTI");
    if (!percorso)
        return;
    int aperti[64];
    int n = 0;
    for (int fd = 0; fd < descrittori && n < 64; ++fd) {
        if (!ereditati[fd] && !tubi[fd] && aperto(fd))
            aperti[n++] = fd;
    }
    std::FILE *f = std::fopen(percorso, "w");
    if (!f)
        return;
    for (int i = 0; i < n; ++i)
        std::fprintf(f, "%d\n", aperti[i]);
    std::fclose(f);
}

// The signal a variable names, as "N:SIGNAL"; N in `quale`.
int segnale_della_voce(const char *variabile, long &quale) {
    const char *testo = std::getenv(variabile);
    char nome[32];
    if (!testo)
        return 0;
    if (std::sscanf(testo, "%ld:%31s", &quale, nome) != 2) {
        std::fprintf(stderr, "guasto: cannot read %s\n", variabile);
        std::abort();
    }
    int segnale = std::strcmp(nome, "TSTP") == 0    ? SIGTSTP
                  : std::strcmp(nome, "INT") == 0   ? SIGINT
                  : std::strcmp(nome, "WINCH") == 0 ? SIGWINCH
                                                    : 0;
    if (segnale == 0) {
        std::fprintf(stderr, "guasto: no signal named %s\n", nome);
        std::abort();
    }
    return segnale;
}

// Raises GUASTO_ATTESA's signal if this untimed poll is the one it names.
void segnale_in_attesa() {
    static long quale = -1, volta = 0;
    static int segnale = 0;
    if (quale < 0) {
        quale = 0;
        segnale = segnale_della_voce("GUASTO_ATTESA", quale);
    }
    if (++volta == quale)
        std::raise(segnale);
}

// Holds the program after its first write to standard output that shows
// GUASTO_TIENI's text, until a key comes.
void tieni(const void *dati, size_t n) {
    static bool fatto = false;
    const char *testo = std::getenv("GUASTO_TIENI");
    if (fatto || !testo || !memmem(dati, n, testo, std::strlen(testo)))
        return;
    fatto = true;
    VERA(poll);
    // A change of the window's size ends it too, whenever it came: it is
    // looked at every 10 ms, as a signal may come before the wait begins.
    winsize prima{}, ora{};
    ::ioctl(STDIN_FILENO, TIOCGWINSZ, &prima);
    for (int i = 0; i < 500; ++i) {
        pollfd attesa{STDIN_FILENO, POLLIN, 0};
        if (vera_poll(&attesa, 1, 10) != 0)
            return;
        if (::ioctl(STDIN_FILENO, TIOCGWINSZ, &ora) == 0 &&
            (ora.ws_row != prima.ws_row || ora.ws_col != prima.ws_col))
            return;
    }
}

// GUASTO_ARRIVI's table, and the clock it runs on.
struct Arrivi {
    struct Pezzo {
        std::size_t byte;
        std::int64_t dopo_ns; // after the piece before
        bool finestra;        // no bytes: the window changes size
    };
    std::vector<Pezzo> pezzi;
    std::size_t indice = 0;     // the piece due next, or being read
    std::size_t presi = 0;      // its bytes read so far
    bool arrivato = false;      // it has arrived
    std::int64_t ultimo_ns = 0; // when the piece before arrived
    std::int64_t ora_ns = 0;    // the program's clock
};

// The table while it lasts; nullptr without GUASTO_ARRIVI or past its end.
Arrivi *arrivi() {
    static Arrivi *tabella = []() -> Arrivi * {
        const char *lista = std::getenv("GUASTO_ARRIVI");
        if (!lista)
            return nullptr;
        auto *a = new Arrivi;
        for (char *fine = nullptr; *lista; lista = *fine ? fine + 1 : fine) {
            bool finestra = *lista == 'W';
            long n = finestra ? 0 : std::strtol(lista, &fine, 10);
            if (finestra)
                fine = const_cast<char *>(lista) + 1;
            if ((!finestra && fine == lista) || *fine != ':')
                break;
            long ms = std::strtol(fine + 1, &fine, 10);
            a->pezzi.push_back(
                {static_cast<std::size_t>(n), std::int64_t{ms} * 1'000'000, finestra});
        }
        return a;
    }();
    return tabella;
}

bool in_tabella(const Arrivi *a) {
    return a && a->indice < a->pezzi.size();
}

// The next piece has arrived, at its time or now, whichever is later.
void arriva(Arrivi &a) {
    if (a.indice > 0)
        a.ora_ns = std::max(a.ora_ns, a.ultimo_ns + a.pezzi[a.indice].dopo_ns);
    a.ultimo_ns = a.ora_ns;
    a.arrivato = true;
}

// `k` bytes of the piece taken: past its last, the next is due.
void presi(Arrivi &a, std::size_t k) {
    a.presi += k;
    if (a.presi >= a.pezzi[a.indice].byte) {
        ++a.indice;
        a.presi = 0;
        a.arrivato = false;
    }
}

// GUASTO_PEZZI's size of a piece of standard input; 0 without it.
std::size_t pezzo() {
    static const long n = [] {
        const char *testo = std::getenv("GUASTO_PEZZI");
        return testo ? std::atol(testo) : 0L;
    }();
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// GUASTO_PEZZI's clock: CLOCK_MONOTONIC less `scarto`. Each piece of what
// came together is handed over 2 ms after the one before, and until the next
// the clock runs on from it, held to those 2 ms while more waits; once
// nothing waits, it runs on freely. It never goes back.
struct Orologio {
    std::int64_t scarto = 0; // real less program time, in ns
    std::int64_t ultimo = 0; // program time of the last piece
    bool raffica = false;    // more of what came together waits
};
Orologio orologio;
constexpr std::int64_t tra_pezzi_ns = 2'000'000;

std::int64_t nanosecondi(const timespec &t) {
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

std::int64_t reale() {
    VERA(clock_gettime);
    timespec t{};
    vera_clock_gettime(CLOCK_MONOTONIC, &t);
    return nanosecondi(t);
}

std::int64_t del_programma() {
    std::int64_t t = reale() - orologio.scarto;
    if (orologio.raffica && t > orologio.ultimo + tra_pezzi_ns)
        t = orologio.ultimo + tra_pezzi_ns;
    return t;
}

// A piece of standard input handed over: its time, and whether more waits.
void pezzo_dato() {
    std::int64_t t = orologio.raffica ? orologio.ultimo + tra_pezzi_ns : del_programma();
    int restano = 0;
    ::ioctl(STDIN_FILENO, FIONREAD, &restano);
    orologio.ultimo = t;
    orologio.raffica = restano > 0;
    orologio.scarto = reale() - t;
}

// Reads and maps of the word file so far, for GUASTO_CAMBIA; maps, for
// GUASTO_TAGLIA; writes to standard output, for GUASTO_SCRIVENDO.
long letture_o_mappe = 0, mappe = 0, scritture_fuori = 0;

// Whether standard input's last read ended a line, for GUASTO_TERMINALE.
bool dopo_riga = false;

// Whether GUASTO_TERMINALE=riga is set.
bool terminale_dopo_riga() {
    static const bool si = [] {
        const char *testo = std::getenv("GUASTO_TERMINALE");
        return testo && std::strcmp(testo, "riga") == 0;
    }();
    return si;
}

// The first sync of the word file waits until standard input holds
// GUASTO_LENTO's number of bytes, 5 s at the most.
void lento() {
    static bool fatto = false;
    const char *testo = std::getenv("GUASTO_LENTO");
    if (fatto || !testo)
        return;
    fatto = true;
    int attesi = std::atoi(testo);
    for (int volta = 0; volta < 500; ++volta) {
        int pronti = 0;
        if (::ioctl(STDIN_FILENO, FIONREAD, &pronti) != 0 || pronti >= attesi)
            return;
        VERA(usleep);
        vera_usleep(10000);
    }
}

__attribute__((destructor)) void racconta() {
    conta_aperti();
    conta_chiamate();
    rapporta("GUASTO_SCRITTURE", uscita.volta);
    rapporta("GUASTO_PAGINE", fuori_pagina);
    rapporta("GUASTO_SONNO", sonno_us);
    elenca_mappe();
}

} // namespace

extern "C" {

int open(const char *percorso, int modo, ...) {
    VERA(open);
    mode_t permessi = 0;
    if (modo & (O_CREAT | O_TMPFILE)) {
        va_list argomenti;
        va_start(argomenti, modo);
        permessi = static_cast<mode_t>(va_arg(argomenti, int));
        va_end(argomenti);
    }
    if (del_file(percorso) && fallisce("open"))
        return -1;
    return vera_open(percorso, modo, permessi);
}

int stat(const char *percorso, struct stat *info) {
    VERA(stat);
    if (del_file(percorso) && fallisce("stat"))
        return -1;
    return vera_stat(percorso, info);
}

int unlink(const char *percorso) {
    VERA(unlink);
    if (del_file(percorso) && fallisce("unlink"))
        return -1;
    return vera_unlink(percorso);
}

int fstat(int fd, struct stat *info) {
    VERA(fstat);
    if (del_file(fd) && fallisce("fstat"))
        return -1;
    return vera_fstat(fd, info);
}

int fcntl(int fd, int comando, ...) {
    VERA(fcntl);
    va_list argomenti;
    va_start(argomenti, comando);
    void *argomento = va_arg(argomenti, void *);
    va_end(argomenti);
    if (del_file(fd) && fallisce("fcntl"))
        return -1;
    return vera_fcntl(fd, comando, argomento);
}

int usleep(useconds_t us) {
    VERA(usleep);
    if (!std::getenv("GUASTO_SONNO"))
        return vera_usleep(us);
    sonno_us += us;
    return 0;
}

int flock(int fd, int operazione) {
    VERA(flock);
    if (del_file(fd) && fallisce("flock"))
        return -1;
    return vera_flock(fd, operazione);
}

// Another program shrinking or growing the word file, if the variable
// `nome` ("N:BYTES" or "N:+TEXT") says that the Nth of the calls counted by
// `volte` is the one.
void cambia(const char *nome, long volte) {
    const char *testo = std::getenv(nome);
    if (!testo)
        return;
    long volta = 0;
    int letti = 0;
    if (std::sscanf(testo, "%ld:%n", &volta, &letti) != 1 || letti == 0) {
        std::fprintf(stderr, "guasto: cannot read %s\n", nome);
        std::abort();
    }
    if (volte != volta)
        return;
    const char *come = testo + letti;
    VERA(open);
    VERA(write);
    VERA(ftruncate);
    VERA(close);
    int fd = vera_open("prova.txt", O_WRONLY | O_APPEND | O_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (*come == '+')
        vera_write(fd, come + 1, std::strlen(come + 1));
    else
        vera_ftruncate(fd, std::atol(come));
    vera_close(fd);
}

// The size a read or pread that GUASTO makes short asks for instead of n.
size_t accorciata(size_t n) {
    int come = std::exchange(accorcia, 0);
    if (come == corta)
        return n > 1 ? 1 : n;
    if (come == quasi)
        return n > 100 ? n - 100 : n;
    return n;
}

ssize_t read(int fd, void *dati, size_t n) {
    VERA(read);
    if (del_file(fd)) {
        static long letture = 0;
        if (nella_lista("GUASTO_CTRL_C_LETTURA", ++letture))
            ::raise(SIGINT);
        if (fallisce("read"))
            return -1;
        cambia("GUASTO_CAMBIA", ++letture_o_mappe);
        fuori_pagina += reinterpret_cast<std::uintptr_t>(dati) % 4096 != 0;
        n = accorciata(n);
    }
    if (fd == STDIN_FILENO && standard_fallisce(entrata))
        return errno == 0 ? 0 : -1;
    if (fd != STDIN_FILENO)
        return vera_read(fd, dati, n);
    if (Arrivi *a = arrivi(); in_tabella(a)) {
        if (!a->arrivato)
            arriva(*a);
        std::size_t resta = a->pezzi[a->indice].byte - a->presi;
        ssize_t letti = vera_read(fd, dati, n < resta ? n : resta);
        if (letti > 0)
            presi(*a, static_cast<std::size_t>(letti));
        return letti;
    }
    ssize_t letti = vera_read(fd, dati, pezzo() > 0 && n > pezzo() ? pezzo() : n);
    if (letti > 0) {
        dopo_riga = static_cast<const char *>(dati)[letti - 1] == '\n';
        if (pezzo() > 0)
            pezzo_dato();
        static long portate = 0;
        if (nella_lista("GUASTO_CTRL_C_ENTRATA", ++portate))
            ::raise(SIGINT);
    }
    return letti;
}

ssize_t pread(int fd, void *dati, size_t n, off_t dove) {
    VERA(pread);
    if (del_file(fd) && fallisce("pread"))
        return -1;
    n = accorciata(n);
    return vera_pread(fd, dati, n, dove);
}

void *mmap(void *dove, size_t n, int protezione, int modo, int fd, off_t da) {
    VERA(mmap);
    if (!del_file(fd))
        return vera_mmap(dove, n, protezione, modo, fd, da);
    if (fallisce("mmap"))
        return MAP_FAILED;
    cambia("GUASTO_CAMBIA", ++letture_o_mappe);
    void *p = vera_mmap(dove, n, protezione, modo, fd, da);
    if (p != MAP_FAILED)
        ultima_mappa = p;
    if (p != MAP_FAILED && quante_vive < 64)
        vive[quante_vive++] = p;
    if (p != MAP_FAILED && quante_mappate < 64)
        mappate[quante_mappate++] = {static_cast<long long>(da), static_cast<long long>(n)};
    if (p != MAP_FAILED)
        cambia("GUASTO_TAGLIA", ++mappe);
    return p;
}

int munmap(void *dove, size_t n) {
    VERA(munmap);
    for (int i = 0; i < quante_vive; ++i) {
        if (vive[i] == dove) {
            vive[i] = vive[--quante_vive];
            break;
        }
    }
    return vera_munmap(dove, n);
}

int madvise(void *dove, size_t n, int consiglio) {
    VERA(madvise);
    if (consiglio != MADV_POPULATE_READ || dove != ultima_mappa || dove == nullptr)
        return vera_madvise(dove, n, consiglio);
    ultima_mappa = nullptr; // the look at its first pages, not the rest
    if (fallisce("madvise"))
        return -1;
    if (std::getenv("GUASTO_LENTE") == nullptr)
        return vera_madvise(dove, n, consiglio);
    // On the program's clock the look takes just what GUASTO_LENTE says,
    // from when the program last read it (just before the look).
    int esito = vera_madvise(dove, n, consiglio);
    letto_ns += durata_assaggio(++assaggi);
    fermo = true;
    return esito;
}

// Inside GUASTO_RIPRESA's SIGCONT: the handler's writes to standard output
// fail.
bool in_ripresa = false;

// Fills the write ends of the pipes the program made up to the brim, each
// left as blocking or not as the program set it.
void riempi_tubi() {
    VERA(write);
    static const char pieno[4096] = {};
    for (int fd = 0; fd < descrittori; ++fd) {
        int modo = tubi[fd] ? ::fcntl(fd, F_GETFL) : -1;
        if (modo < 0 || (modo & O_ACCMODE) != O_WRONLY)
            continue;
        ::fcntl(fd, F_SETFL, modo | O_NONBLOCK);
        while (vera_write(fd, pieno, sizeof pieno) > 0) {
        }
        while (vera_write(fd, pieno, 1) > 0) {
        }
        ::fcntl(fd, F_SETFL, modo);
    }
}

// The signal GUASTO_INTERROTTA raises in the Nth write to standard output;
// 0 in any other.
int interrotta(long scrittura) {
    static long quale = -1;
    static int segnale = 0;
    if (quale < 0) {
        quale = 0;
        segnale = segnale_della_voce("GUASTO_INTERROTTA", quale);
    }
    return scrittura == quale ? segnale : 0;
}

ssize_t write(int fd, const void *dati, size_t n) {
    VERA(write);
    if (del_file(fd) && fallisce("write"))
        return -1;
    if (fd == STDOUT_FILENO && in_ripresa) {
        errno = EIO;
        return -1;
    }
    if (fd == STDOUT_FILENO) {
        cambia("GUASTO_SCRIVENDO", ++scritture_fuori);
        if (nella_lista("GUASTO_CTRL_C", scritture_fuori))
            ::raise(SIGINT);
        bool ripresa = nella_lista("GUASTO_RIPRESA", scritture_fuori);
        if (ripresa || nella_lista("GUASTO_FERMATA", scritture_fuori)) {
            errno = EINTR;
            in_ripresa = true;
            ::raise(ripresa ? SIGCONT : SIGTSTP);
            in_ripresa = false;
            return -1;
        }
        if (int segnale = interrotta(scritture_fuori)) {
            riempi_tubi();
            errno = EINTR;
            ::raise(segnale);
            return -1;
        }
    }
    if (fd == STDOUT_FILENO && standard_fallisce(uscita)) {
        if (errno == corta)
            return vera_write(fd, dati, n > 1 ? n / 2 : n);
        if (errno == 0) {
            if (const char *resto = std::getenv("GUASTO_RESTO"))
                errno = errore_di(resto);
            return 0;
        }
        return -1;
    }
    ssize_t scritti = vera_write(fd, dati, n);
    if (fd == STDOUT_FILENO && scritti > 0)
        tieni(dati, static_cast<size_t>(scritti));
    return scritti;
}

off_t lseek(int fd, off_t dove, int da) {
    VERA(lseek);
    if (del_file(fd) && fallisce("lseek"))
        return -1;
    return vera_lseek(fd, dove, da);
}

int fsync(int fd) {
    VERA(fsync);
    if (del_file(fd))
        lento();
    if (del_file(fd) && fallisce("fsync"))
        return -1;
    return vera_fsync(fd);
}

int fdatasync(int fd) {
    VERA(fdatasync);
    if (del_file(fd))
        lento();
    if (del_file(fd) && fallisce("fdatasync"))
        return -1;
    return vera_fdatasync(fd);
}

int ftruncate(int fd, off_t lunghezza) {
    VERA(ftruncate);
    if (del_file(fd) && fallisce("ftruncate"))
        return -1;
    return vera_ftruncate(fd, lunghezza);
}

int close(int fd) {
    VERA(close);
    bool file = del_file(fd);
    static long chiusure = 0;
    if (file && nella_lista("GUASTO_CTRL_C_CHIUSURA", ++chiusure))
        ::raise(SIGINT);
    if (file && fallisce("close")) {
        int errore = errno;
        vera_close(fd);
        errno = errore;
        return -1;
    }
    if (fd >= 0 && fd < descrittori)
        tubi[fd] = false;
    return vera_close(fd);
}

int pipe(int estremi[2]) {
    VERA(pipe);
    if (fallisce("pipe"))
        return -1;
    int r = vera_pipe(estremi);
    for (int i = 0; r == 0 && i < 2; ++i) {
        if (estremi[i] < descrittori)
            tubi[estremi[i]] = true;
    }
    return r;
}

int tcgetattr(int fd, struct termios *modo) {
    VERA(tcgetattr);
    if (fd == STDIN_FILENO && dopo_riga && terminale_dopo_riga()) {
        dopo_riga = false;
        errno = EIO;
        return -1;
    }
    return vera_tcgetattr(fd, modo);
}

int clock_gettime(clockid_t quale, struct timespec *t) {
    VERA(clock_gettime);
    if (Arrivi *a = arrivi(); a && quale == CLOCK_MONOTONIC && t != nullptr) {
        if (a->ora_ns == 0)
            a->ora_ns = reale();
        t->tv_sec = static_cast<time_t>(a->ora_ns / 1'000'000'000);
        t->tv_nsec = static_cast<long>(a->ora_ns % 1'000'000'000);
        return 0;
    }
    if (quale == CLOCK_MONOTONIC && pezzo() == 0 && t != nullptr &&
        std::getenv("GUASTO_LENTE") != nullptr) {
        std::int64_t ora = reale();
        if (fermo) {
            fermo = false;
            ritardo_ns = letto_ns - ora;
        }
        std::int64_t ns = ora + ritardo_ns;
        letto_ns = ns;
        t->tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        t->tv_nsec = static_cast<long>(ns % 1'000'000'000);
        return 0;
    }
    if (quale != CLOCK_MONOTONIC || pezzo() == 0 || t == nullptr)
        return vera_clock_gettime(quale, t);
    std::int64_t ns = del_programma();
    t->tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    t->tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return 0;
}

// A wait, under GUASTO_ARRIVI: while the table lasts, one that looks at
// standard input ends when its next piece is due, or takes its whole time
// at once; any other moves the clock by the time it really took.
int tcflush(int fd, int coda) {
    VERA(tcflush);
    Arrivi *a = arrivi();
    if (fd != STDIN_FILENO || !in_tabella(a))
        return vera_tcflush(fd, coda);
    // Only what has arrived: the pieces still due are not typed yet.
    VERA(read);
    while (in_tabella(a) && a->arrivato) {
        char via[256];
        std::size_t resta = a->pezzi[a->indice].byte - a->presi;
        ssize_t k = vera_read(fd, via, resta < sizeof via ? resta : sizeof via);
        if (k <= 0)
            break;
        presi(*a, static_cast<std::size_t>(k));
        // A piece due with the one before came with it.
        if (in_tabella(a) && !a->arrivato && a->pezzi[a->indice].dopo_ns == 0)
            arriva(*a);
    }
    return 0;
}

int poll_in_tabella(Arrivi &a, struct pollfd *attese, nfds_t n, int attesa_ms) {
    VERA(poll);
    if (a.ora_ns == 0)
        a.ora_ns = reale();
    bool ingresso = false;
    for (nfds_t i = 0; i < n; ++i)
        ingresso = ingresso || (attese[i].fd == STDIN_FILENO && (attese[i].events & POLLIN));
    if (!ingresso || !in_tabella(&a) || (a.indice == 0 && !a.arrivato)) {
        std::int64_t prima = reale();
        int r = vera_poll(attese, n, attesa_ms);
        a.ora_ns += reale() - prima;
        if (in_tabella(&a) && !a.arrivato && ingresso && r > 0)
            for (nfds_t i = 0; i < n; ++i)
                if (attese[i].fd == STDIN_FILENO && (attese[i].revents & POLLIN))
                    arriva(a);
        return r;
    }
    if (!a.arrivato) {
        std::int64_t dovuto = a.ultimo_ns + a.pezzi[a.indice].dopo_ns;
        if (attesa_ms >= 0 && dovuto > a.ora_ns + std::int64_t{attesa_ms} * 1'000'000) {
            a.ora_ns += std::int64_t{attesa_ms} * 1'000'000;
            for (nfds_t i = 0; i < n; ++i)
                attese[i].revents = 0;
            return 0;
        }
        arriva(a);
        if (a.pezzi[a.indice].finestra) {
            // The window's change of size, then the pieces after it.
            presi(a, 0);
            ::raise(SIGWINCH);
            errno = EINTR;
            return -1;
        }
    }
    // The piece's bytes are all in the terminal already, written at once.
    pollfd c{STDIN_FILENO, POLLIN, 0};
    vera_poll(&c, 1, 5000);
    for (nfds_t i = 0; i < n; ++i)
        attese[i].revents = attese[i].fd == STDIN_FILENO ? POLLIN : 0;
    return 1;
}

int poll(struct pollfd *attese, nfds_t n, int attesa_ms) {
    VERA(poll);
    if (Arrivi *a = arrivi())
        return poll_in_tabella(*a, attese, n, attesa_ms);
    if (attesa_ms < 0)
        segnale_in_attesa();
    // In pieces: the next one is not there for a look that does not wait.
    if (attesa_ms == 0 && pezzo() > 0) {
        for (nfds_t i = 0; i < n; ++i) {
            if (attese[i].fd == STDIN_FILENO) {
                for (nfds_t j = 0; j < n; ++j)
                    attese[j].revents = 0;
                return 0;
            }
        }
    }
    return vera_poll(attese, n, attesa_ms);
}

} // extern "C"
