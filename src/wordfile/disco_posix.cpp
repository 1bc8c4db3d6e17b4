// The word file on POSIX systems.
//
// Every call here may fail. An interrupted call is made again, so that a
// signal changes nothing; any other failure leaves the file as it was, or, where
// that cannot be promised, says so.

#include "disco.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "codifica.h"
#include "wordfile.h"

namespace {

// Makes a system call again for as long as a signal interrupts it.
template <typename Chiamata> auto senza_eintr(Chiamata chiamata) {
    for (;;) {
        auto esito = chiamata();
        if (esito >= 0 || errno != EINTR)
            return esito;
    }
}

// A directory, a FIFO or a socket is no word file: there is nothing to count
// in it, and nothing written to a FIFO or a socket is kept. Devices pass, as
// a user may point prova.txt at one on purpose.
bool e_un_file(const struct stat &info) {
    return !S_ISDIR(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode);
}

// Where a new word file is made: prova.txt, or, where that is a symbolic
// link, the file at the end of its links, as the shell's >> and editors make
// it. The link stays a link. A link that is relative leads on from the
// directory that holds it. A chain too long or a loop is left to the open,
// which fails on it.
std::string nuovo_percorso() {
    std::string percorso = NOMEFILE;
    for (int salti = 0; salti < 40; ++salti) {
        std::string bersaglio(4096, '\0');
        ssize_t n = ::readlink(percorso.c_str(), bersaglio.data(), bersaglio.size());
        if (n < 0 || static_cast<std::size_t>(n) == bersaglio.size())
            return percorso; // no link (or one past any path's length): this is the file
        bersaglio.resize(static_cast<std::size_t>(n));
        std::size_t barra = percorso.rfind('/');
        if (bersaglio.front() != '/' && barra != std::string::npos)
            bersaglio.insert(0, percorso, 0, barra + 1);
        percorso = std::move(bersaglio);
    }
    return percorso;
}

// The directory that holds the file at `percorso`.
std::string cartella_di(const std::string &percorso) {
    std::size_t barra = percorso.rfind('/');
    return barra == std::string::npos ? "." : barra == 0 ? "/" : percorso.substr(0, barra);
}

// The word file, open.
struct Aperto {
    int fd = -1;                     // -1: there is no word file to open
    bool creato = false;             // created by this open
    bool regolare = false;           // a regular file, which has data on a disk to sync
    bool esistente = false;          // not opened, since only a new file was wanted
    std::string percorso = NOMEFILE; // where it was created: prova.txt, or a link's target
};

// Takes away the word file that an open of ours has just made.
bool togli(const Aperto &file) {
    return senza_eintr([&] { return ::unlink(file.percorso.c_str()); }) == 0;
}

enum class Crea {
    mai,      // open the file that is there
    se_manca, // that, or a new one where there is none
    solo_nuovo,
};

// Opens the word file with `modo`. Opening never waits: a FIFO opened plainly
// would wait for a writer, or a reader, that never comes, so it is opened
// without blocking and then looked at.
Aperto apri(int modo, Crea crea = Crea::mai) {
    auto apri_con = [&](int altri, const char *percorso = NOMEFILE) {
        constexpr int sempre = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        return senza_eintr([&] { return ::open(percorso, modo | sempre | altri, 0666); });
    };
    Aperto file;
    if (crea != Crea::solo_nuovo)
        file.fd = apri_con(0);
    if (file.fd < 0 && crea != Crea::mai && (crea == Crea::solo_nuovo || errno == ENOENT)) {
        // Only an exclusive create tells for sure that this open made the
        // file, and never empties one that came in the meantime. It would
        // refuse a link even where its target is missing, so it is made at
        // the target.
        file.percorso = nuovo_percorso();
        file.fd = apri_con(O_CREAT | O_EXCL, file.percorso.c_str());
        file.creato = file.fd >= 0;
        file.esistente = file.fd < 0 && errno == EEXIST;
        // Made by someone else in the meantime (another copy adding a line):
        // where any file will do, that one is opened.
        if (file.esistente && crea == Crea::se_manca)
            file.fd = apri_con(0);
    }
    if (file.fd < 0)
        return file;
    struct stat info {};
    bool buono = senza_eintr([&] { return ::fstat(file.fd, &info); }) == 0 && e_un_file(info);
    // A device may take its time; the program's reads and writes wait for it.
    int flag = buono ? senza_eintr([&] { return ::fcntl(file.fd, F_GETFL); }) : -1;
    if (flag < 0 ||
        senza_eintr([&] { return ::fcntl(file.fd, F_SETFL, flag & ~O_NONBLOCK); }) != 0) {
        ::close(file.fd);
        // A file made by this open is taken away again: nothing was done.
        if (file.creato)
            togli(file);
        return {};
    }
    file.regolare = S_ISREG(info.st_mode);
    return file;
}

// EINVAL and EROFS from a sync mean the file cannot be synced at all (a
// special file); there is nothing on a disk to wait for then.
bool sincronizzato(int esito) {
    return esito == 0 || errno == EINVAL || errno == EROFS;
}

// Puts the file's data on the disk: fdatasync where the system has it (it
// skips times that nothing reads); on macOS, where fsync stops at the
// drive's cache, F_FULLFSYNC, and fsync where the file system refuses that.
int sincronizza(int fd) {
#if defined(__APPLE__)
    if (::fcntl(fd, F_FULLFSYNC) == 0)
        return 0;
    return ::fsync(fd);
#elif defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0
    return ::fdatasync(fd);
#else
    return ::fsync(fd);
#endif
}

// Waits until what was written to the file is on the disk, so that a power
// cut once the menu is back loses nothing. A file just created needs its name
// in the directory synced as well. Devices have nothing to sync.
bool registra(const Aperto &file) {
    if (!file.regolare)
        return true;
    if (!sincronizzato(senza_eintr([&] { return sincronizza(file.fd); })))
        return false;
    if (!file.creato)
        return true;
    std::string dove = cartella_di(file.percorso);
    int cartella =
        senza_eintr([&] { return ::open(dove.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (cartella < 0)
        return false;
    bool fatto = sincronizzato(senza_eintr([&] { return ::fsync(cartella); }));
    ::close(cartella);
    return fatto;
}

// Waits for our turn to append: copies of the program take turns, so that
// between a cut write and its taking back no other copy's line can come. A
// copy holds its turn for one write and one sync; anyone holding the lock
// for over a second is no copy of ours, and the line goes in without a turn
// (the end-of-file check in riprendi still keeps other lines whole).
void prendi_turno(int fd) {
    for (int tentativi = 0; tentativi < 1000; ++tentativi) {
        int esito = senza_eintr([&] { return ::flock(fd, LOCK_EX | LOCK_NB); });
        if (esito == 0 || errno != EWOULDBLOCK)
            return;
        ::usleep(1000);
    }
}

// Takes back the last `n` bytes that our append put at the end of `fd`, and
// tells whether the file is now as it was before them. With O_APPEND they
// went to the end of the file, and our offset now stands right after them.
// They are ours to take back only while nothing follows them: if someone else
// appended after them (a copy of the program that does not lock, another
// program), cutting the file back would cut that line too, so the file is left
// as it is.
bool riprendi(int fd, ssize_t n) {
    off_t dopo = senza_eintr([&] { return ::lseek(fd, 0, SEEK_CUR); });
    struct stat info {};
    if (dopo < n || senza_eintr([&] { return ::fstat(fd, &info); }) != 0 || info.st_size != dopo)
        return false;
    if (senza_eintr([&] { return ::ftruncate(fd, dopo - n); }) != 0)
        return false;
    // The line is gone from the file as everyone reads it; a sync that fails
    // now changes nothing that could still be mended.
    senza_eintr([&] { return sincronizza(fd); });
    return true;
}

// Whether the file holds the `scritti` bytes of our write and nothing else.
bool solo_nostro(int fd, ssize_t scritti) {
    struct stat info {};
    return senza_eintr([&] { return ::fstat(fd, &info); }) == 0 &&
           info.st_size == (scritti > 0 ? scritti : 0);
}

// Reads `n` bytes at `dove` in full; false on an error or a short read.
bool leggi_a(int fd, char *dati, std::size_t n, off_t dove) {
    while (n > 0) {
        ssize_t k = senza_eintr([&] { return ::pread(fd, dati, n, dove); });
        if (k <= 0)
            return false;
        dati += k;
        n -= static_cast<std::size_t>(k);
        dove += k;
    }
    return true;
}

// The bytes that append `testo` to the open word file as a line of its own,
// in the file's encoding; nothing when the file could not be looked at. A
// device, or a file that cannot be read, is taken as bytes whose last line
// is whole.
std::optional<std::string> componi(const Aperto &file, bool leggibile, std::string_view testo) {
    if (!file.regolare || !leggibile)
        return da_accodare(testo, Codifica::byte, Coda{}, "\n");
    struct stat info {};
    if (senza_eintr([&] { return ::fstat(file.fd, &info); }) != 0)
        return std::nullopt;
    return da_accodare_al_file(testo, info.st_size, "\n",
                               [&](char *dati, std::size_t n, long long dove) {
                                   return leggi_a(file.fd, dati, n, static_cast<off_t>(dove));
                               });
}

} // namespace

int apri_in_lettura() {
    return apri(O_RDONLY).fd;
}

std::ptrdiff_t leggi(int fd, unsigned char *dati, std::size_t n) {
    return senza_eintr([&] { return ::read(fd, dati, n); });
}

namespace {

// While a window is mapped: its bytes, where a SIGBUS means that the file was
// cut under them, and where a step on them goes back to then. Set and read
// only on this thread; the handler reads it while a step runs.
struct Riparo {
    const unsigned char *da = nullptr, *a = nullptr;
    sigjmp_buf ritorno;
    struct sigaction prima {};
};
Riparo riparo;

[[maybe_unused]] void al_sigbus(int segnale, siginfo_t *info, void *contesto) {
    auto *dove = static_cast<const unsigned char *>(info->si_addr);
    if (dove >= riparo.da && dove < riparo.a)
        ::siglongjmp(riparo.ritorno, 1);
    // Not the window's: to the handler before, or as if we had never caught
    // it (a fault comes back at once, a signal sent is sent again).
    if (riparo.prima.sa_flags & SA_SIGINFO) {
        riparo.prima.sa_sigaction(segnale, info, contesto);
    } else if (riparo.prima.sa_handler != SIG_IGN && riparo.prima.sa_handler != SIG_DFL) {
        riparo.prima.sa_handler(segnale);
    } else {
        ::sigaction(SIGBUS, &riparo.prima, nullptr);
        ::raise(segnale);
    }
}

} // namespace

Finestra mappa(int fd, long long dove, std::size_t n) {
#ifdef MADV_POPULATE_READ
    struct stat info {};
    if (senza_eintr([&] { return ::fstat(fd, &info); }) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size <= dove)
        return {};
    n = static_cast<std::size_t>(
        std::min<long long>(static_cast<long long>(n), info.st_size - dove));
    void *p = ::mmap(nullptr, n, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(dove));
    if (p == MAP_FAILED)
        return {};
    Finestra finestra{static_cast<const unsigned char *>(p), n};
    // The guard stands while the window is mapped, so that a step on it costs
    // no call to the system. SA_NODEFER: the jump back out of the handler
    // leaves the signal mask as it was, with no call to restore it.
    struct sigaction azione {};
    azione.sa_sigaction = al_sigbus;
    azione.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&azione.sa_mask);
    ::sigaction(SIGBUS, &azione, &riparo.prima);
    riparo.da = finestra.dati;
    riparo.a = finestra.dati + finestra.n;
    return finestra;
#else
    // Without a way to map pages in one go, a window costs more than a read.
    (void)fd, (void)dove, (void)n;
    return {};
#endif
}

void popola(Finestra finestra, std::size_t da, std::size_t n) {
#ifdef MADV_POPULATE_READ
    if (n > 0)
        ::madvise(const_cast<unsigned char *>(finestra.dati + da), n, MADV_POPULATE_READ);
#else
    (void)finestra, (void)da, (void)n;
#endif
}

void smappa(Finestra finestra) {
    if (finestra.n == 0)
        return;
    ::sigaction(SIGBUS, &riparo.prima, nullptr);
    ::munmap(const_cast<unsigned char *>(finestra.dati), finestra.n);
}

bool al_riparo(Finestra finestra, std::size_t da, std::size_t n,
               void (*passo)(const unsigned char *dati, std::size_t n, void *stato), void *stato) {
    if (sigsetjmp(riparo.ritorno, 0) != 0)
        return false;
    passo(finestra.dati + da, n, stato);
    return true;
}

long long lunghezza(int fd) {
    struct stat info {};
    if (senza_eintr([&] { return ::fstat(fd, &info); }) != 0)
        return -1;
    return info.st_size;
}

bool riposiziona(int fd, long long dove) {
    return ::lseek(fd, static_cast<off_t>(dove), SEEK_SET) == static_cast<off_t>(dove);
}

// Closing a file that was only read loses nothing, whatever close says.
void chiudi(int fd) {
    ::close(fd);
}

Presenza presenza() {
    struct stat info {};
    if (senza_eintr([&] { return ::stat(NOMEFILE, &info); }) != 0)
        // Only "no such file" means there is none. A file that cannot be
        // looked at (an I/O error, no permission on the way) may well hold
        // text, so it is taken as there.
        return errno == ENOENT ? Presenza::manca : Presenza::file;
    return e_un_file(info) ? Presenza::file : Presenza::non_file;
}

std::optional<Esito> crea() {
    Aperto file = apri(O_WRONLY, Crea::solo_nuovo);
    if (file.esistente)
        return std::nullopt;
    if (file.fd < 0)
        return Esito::fallito;
    Esito esito = Esito::fatto;
    if (!registra(file)) {
        // Not on the disk: the file is taken away again, so that what the
        // screen says is true. It was made by this very open, empty.
        esito = togli(file) ? Esito::fallito : Esito::incerto;
    }
    ::close(file.fd);
    return esito;
}

Esito accoda(std::string_view testo) {
    // Past a file-size limit the write must fail and be taken back, not end
    // the program with half a line in the file.
    std::signal(SIGXFSZ, SIG_IGN);
    // Opened for reading too, to see how the file begins and ends; a file
    // that may be written but not read is appended to blind.
    Aperto file = apri(O_RDWR | O_APPEND, Crea::se_manca);
    bool leggibile = file.fd >= 0;
    if (!leggibile && errno == EACCES)
        file = apri(O_WRONLY | O_APPEND, Crea::se_manca);
    if (file.fd < 0)
        return Esito::fallito;
    prendi_turno(file.fd);
    // Looked at in our turn, so that no other copy's line comes in between.
    std::optional<std::string> linea = componi(file, leggibile, testo);
    if (!linea) {
        if (file.creato)
            togli(file);
        ::close(file.fd);
        return Esito::fallito;
    }
    // One write, so that lines added at the same time never mix; a write cut
    // short is not continued but taken back whole, line end before it and all.
    ssize_t scritti = senza_eintr([&] { return ::write(file.fd, linea->data(), linea->size()); });
    Esito esito = Esito::fatto;
    if (scritti != static_cast<ssize_t>(linea->size()) || !registra(file)) {
        // A file this open created, holding nothing but our bytes, goes
        // again whole; otherwise what reached it is taken back.
        bool ripreso = file.creato && solo_nostro(file.fd, scritti) ? togli(file)
                       : scritti <= 0                               ? true
                                                                    : riprendi(file.fd, scritti);
        esito = ripreso ? Esito::fallito : Esito::incerto;
    }
    // Closing also ends our turn. Once the line is written and synced it is
    // stored, whatever close says: saying otherwise would have the user type
    // it again and store it twice.
    ::close(file.fd);
    return esito;
}

Esito azzera() {
    // Emptied only once the open has shown a word file, so that an open that
    // fails halfway leaves the old content alone.
    Aperto file = apri(O_WRONLY, Crea::se_manca);
    if (file.fd < 0)
        return Esito::fallito;
    Esito esito = Esito::fallito;
    // A device has no content to take away (opening one to truncate it does
    // nothing either).
    if (!file.regolare || senza_eintr([&] { return ::ftruncate(file.fd, 0); }) == 0) {
        // The old content is gone now; a sync that fails cannot bring it
        // back, only leave the emptying unconfirmed.
        esito = registra(file) ? Esito::fatto : Esito::incerto;
    }
    ::close(file.fd);
    return esito;
}
