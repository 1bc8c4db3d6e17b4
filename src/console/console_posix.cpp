// The console's mechanism on POSIX terminals and pipes (sistema.h): reading
// and writing the standard streams, the terminal's modes (key mode, the
// terminal's own line editing, either without Ctrl-C as a signal), but for
// those that readline and libedit set themselves through it, and the signal
// handlers with their wake-up pipe. The rules over them are in console.cpp.

#include "chiavi.h"
#include "console.h"
#include "ingresso.h"
#include "sistema.h"
#include "tempi.h"

#include <cerrno>
#include <csignal>
#include <functional>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal's settings and what the signal handlers need besides their
// flags: set before the handlers stand, or while the terminal's mode is
// changed, and only read by them.
struct Modi {
    bool in = false;           // standard input is a terminal
    bool sequenze = false;     // the terminal on standard output takes escape sequences
    termios originale{};       // the terminal's own settings, saved before each key read
    termios tasti{};           // its settings while a key or a line is read
    int sveglia[2] = {-1, -1}; // the wake-up pipe
};
Modi modi;

volatile sig_atomic_t in_modo_tasti = 0;  // the terminal is set for keys or a line
volatile sig_atomic_t incolla_attivo = 0; // bracketed paste is on
volatile sig_atomic_t ripreso = 0;        // continued after a stop: the screen is to be drawn again
// The window changed size while input is awaited.
volatile sig_atomic_t ridimensionata = 0;
// While Ctrl-C is the program's, the signal only says so, and the wait for
// input ends.
volatile sig_atomic_t ctrl_c_preso = 0;
volatile sig_atomic_t ctrl_c_arrivato = 0;

// A signal that comes after the wait has looked at the flags above, but
// before it blocks, would be acted on only at the next key: its handler also
// writes a byte into this pipe, which the wait watches with the input.
void sveglia_attesa() {
    if (modi.sveglia[1] >= 0) {
        char b = 0;
        [[maybe_unused]] ssize_t k = ::write(modi.sveglia[1], &b, 1); // full: already awake
    }
}

// Makes the pipe, both ends non-blocking; without it the wait is as before.
void prepara_sveglia() {
    int *fd = modi.sveglia;
    if (::pipe(fd) != 0) {
        fd[0] = fd[1] = -1;
        return;
    }
    for (int i : {0, 1}) {
        ::fcntl(fd[i], F_SETFD, FD_CLOEXEC);
        ::fcntl(fd[i], F_SETFL, ::fcntl(fd[i], F_GETFL) | O_NONBLOCK);
    }
}

// Bracketed paste: the terminal marks pasted text, so that a paste is never
// taken for typed keys. Written straight out by the signal handler, so only
// async-signal-safe calls.
constexpr std::string_view incolla_on = "\x1b[?2004h", incolla_off = "\x1b[?2004l";
void incolla(std::string_view sequenza) {
    [[maybe_unused]] ssize_t ignorato = ::write(STDOUT_FILENO, sequenza.data(), sequenza.size());
}

void installa(int segnale);

// A signal that ends or stops the program while it waits for a key or a line
// must not leave the terminal without echo, or marking pastes for a program
// that is gone. Only async-signal-safe calls here.
void al_segnale(int segnale) {
    int salvato = errno;
    if (segnale == SIGWINCH) {
        ridimensionata = 1;
        sveglia_attesa();
        errno = salvato;
        return;
    }
    if (segnale == SIGINT && ctrl_c_preso) {
        // The terminal has dropped the typed line from its queue already.
        ctrl_c_arrivato = 1;
        sveglia_attesa();
        errno = salvato;
        return;
    }
    if (segnale != SIGCONT) {
        if (in_modo_tasti)
            ::tcsetattr(STDIN_FILENO, TCSANOW, &modi.originale);
        if (incolla_attivo)
            incolla(incolla_off);
        // Act on the signal as if we had never caught it: end, or stop.
        ::signal(segnale, SIG_DFL);
        sigset_t insieme;
        sigemptyset(&insieme);
        sigaddset(&insieme, segnale);
        ::sigprocmask(SIG_UNBLOCK, &insieme, nullptr);
        ::raise(segnale);
        // Only a stop comes back here, once SIGCONT has been handled.
        installa(segnale);
        errno = salvato;
        return;
    }
    // Continued (after fg): the shell has put its own settings back. The
    // screen is drawn again by the read that waits, outside this handler.
    if (in_modo_tasti)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &modi.tasti);
    if (incolla_attivo)
        incolla(incolla_on);
    if (in_modo_tasti || incolla_attivo) {
        ripreso = 1;
        sveglia_attesa();
    }
    errno = salvato;
}

void installa(int segnale) {
    struct sigaction azione {};
    azione.sa_handler = al_segnale;
    sigemptyset(&azione.sa_mask);
    // After fg, a read that waits is interrupted, to draw the screen again.
    azione.sa_flags = segnale == SIGCONT ? 0 : SA_RESTART;
    ::sigaction(segnale, &azione, nullptr);
}

// Key mode is entered before the prompt is flushed, so that a key pressed as
// soon as the prompt shows is never echoed. `imposta`, when given, sets the
// mode instead of the flags below.
void entra_modo_tasti(const std::function<void()> &imposta = {}) {
    if (!modi.in || ::tcgetattr(STDIN_FILENO, &modi.originale) != 0)
        return;
    termios &tasti = modi.tasti;
    tasti = modi.originale;
    // One key at a time, without waiting for Enter, and not echoed.
    tasti.c_lflag &= ~(ICANON | ECHO);
    // Ctrl-V and Ctrl-O reach us as keys instead of being eaten by the driver.
    tasti.c_lflag &= ~IEXTEN;
    // Ctrl-S and Ctrl-Q are keys too: a stray Ctrl-S must not freeze output.
    tasti.c_iflag &= ~IXON;
    // Eight bits a byte, even where the terminal was set to strip the
    // eighth (stty istrip): a UTF-8 letter's bytes must come whole.
    tasti.c_iflag &= ~ISTRIP;
    // ISIG stays on: Ctrl-C and Ctrl-Z still interrupt and suspend.
    tasti.c_cc[VMIN] = 1;
    tasti.c_cc[VTIME] = 0;
    if (imposta) {
        imposta();
        ::tcgetattr(STDIN_FILENO, &tasti);
    } else {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &tasti);
    }
    in_modo_tasti = 1;
    ingresso::incolla_si();
}

// TCSANOW and not TCSAFLUSH: keys typed ahead stay for the next read.
void esci_modo_tasti(void (*ripristina)() = nullptr) {
    if (!in_modo_tasti)
        return;
    ingresso::incolla_no();
    if (ripristina)
        ripristina();
    else
        ::tcsetattr(STDIN_FILENO, TCSANOW, &modi.originale);
    in_modo_tasti = 0;
}

} // namespace

sistema::Flussi sistema::avvia() {
    Flussi f;
    f.terminale_in = ::isatty(STDIN_FILENO) == 1;
    f.terminale_out = ::isatty(STDOUT_FILENO) == 1;
    // A terminal that says it is "dumb" (Emacs's shell buffer, some CI
    // consoles) would show escape sequences as garbage: it is cleared as a
    // file is. Its control bytes are still shown in caret notation.
    const char *tipo = std::getenv("TERM");
    f.sequenze = f.terminale_out && !(tipo && std::string_view(tipo) == "dumb");
    modi.in = f.terminale_in;
    modi.sequenze = f.sequenze;
#ifdef F_SETPIPE_SZ
    // Into a pipe, the word file's content flows in blocks of up to 256 KiB;
    // a pipe of 1 MiB (the most Linux gives an ordinary user) holds several,
    // so the two sides wake each other up far less often. Where the system
    // says no, the pipe stays as it is.
    struct stat uscita {};
    if (::fstat(STDOUT_FILENO, &uscita) == 0 && S_ISFIFO(uscita.st_mode))
        ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
#endif
    if (f.terminale_in) {
        // SIGPIPE too: output whose reader has gone may fail in the flush
        // right after key mode begins, and it ends the program as before,
        // only with the terminal's settings given back first.
        prepara_sveglia();
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGPIPE, SIGWINCH})
            installa(s);
    }
    return f;
}

// ---------------------------------------------------------------- output

sistema::Scritto sistema::scrivi(const char *p, std::size_t n, std::size_t &fatti, bool mappati) {
    ssize_t k = ::write(STDOUT_FILENO, p, n);
    fatti = k > 0 ? static_cast<std::size_t>(k) : 0;
    if (k > 0)
        return Scritto::fatto;
    if (k < 0 && errno == EINTR)
        return Scritto::ancora;
    if (k < 0 && errno == EFAULT && mappati)
        return Scritto::spariti;
    return Scritto::guasto;
}

bool sistema::uscita_al_terminale() {
    return ::isatty(STDOUT_FILENO) == 1;
}

void sistema::errore(std::string_view riga) {
    [[maybe_unused]] ssize_t scritti = ::write(STDERR_FILENO, riga.data(), riga.size());
}

std::string_view sistema::a_capo() {
    return "\n";
}

bool sistema::pulisci_console() {
    return false;
}

// At a terminal bytes that are no UTF-8 are shown in cat -v's notation,
// whatever code page they came from.
std::string sistema::estraneo(unsigned char) {
    return {};
}

void sistema::pagina_ansi(bool) {}

// ----------------------------------------------------------------- input

// A stop and fg interrupt the wait (poll, or read: SIGCONT does not restart
// it).
sistema::Letto sistema::leggi(unsigned char *p, std::size_t n, std::size_t &letti, int attesa_ms) {
    letti = 0;
    for (;;) {
        if (ctrl_c_arrivato)
            return Letto::annullato;
        if (ripreso) {
            ripreso = 0;
            return Letto::ripreso;
        }
        if (ridimensionata) {
            ridimensionata = 0;
            return Letto::ridimensionato;
        }
        pollfd attese[2] = {{STDIN_FILENO, POLLIN, 0}, {modi.sveglia[0], POLLIN, 0}};
        int r = ::poll(attese, 2, attesa_ms);
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0)
            return Letto::scaduto;
        if (attese[1].revents & POLLIN) {
            char via[64];
            while (::read(modi.sveglia[0], via, sizeof via) > 0) {
            }
            continue;
        }
        ssize_t k = ::read(STDIN_FILENO, p, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return Letto::fine;
        letti = static_cast<std::size_t>(k);
        return Letto::dati;
    }
}

void sistema::scarta_digitati() {
    ::tcflush(STDIN_FILENO, TCIFLUSH);
}

bool sistema::ctrl_c_come_segnale() {
    const termios &t = modi.tasti;
    if (!in_modo_tasti || !(t.c_lflag & ISIG) || t.c_cc[VINTR] != 0x03)
        return false;
    ::raise(SIGINT);
    return true;
}

// Keys come as bytes here.
chiavi::Codici sistema::tasto() {
    return {FINE, FINE};
}

bool sistema::altro_tasto(int) {
    return false;
}

int sistema::tasti_in_attesa() {
    return 0;
}

void sistema::aspetta(int ms) {
    ::poll(nullptr, 0, ms);
}

// ------------------------------------------------------------------- modes

void sistema::modo_tasti(bool si) {
    if (si)
        entra_modo_tasti();
    else
        esci_modo_tasti();
}

void sistema::prendi_ctrl_c(bool si) {
    ctrl_c_preso = si ? 1 : 0;
    ctrl_c_arrivato = 0;
}

bool sistema::ctrl_c_venuto() {
    return ctrl_c_arrivato != 0;
}

// ------------------------------------------------ what the line reader gets

std::size_t ingresso::seguito() {
    termios riga{};
    if (!modi.in || ::tcgetattr(STDIN_FILENO, &riga) != 0)
        return 0;
    // Out of the terminal's own editing for a moment, so that a line not
    // yet ended can be read too.
    termios sciolta = riga;
    sciolta.c_lflag &= ~ICANON;
    sciolta.c_cc[VMIN] = 1;
    sciolta.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &sciolta);
    std::size_t prima = avanti().size();
    tempi::incollato(riempi);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &riga);
    return avanti().size() - prima;
}

void ingresso::tasti_si(const std::function<void()> &imposta) {
    entra_modo_tasti(imposta);
}

void ingresso::tasti_no(void (*ripristina)()) {
    esci_modo_tasti(ripristina);
}

void ingresso::modo_riga() {
    entra_modo_tasti([] {
        termios modo = modi.originale;
        modo.c_iflag &= ~ISTRIP; // as in key mode
#ifdef IUTF8
        modo.c_iflag |= IUTF8;
#endif
        ::tcsetattr(STDIN_FILENO, TCSANOW, &modo);
    });
}

void ingresso::senza_ctrl_c() {
    termios modo{};
    if (::tcgetattr(STDIN_FILENO, &modo) != 0)
        return;
    modo.c_cc[VINTR] = _POSIX_VDISABLE;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &modo);
}

void ingresso::incolla_si() {
    if (!modi.sequenze || !modi.in || incolla_attivo)
        return;
    // Right after the prompt still in the buffer, in the same write: the
    // terminal marks pastes from the moment the prompt shows.
    scrivi(incolla_on);
    incolla_attivo = 1;
}

void ingresso::incolla_no() {
    if (!incolla_attivo)
        return;
    incolla(incolla_off);
    incolla_attivo = 0;
}
