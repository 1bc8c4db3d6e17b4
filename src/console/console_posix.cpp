// The console on POSIX terminals and pipes.
//
// All terminal state lives in this file: the settings saved before a key read,
// the bytes read ahead of the caller, the second code of a cursor or function
// key still owed to the next key read, and what the screen shows, to draw it
// again after Ctrl-Z and fg. It alone sets the terminal's modes (key mode,
// the terminal's own line editing, either without Ctrl-C as a signal), but
// for those that readline and libedit set themselves through it, and it
// holds the signal handlers and the wake-up pipe. The line readers
// (riga_*.cpp) get only what ingresso.h shares. Nothing above the console
// knows whether it runs at a terminal or with piped input.

#include "avviso.h"
#include "chiavi.h"
#include "console.h"
#include "ingresso.h"
#include "tempi.h"
#include "visibile.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------- output

char fuori[4096];
std::size_t fuori_usati = 0;
bool fuori_rotto = false; // once a write fails, later text is dropped
bool perso = false;       // and where that was no terminal's hang-up, the screen was lost

bool terminale_in = false;
bool terminale_out = false;
bool sequenze_out = false; // the terminal on standard output takes escape sequences

// Writes n bytes from p, and gives how many went out: all of them, or where
// the output is lost, as many as it takes. With `mappati`, the bytes are the
// word file's, mapped into memory: a write that finds them gone (EFAULT: the
// file was cut meanwhile) stops there, and is no lost screen.
std::size_t scrivi_tutto(const char *p, std::size_t n, bool mappati = false) {
    std::size_t tutti = n;
    while (n > 0 && !fuori_rotto) {
        ssize_t k = ::write(STDOUT_FILENO, p, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0 && errno == EFAULT && mappati)
            return tutti - n;
        if (k <= 0) {
            fuori_rotto = true;
            // A terminal that hung up has no one to tell; anywhere else the
            // loss is told where it can still be read.
            perso = ::isatty(STDOUT_FILENO) != 1;
            if (perso) {
                std::string riga = avviso_per_errori(schermo_perso_avviso, "\n");
                [[maybe_unused]] ssize_t scritti = ::write(STDERR_FILENO, riga.data(), riga.size());
            }
            return tutti;
        }
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return tutti;
}

// What the terminal shows since the screen was last cleared, to draw it
// again when the program is continued after a stop: the whole screen while it
// is short, and always its last line, where a prompt stands.
constexpr std::size_t schermo_massimo = std::size_t{64} * 1024;
constexpr std::size_t riga_massima = 1024;
std::string schermo;
bool schermo_intero = true;
std::string ultima_riga;

void ricorda(const char *p, std::size_t n) {
    if (!terminale_out)
        return;
    if (schermo_intero && schermo.size() + n <= schermo_massimo) {
        schermo.append(p, n);
    } else {
        schermo_intero = false;
        schermo.clear();
    }
    std::string_view testo(p, n);
    std::size_t a_capo = testo.rfind('\n');
    if (a_capo != std::string_view::npos) {
        ultima_riga.clear();
        testo.remove_prefix(a_capo + 1);
    }
    if (ultima_riga.size() + testo.size() > riga_massima)
        ultima_riga.clear();
    if (testo.size() <= riga_massima)
        ultima_riga.append(testo);
}

void manda(const char *p, std::size_t n) {
    ricorda(p, n);
    scrivi_tutto(p, n);
}

// ----------------------------------------------------------------- input

unsigned char dentro[1 << 16];
std::size_t testa = 0; // next byte not yet taken
std::size_t coda = 0;  // end of the bytes read so far

// Where, in the bytes read ahead (to tell a key's sequence or character
// whole), a read begins that came after a pause: the byte marked, and those
// after it, came apart from the bytes before it, not with them. Indexed as
// `dentro`.
std::bitset<sizeof dentro> dopo_pausa;
std::chrono::steady_clock::time_point ultima_lettura;

// The bytes before this one were typed ahead: they were there already when
// the program began to wait for a key, typed while it was busy. They are
// keys typed one by one, never a paste, however close together they came.
std::size_t anticipo = 0;

int dovuto = FINE; // second code of the last key, not yet returned

volatile sig_atomic_t in_modo_tasti = 0; // the terminal is set for keys or a line

volatile sig_atomic_t ripreso = 0; // continued after a stop: the screen is to be drawn again
void ridisegna();

// The window changed size while a line is edited: the line editor draws it
// again for the new width, outside the signal handler.
volatile sig_atomic_t ridimensionata = 0;
void (*al_ridimensionamento)() = nullptr;

// While a line is read, Ctrl-C drops it instead of ending the program: the
// signal only says so, and the wait for input ends.
volatile sig_atomic_t ctrl_c_annulla = 0;
volatile sig_atomic_t annullata = 0;

// A signal that comes after the wait has looked at the flags above, but
// before it blocks, would be acted on only at the next key: its handler also
// writes a byte into this pipe, which the wait watches with the input.
int sveglia[2] = {-1, -1};

void sveglia_attesa() {
    if (sveglia[1] >= 0) {
        char b = 0;
        [[maybe_unused]] ssize_t k = ::write(sveglia[1], &b, 1); // full: already awake
    }
}

// Makes the pipe, both ends non-blocking; without it the wait is as before.
void prepara_sveglia() {
    if (::pipe(sveglia) != 0) {
        sveglia[0] = sveglia[1] = -1;
        return;
    }
    for (int fd : sveglia) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
}

// Makes more input available. Waits at most `attesa_ms` (-1: for as long as
// it takes). False at end of input, on a read error, or when the time runs
// out; end of input is not remembered, so a terminal can be read again after
// Ctrl-D. A stop and fg interrupt the wait (poll, or read: SIGCONT does not
// restart it), and the screen is drawn again.
bool riempi(int attesa_ms) {
    if (testa == coda) {
        testa = coda = anticipo = 0;
        dopo_pausa.reset();
    } else if (coda == sizeof dentro) {
        std::memmove(dentro, dentro + testa, coda - testa);
        dopo_pausa >>= testa;
        anticipo = anticipo > testa ? anticipo - testa : 0;
        coda -= testa;
        testa = 0;
    }
    for (;;) {
        if (annullata)
            return false;
        if (ripreso)
            ridisegna();
        if (ridimensionata) {
            ridimensionata = 0;
            if (al_ridimensionamento)
                al_ridimensionamento();
        }
        pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {sveglia[0], POLLIN, 0}};
        int r = ::poll(p, 2, attesa_ms);
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0)
            return false;
        if (p[1].revents & POLLIN) {
            char via[64];
            while (::read(sveglia[0], via, sizeof via) > 0) {
            }
            continue;
        }
        ssize_t k = ::read(STDIN_FILENO, dentro + coda, sizeof dentro - coda);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        auto ora = std::chrono::steady_clock::now();
        if (ora - ultima_lettura >= std::chrono::milliseconds(tempi::incollato_ms))
            dopo_pausa.set(coda);
        ultima_lettura = ora;
        coda += static_cast<std::size_t>(k);
        return true;
    }
}

// The byte `i` places past the next one, read if need be; -1 when it does
// not come (end of input, or `attesa_ms` of silence).
int guarda(std::size_t i, int attesa_ms) {
    while (coda - testa <= i) {
        if (!riempi(attesa_ms))
            return -1;
    }
    return dentro[testa + i];
}

// Whether the next byte comes at once after those taken: read already with
// them, or arriving within `attesa_ms`. One read ahead after a pause did not.
bool di_seguito(int attesa_ms) {
    if (testa < coda)
        return !dopo_pausa[testa];
    return guarda(0, attesa_ms) >= 0;
}

// ------------------------------------------------------------------ keys

std::string_view avanti() {
    return {reinterpret_cast<const char *>(dentro + testa), coda - testa};
}

termios tasti; // the terminal's settings while a key or a line is read

// Puts `nuovo` in place of the next `n` bytes, a key in another form: the
// plain bytes of that key. They came as the first of those bytes came. Where
// the terminal would have turned the plain Ctrl-C into SIGINT, so does this.
void riscrivi(std::size_t n, std::string_view nuovo) {
    if (nuovo.size() > n)
        nuovo = {};
    bool pausa = dopo_pausa[testa];
    testa += n - nuovo.size();
    std::memcpy(dentro + testa, nuovo.data(), nuovo.size());
    for (std::size_t i = 0; i < nuovo.size(); ++i)
        dopo_pausa[testa + i] = i == 0 && pausa;
    if (nuovo == "\x03" && in_modo_tasti && (tasti.c_lflag & ISIG) && tasti.c_cc[VINTR] == 0x03) {
        ++testa;
        ::raise(SIGINT);
    }
}

// The next whole key, read if need be and not yet taken.
chiavi::Tasto prossimo() {
    return tempi::prossimo(avanti, riempi, riscrivi, terminale_in);
}

struct Tasto {
    int primo;
    int secondo; // FINE for a key of one code
};

// Takes one whole key from the input, as the codes the Windows console gives
// for it.
Tasto leggi_tasto() {
    chiavi::Codici c = tempi::codici(
        avanti, riempi, riscrivi, [](std::size_t n) { testa += n; }, terminale_in);
    return {c.primo, c.secondo};
}

// ------------------------------------------------------------- key mode

bool avviato = false;

termios originale;                        // the terminal's own settings, saved before each key read
volatile sig_atomic_t incolla_attivo = 0; // bracketed paste is on

void (*dopo_ripresa)() = nullptr;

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
    if (segnale == SIGINT && ctrl_c_annulla) {
        // The terminal has dropped the typed line from its queue already.
        annullata = 1;
        sveglia_attesa();
        errno = salvato;
        return;
    }
    if (segnale != SIGCONT) {
        if (in_modo_tasti)
            ::tcsetattr(STDIN_FILENO, TCSANOW, &originale);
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
        ::tcsetattr(STDIN_FILENO, TCSANOW, &tasti);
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

void avvia() {
    if (avviato)
        return;
    avviato = true;
    terminale_in = ::isatty(STDIN_FILENO) == 1;
    terminale_out = ::isatty(STDOUT_FILENO) == 1;
    // A terminal that says it is "dumb" (Emacs's shell buffer, some CI
    // consoles) would show escape sequences as garbage: it is cleared as a
    // file is. Its control bytes are still shown in caret notation.
    const char *tipo = std::getenv("TERM");
    sequenze_out = terminale_out && !(tipo && std::string_view(tipo) == "dumb");
#ifdef F_SETPIPE_SZ
    // Into a pipe, the word file's content flows in blocks of up to 256 KiB;
    // a pipe of 1 MiB (the most Linux gives an ordinary user) holds several,
    // so the two sides wake each other up far less often. Where the system
    // says no, the pipe stays as it is.
    struct stat uscita {};
    if (::fstat(STDOUT_FILENO, &uscita) == 0 && S_ISFIFO(uscita.st_mode))
        ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
#endif
    if (terminale_in) {
        // SIGPIPE too: output whose reader has gone may fail in the flush
        // right after key mode begins, and it ends the program as before,
        // only with the terminal's settings given back first.
        prepara_sveglia();
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGPIPE, SIGWINCH})
            installa(s);
    }
}

// Draws the screen again after a stop and fg: all of it when it is short,
// or else its last line, where the prompt or the question stands; then the
// line being edited, if any.
void ridisegna() {
    ripreso = 0;
    if (sequenze_out && schermo_intero) {
        scrivi_tutto(schermo.data(), schermo.size());
    } else {
        scrivi_tutto("\r\n", 2);
        scrivi_tutto(ultima_riga.data(), ultima_riga.size());
    }
    if (dopo_ripresa)
        dopo_ripresa();
}

// Key mode is entered before the prompt is flushed, so that a key pressed as
// soon as the prompt shows is never echoed. `imposta`, when given, sets the
// mode instead of the flags below.
void entra_modo_tasti(void (*imposta)() = nullptr) {
    avvia();
    if (!terminale_in || ::tcgetattr(STDIN_FILENO, &originale) != 0)
        return;
    tasti = originale;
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
        ::tcsetattr(STDIN_FILENO, TCSANOW, &originale);
    in_modo_tasti = 0;
}

// At a terminal, drops what was typed before now: the bytes read ahead, the
// terminal's input queue, and a second code still owed. Called before a
// question or a pause shows, so that only a key pressed once it shows can
// answer it. Piped input keeps every byte: a script's keys are all meant.
void scarta() {
    if (!terminale_in)
        return;
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    testa = coda = anticipo = 0;
    dovuto = FINE;
}

// Marks what was typed ahead: every byte that the terminal holds now, read
// without waiting.
void segna_anticipo() {
    if (!terminale_in)
        return;
    while (riempi(0)) {
    }
    anticipo = coda;
}

// At a terminal, a key that starts input that keeps coming at once is a
// paste, marked or not: one key, Escape, that chooses nothing. Keys typed
// ahead are keys each, as typed. Piped input keeps every byte a key.
Tasto tasto_o_incollato() {
    bool anticipato = testa < anticipo;
    Tasto t = leggi_tasto();
    if (!terminale_in || anticipato || t.primo == FINE)
        return t;
    bool incollato = tempi::incollato([](int attesa_ms) {
        if (!di_seguito(attesa_ms))
            return false;
        ++testa;
        return true;
    });
    return incollato ? Tasto{27, FINE} : t;
}

// Lets a question be read before a key answers it: at a terminal, what comes
// within the first moments after it shows is dropped.
void lascia_leggere() {
    if (!terminale_in)
        return;
    using namespace std::chrono;
    auto fine = steady_clock::now() + milliseconds(tempi::domanda_ms);
    for (;;) {
        auto resta = duration_cast<milliseconds>(fine - steady_clock::now()).count();
        if (resta <= 0 || !riempi(static_cast<int>(resta)))
            break;
    }
    scarta();
}

// Reads one whole key in key mode; with `nuovo`, one pressed after the
// prompt shows, and with `domanda` one pressed once it could be read.
Tasto tasto_intero(bool nuovo, bool domanda = false) {
    entra_modo_tasti();
    if (nuovo)
        scarta();
    else
        segna_anticipo();
    svuota();
    if (domanda)
        lascia_leggere();
    Tasto t = tasto_o_incollato();
    esci_modo_tasti();
    return t;
}

int codice(bool nuovo) {
    avvia();
    // At a terminal a second code owed by a key pressed before the question
    // is no answer to it.
    if (nuovo && terminale_in)
        dovuto = FINE;
    if (dovuto != FINE) {
        svuota();
        int c = dovuto;
        dovuto = FINE;
        return c;
    }
    Tasto t = tasto_intero(nuovo, nuovo);
    dovuto = t.secondo;
    return t.primo;
}

// What the echo of the word file writes at a terminal, straight into the
// output buffer, which goes out whenever it is full.
struct Mostra {
    void metti(std::string_view testo) {
        if (fuori_usati + testo.size() > sizeof fuori)
            svuota();
        std::memcpy(fuori + fuori_usati, testo.data(), testo.size());
        fuori_usati += testo.size();
    }
    void testo(std::string_view t) {
        while (!t.empty()) {
            std::size_t n = std::min(t.size(), sizeof fuori / 2);
            metti(t.substr(0, n));
            t.remove_prefix(n);
        }
    }
    void controllo(unsigned char b) {
        const char caret[] = {'^', static_cast<char>(b ^ 0x40)}; // 0x1B: ^[, 0x7F: ^?
        metti(std::string_view(caret, 2));
    }
    // As cat -v shows them: M- and the caret notation of the byte less 0x80.
    void c1(unsigned char b) {
        const char meta[] = {'M', '-', '^', static_cast<char>((b - 0x80) ^ 0x40)};
        metti(std::string_view(meta, 4));
    }
    // A byte that is no UTF-8 as cat -v shows it: M- and the byte less 0x80,
    // itself in caret notation where that is a control (0x9B: M-^[, 0xE8:
    // M-h, 0xFF: M-^?).
    void estraneo(unsigned char b) {
        auto basso = static_cast<unsigned char>(b - 0x80);
        if (basso < 0x20 || basso == 0x7F) {
            c1(b);
            return;
        }
        const char meta[] = {'M', '-', static_cast<char>(basso)};
        metti(std::string_view(meta, 3));
    }
};

visibile::Contenuto contenuto;

} // namespace

void scrivi(std::string_view testo) {
    if (testo.size() > sizeof fuori - fuori_usati) {
        svuota();
        if (testo.size() > sizeof fuori) {
            // A large block (the word file's content) goes out in one write.
            manda(testo.data(), testo.size());
            return;
        }
    }
    // An empty view may have no data at all, which memcpy must not get.
    if (!testo.empty())
        std::memcpy(fuori + fuori_usati, testo.data(), testo.size());
    fuori_usati += testo.size();
}

void scrivi_contenuto(std::string_view testo) {
    scrivi_contenuto(testo, testo);
}

void scrivi_contenuto(std::string_view byte, std::string_view testo) {
    avvia();
    // From the first block on, Ctrl-C stops the listing.
    if (terminale_in && !ctrl_c_annulla) {
        annullata = 0;
        ctrl_c_annulla = 1;
    }
    Mostra mostra;
    if (!terminale_out)
        scrivi(byte);
    else
        contenuto.mostra(testo, false, mostra);
}

bool contenuto_al_terminale() {
    avvia();
    return terminale_out;
}

// Past the first block, which scrivi_contenuto wrote.
std::size_t scrivi_mappato(std::string_view byte) {
    svuota();
    return scrivi_tutto(byte.data(), byte.size(), true);
}

// At a terminal bytes that are no UTF-8 are shown in cat -v's notation,
// whatever code page they came from.
void contenuto_ansi(bool) {}

void fine_contenuto() {
    Mostra mostra;
    if (contenuto.trattiene())
        contenuto.mostra({}, true, mostra);
    ctrl_c_annulla = 0;
    annullata = 0;
}

bool contenuto_fermato() {
    return annullata != 0;
}

void svuota() {
    manda(fuori, fuori_usati);
    fuori_usati = 0;
}

bool schermo_perso() {
    svuota();
    return perso;
}

void pulisci() {
    avvia();
    svuota();
    schermo.clear();
    schermo_intero = true;
    ultima_riga.clear();
    // At a terminal: cursor home, and the screen blank. What the terminal
    // keeps of earlier output (the shell's, a listing's) stays in its
    // history, as clear -x leaves it. Elsewhere a form feed marks where each
    // screen begins, as the Windows command interpreter does when its
    // output is redirected.
    scrivi(sequenze_out ? std::string_view("\x1b[H\x1b[2J") : std::string_view("\f"));
    svuota();
}

void pausa() {
    scrivi("Premere un tasto per continuare . . . ");
    // A second code still owed by the last key is left for the next key read,
    // but at a terminal only a key pressed once the prompt shows ends it.
    tasto_intero(true);
    scrivi("\n");
    svuota();
}

// Runs `attesa`, a wait for a key, with Ctrl-C ending the wait as the end of
// the input does, instead of ending the program; what was read of the input
// then goes with it.
template <typename Attesa> auto con_ctrl_c_annullato(Attesa attesa) {
    avvia();
    ctrl_c_annulla = terminale_in ? 1 : 0;
    annullata = 0;
    auto esito = attesa();
    if (annullata)
        testa = coda = anticipo = 0;
    ctrl_c_annulla = 0;
    annullata = 0;
    return esito;
}

void pausa_elenco() {
    con_ctrl_c_annullato([] {
        pausa();
        return 0;
    });
}

void avvisa(std::string_view testo) {
    avvia();
    if (terminale_in) {
        scrivi(testo);
        pausa();
        return;
    }
    svuota();
    // Piped: one line on standard error.
    std::string riga = avviso_per_errori(testo, "\n");
    [[maybe_unused]] ssize_t scritti = ::write(STDERR_FILENO, riga.data(), riga.size());
}

int tasto() {
    return codice(false);
}

int risposta() {
    // Ctrl-C at the question is no, not the end of the program: no key, no.
    return con_ctrl_c_annullato([] { return codice(true); });
}

// ------------------------------------------------ what the line reader gets

bool ingresso::terminale() {
    avvia();
    return terminale_in;
}

bool ingresso::editor() {
    avvia();
    return terminale_in && sequenze_out;
}

int ingresso::byte(int attesa_ms) {
    int b = guarda(0, attesa_ms);
    if (b >= 0)
        ++testa;
    return b;
}

ingresso::Chiave ingresso::chiave() {
    chiavi::Tasto k = prossimo();
    Chiave c{k, std::string(avanti().substr(0, k.lunghezza)),
             testa<anticipo, k.lunghezza> 0 && !dopo_pausa[testa]};
    testa += k.lunghezza;
    return c;
}

std::size_t ingresso::seguito() {
    termios riga{};
    if (!terminale_in || ::tcgetattr(STDIN_FILENO, &riga) != 0)
        return 0;
    // Out of the terminal's own editing for a moment, so that a line not
    // yet ended can be read too.
    termios sciolta = riga;
    sciolta.c_lflag &= ~ICANON;
    sciolta.c_cc[VMIN] = 1;
    sciolta.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &sciolta);
    std::size_t prima = coda - testa;
    tempi::incollato(riempi);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &riga);
    return coda - testa - prima;
}

void ingresso::interrompibile(bool si) {
    if (!si && annullata)
        testa = coda = 0; // what was read of the dropped line goes with it
    ctrl_c_annulla = si ? 1 : 0;
    annullata = 0;
}

bool ingresso::interrotto() {
    return annullata != 0;
}

bool ingresso::pronto(int attesa_ms) {
    return guarda(0, attesa_ms) >= 0;
}

bool ingresso::di_seguito(int attesa_ms) {
    return ::di_seguito(attesa_ms);
}

std::string_view ingresso::avanti() {
    return ::avanti();
}

void ingresso::tasti_si(void (*imposta)()) {
    entra_modo_tasti(imposta);
}

void ingresso::tasti_no(void (*ripristina)()) {
    esci_modo_tasti(ripristina);
}

void ingresso::modo_riga() {
    entra_modo_tasti([] {
        termios modo = originale;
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
    avvia();
    if (!sequenze_out || !terminale_in || incolla_attivo)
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

void ingresso::ridisegna() {
    ::ridisegna();
}

void ingresso::al_ripreso(void (*ridisegna)()) {
    dopo_ripresa = ridisegna;
}

void ingresso::al_ridimensionato(void (*ridisegna)()) {
    ridimensionata = 0;
    al_ridimensionamento = ridisegna;
}
