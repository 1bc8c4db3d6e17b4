// The program at a real terminal: a pseudo-terminal, keys typed into it one
// at a time, and what a person would see on it.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
// forkpty: <pty.h> on Linux, <util.h> on macOS and OpenBSD, <libutil.h> on
// FreeBSD.
#if defined(__APPLE__) || defined(__OpenBSD__) || defined(__NetBSD__)
#include <util.h>
#elif defined(__FreeBSD__) || defined(__DragonFly__)
#include <libutil.h>
#else
#include <pty.h>
#endif
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "altrove.h"
#include "programma.h"
#include "wordfile/wordfile.h"

namespace {

using namespace std::chrono_literals;

const std::string prompt = "Digita la scelta...";
const std::string cls = "\x1b[H\x1b[2J\x1b[3J";
const std::string pausa = "Premere un tasto per continuare . . . ";
// Bracketed paste, on while a key or a line is read and off after it.
const std::string incolla_on = "\x1b[?2004h", incolla_off = "\x1b[?2004l";

// Whether the terminal was told to stop marking pastes after it was last told
// to mark them, in what was written before `fine`.
bool segni_spenti(const std::string &schermo, std::size_t fine) {
    std::size_t acceso = schermo.rfind(incolla_on, fine);
    return acceso != std::string::npos && schermo.find(incolla_off, acceso) < fine;
}

// The line a tiny job-control shell writes when the program stops.
const std::string fermato = "[fermato]";

// How many times `testo` stands in `schermo`.
int volte(const std::string &schermo, const std::string &testo) {
    int n = 0;
    for (auto i = schermo.find(testo); i != std::string::npos; i = schermo.find(testo, i + 1))
        ++n;
    return n;
}

// The program on the slave side of a pseudo-terminal. With `shell`, it runs
// under a tiny job-control shell of ours, in a process group of its own, as a
// real shell would run it: Ctrl-Z then stops it, and a typed "f" line brings
// it back to the foreground.
class Terminale {
  public:
    // With `uscita`, standard output goes there instead of the terminal; with
    // `term`, TERM is set to it.
    // With `locale`, LC_ALL is set to it instead of a UTF-8 one.
    explicit Terminale(const std::filesystem::path &cartella, bool shell = false, int uscita = -1,
                       const char *term = nullptr, const char *locale = "C.UTF-8") {
        pid_t figlio = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (figlio < 0)
            throw std::runtime_error("forkpty failed");
        if (figlio == 0) {
            if (::chdir(cartella.c_str()) != 0)
                ::_exit(126);
            if (uscita >= 0 && ::dup2(uscita, STDOUT_FILENO) < 0)
                ::_exit(125);
            if (term && ::setenv("TERM", term, 1) != 0)
                ::_exit(124);
            // A UTF-8 terminal, whatever the test runs under.
            if (::setenv("LC_ALL", locale, 1) != 0)
                ::_exit(124);
            if (shell)
                ::_exit(mini_shell());
            ::execl(QUILLOMARA, QUILLOMARA, static_cast<char *>(nullptr));
            ::_exit(127);
        }
        pid = figlio;
    }

    ~Terminale() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(master);
    }

    // Waits until the program has written `testo` `volte` times since the
    // start, and returns all it wrote so far. Fails the test after 5 s.
    std::string aspetta(const std::string &testo, int volte = 1) {
        auto scadenza = std::chrono::steady_clock::now() + 5s;
        while (conta(testo) < volte) {
            auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
                scadenza - std::chrono::steady_clock::now());
            if (resta <= 0ms || !leggi(static_cast<int>(resta.count()))) {
                ADD_FAILURE() << "never saw \"" << testo << "\" " << volte
                              << " times; the screen so far:\n"
                              << schermo;
                break;
            }
        }
        return schermo;
    }

    // Leaves through the exit screen: "e", then a key for its pause.
    void esci() {
        digita("e");
        aspetta("Programma terminato");
        EXPECT_TRUE(attendi([&] { return tasti_singoli(); })); // the pause
        digita("x");
        EXPECT_EQ(stato(), 0);
        EXPECT_TRUE(modo_normale());
    }

    int conta(const std::string &testo) const {
        return volte(schermo, testo);
    }

    // Takes in all that the program writes over the next `durata`, so that
    // what it should not have written is seen too.
    void raccogli(std::chrono::milliseconds durata) {
        auto fine = std::chrono::steady_clock::now() + durata;
        for (;;) {
            auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
                fine - std::chrono::steady_clock::now());
            if (resta <= 0ms)
                return;
            leggi(static_cast<int>(resta.count()));
        }
    }

    // Writes `tasti` in one go, as a terminal sends a paste, or one key.
    void digita(const std::string &tasti) {
        ASSERT_EQ(::write(master, tasti.data(), tasti.size()), static_cast<ssize_t>(tasti.size()));
    }

    // Types `tasti` as a person does, one key at a time: each once the
    // program has read the one before, and a person's pause after that, so
    // that no two keys come together as a paste.
    void batti(const std::vector<std::string> &tasti) {
        for (const std::string &tasto : tasti) {
            digita(tasto);
            letto();
        }
    }

    // Waits until the program has read what was typed (all of it that the
    // terminal hands over), and then for a person's pause.
    void letto() {
        int servo = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(servo, 0);
        for (int i = 0; i < 500; ++i) {
            int attesi = 0;
            if (::ioctl(servo, FIONREAD, &attesi) != 0 || attesi == 0)
                break;
            leggi(10);
        }
        ::close(servo);
        raccogli(40ms);
    }

    // Pastes `testo` into the line and waits until it shows and the program
    // has read it: what the program still had to write before comes first.
    void incolla(const std::string &testo) {
        while (leggi(20)) {
        }
        std::size_t prima = schermo.size();
        digita(testo);
        for (int i = 0; i < 500 && schermo.size() == prima; ++i)
            leggi(10);
        EXPECT_GT(schermo.size(), prima) << "nothing shown for \"" << testo << '"';
        letto();
    }

    // Pastes `testo` into the line, and once it shows, presses Enter.
    void invia(const std::string &testo) {
        incolla(testo);
        digita("\r");
    }

    // The window's size, as a terminal sets it when it is resized.
    void finestra(unsigned short righe, unsigned short colonne) {
        winsize w{};
        w.ws_row = righe;
        w.ws_col = colonne;
        ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &w), 0);
    }

    termios impostazioni() const {
        termios t{};
        ::tcgetattr(master, &t);
        return t;
    }

    bool tasti_singoli() const {
        termios t = impostazioni();
        return (t.c_lflag & (ICANON | ECHO)) == 0;
    }

    // Ready to read a line: readline reads it one key at a time, the
    // terminal's own line editing in its normal mode.
    bool modo_riga() const {
#ifdef QUILLOMARA_CON_READLINE
        return tasti_singoli();
#else
        return modo_normale();
#endif
    }

    bool modo_normale() const {
        termios t = impostazioni();
        return (t.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
    }

    // Waits until the terminal is in the mode asked for; false after 5 s.
    template <typename Condizione> bool attendi(Condizione condizione) {
        for (int i = 0; i < 500; ++i) {
            if (condizione())
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Exit status, or 128 + signal; -1 if it has not ended within 5 s.
    int stato() {
        for (int i = 0; i < 500; ++i) {
            int s = 0;
            pid_t r = ::waitpid(pid, &s, WNOHANG);
            if (r == pid) {
                pid = -1;
                // What it wrote last may still wait in the terminal.
                while (leggi(50)) {
                }
                return WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            }
            if (!leggi(10)) // keep the pty drained
                std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    pid_t pid = -1;
    int master = -1;
    std::string schermo; // everything written to the terminal, as written

  private:
    bool leggi(int attesa_ms) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, attesa_ms) <= 0)
            return false;
        char buf[4096];
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0)
            return false;
        schermo.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    // Runs the program as a job in the foreground; when it stops, takes the
    // terminal back, says so, and on a line "f" gives it back and continues
    // it. Ends with the program's status.
    static int mini_shell() {
        ::signal(SIGTTOU, SIG_IGN);
        pid_t lavoro = ::fork();
        if (lavoro == 0) {
            ::setpgid(0, 0);
            ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
            ::signal(SIGTTOU, SIG_DFL);
            ::execl(QUILLOMARA, QUILLOMARA, static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::setpgid(lavoro, lavoro);
        ::tcsetpgrp(STDIN_FILENO, lavoro);
        for (;;) {
            int s = 0;
            if (::waitpid(lavoro, &s, WUNTRACED) != lavoro)
                return 125;
            if (!WIFSTOPPED(s))
                return WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
            ::write(STDOUT_FILENO, fermato.data(), fermato.size());
            char riga[16];
            ssize_t n = ::read(STDIN_FILENO, riga, sizeof riga);
            if (n <= 0 || riga[0] != 'f')
                return 124;
            ::tcsetpgrp(STDIN_FILENO, lavoro);
            ::kill(-lavoro, SIGCONT);
        }
    }
};

// Waits until the question of the create screen shows and then for as long
// as it takes a person to read it: only a key pressed after that answers it.
void aspetta_domanda(Terminale &t) {
    t.aspetta("continuare (s / n) ?");
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    std::this_thread::sleep_for(400ms);
}

// Shows `contenuto` as the word file on the count screen at a terminal,
// then leaves; returns what the terminal got up to the pause.
std::string conteggio_al_terminale(const std::string &contenuto) {
    prova::Cartella c;
    c.scrivi_parolefile(contenuto);
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("c");
    std::string schermo = t.aspetta(pausa);
    t.digita("x");
    t.aspetta(prompt, 2);
    t.esci();
    return schermo;
}

TEST(Terminale, KeyActsAtOnceWithoutEchoAndTheTerminalIsRestored) {
    prova::Cartella c;
    c.scrivi_parolefile("due parole\n");
    Terminale t(c.lavoro);
    // The prompt is on the screen while the program waits for the key.
    std::string schermo = t.aspetta(prompt);
    EXPECT_EQ(schermo.substr(0, cls.size()), cls);
    EXPECT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));

    t.digita("c"); // no Enter
    schermo = t.aspetta(pausa);
    // Pastes are marked while the key is awaited. Not echoed: the next thing
    // after the prompt is the end of that, then the clear.
    std::size_t dopo = schermo.find(prompt) + prompt.size();
    EXPECT_EQ(schermo.substr(dopo, incolla_on.size() + incolla_off.size() + cls.size()),
              incolla_on + incolla_off + cls);
    EXPECT_NE(schermo.find("due parole\r\n\r\n\r\n\tTotale parole : 2"), std::string::npos);

    t.digita("x");
    t.aspetta(prompt, 2);
    // A stray Ctrl-S is a key like any other: it does not stop the output.
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("\x13");
    t.aspetta(prompt, 3);
    t.digita("E");
    schermo = t.aspetta("Programma terminato");
    EXPECT_TRUE(t.attendi([&] { return t.tasti_singoli(); })); // the pause
    t.digita("x");
    EXPECT_EQ(t.stato(), 0);
    EXPECT_TRUE(t.modo_normale());
    EXPECT_EQ(t.schermo.substr(t.schermo.rfind(cls)), cls + "\r\n\tProgramma terminato\r\n\r\n\t" +
                                                          pausa + incolla_on + incolla_off +
                                                          "\r\n");
}

TEST(Terminale, CursorKeyStartsNothing) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("\x1b[B"); // Down: two codes, two redraws
    t.aspetta(prompt, 3);
    t.digita("\x1bOP"); // F1
    std::string schermo = t.aspetta(prompt, 5);
    EXPECT_EQ(schermo.find("Conteggio"), std::string::npos);
    EXPECT_EQ(schermo.find("Aggiunta"), std::string::npos);
    EXPECT_EQ(schermo.find("Creazione"), std::string::npos);
    EXPECT_EQ(t.conta(cls), 5); // five screens, every one of them the menu
    t.esci();
}

// Escape, then "[A" typed by hand long after: three keys, not a cursor key.
TEST(Terminale, SlowEscapeIsTheEscapeKey) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("\x1b");
    t.aspetta(prompt, 2);
    t.digita("[");
    t.aspetta(prompt, 3);
    t.digita("A");
    t.aspetta("(invio per terminare)\r\n\r\n");
    EXPECT_TRUE(t.attendi([&] { return t.modo_riga(); }));
    t.invia("ciao mondo");
    std::string schermo = t.aspetta(prompt, 4);
    // Typed text is echoed while the line is read.
    EXPECT_NE(schermo.find("ciao mondo\r\n"), std::string::npos) << schermo;
    EXPECT_EQ(c.parolefile(), "ciao mondo\n");
    t.esci();
}

// Ctrl-D on an empty line ends that line read only: nothing is stored and
// the menu waits for a key as usual.
TEST(Terminale, CtrlDAtTheLineStoresNothingAndIsNotRemembered) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    t.aspetta("(invio per terminare)\r\n\r\n");
    EXPECT_TRUE(t.attendi([&] { return t.modo_riga(); }));
    t.digita("\x04");
    t.aspetta(prompt, 2);
    EXPECT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("c");
    t.aspetta("File inesistente!!!");
    EXPECT_EQ(c.parolefile(), std::nullopt);
    t.digita("x");
    t.aspetta(prompt, 3);
    t.esci();
}

struct Interruzione {
    const char *nome;
    int segnale;
    const char *tasto; // typed at the terminal; nothing: sent with kill
};

class Interruzioni : public testing::TestWithParam<Interruzione> {};

void PrintTo(const Interruzione &i, std::ostream *os) {
    *os << i.nome;
}

// Ended while waiting for a key, the program leaves the terminal with echo
// and line editing on, and ends by the signal.
TEST_P(Interruzioni, RestoreTheTerminal) {
    const Interruzione &i = GetParam();
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    if (i.tasto)
        t.digita(i.tasto);
    else
        ::kill(t.pid, i.segnale);
    EXPECT_EQ(t.stato(), 128 + i.segnale);
    EXPECT_TRUE(t.modo_normale());
    // The terminal no longer marks pastes for a program that is gone.
    EXPECT_TRUE(segni_spenti(t.schermo, t.schermo.size())) << t.schermo;
}

// The same while a line is being typed in the add screen: the half line is
// stored by none of them. Ctrl-C typed there only drops the line, as bash
// drops a line, and goes back to the menu, where it ends the program.
TEST_P(Interruzioni, RestoreTheTerminalInTheAddScreen) {
    const Interruzione &i = GetParam();
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    t.aspetta("(invio per terminare)\r\n\r\n");
    ASSERT_TRUE(t.attendi([&] { return t.modo_riga(); }));
    t.digita("mezza riga");
    t.aspetta("mezza riga");
    if (i.tasto)
        t.digita(i.tasto);
    else
        ::kill(t.pid, i.segnale);
    if (i.segnale == SIGINT && i.tasto) {
        t.aspetta(prompt, 2);
        ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
        t.digita(i.tasto);
    }
    EXPECT_EQ(t.stato(), 128 + i.segnale);
    EXPECT_TRUE(t.modo_normale());
    EXPECT_TRUE(segni_spenti(t.schermo, t.schermo.size())) << t.schermo;
    EXPECT_EQ(c.parolefile(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Terminale, Interruzioni,
                         testing::Values(Interruzione{"CtrlC", SIGINT, "\x03"},
                                         Interruzione{"CtrlBackslash", SIGQUIT, "\x1c"},
                                         Interruzione{"Term", SIGTERM, nullptr},
                                         Interruzione{"Hangup", SIGHUP, nullptr}),
                         [](const auto &info) { return std::string(info.param.nome); });

#ifdef __linux__
// Ended before it ever read a key, here while Ctrl-S holds its first screen,
// the program leaves the terminal's settings alone: it never changed them.
TEST(Terminale, EndedBeforeItsFirstKeyLeavesTheSettingsAlone) {
    prova::Cartella c;
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios prima{};
    ASSERT_EQ(::tcgetattr(slave, &prima), 0);
    ASSERT_TRUE(prima.c_iflag & IXON);
    // Held before the program starts, so that its first write waits.
    ASSERT_EQ(::write(master, "\x13", 1), 1);
    pid_t figlio = ::fork();
    ASSERT_GE(figlio, 0);
    if (figlio == 0) {
        ::close(master);
        // The terminal's own session, as forkpty makes it.
        if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0)
            ::_exit(126);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            if (::dup2(slave, fd) < 0)
                ::_exit(126);
        }
        if (::chdir(c.lavoro.c_str()) != 0)
            ::_exit(126);
        ::execl(QUILLOMARA, QUILLOMARA, static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(slave);
    // Its signal handlers are in place once it writes: it waits in write()
    // on standard output.
    const std::string in_scrittura = std::to_string(SYS_write) + " 0x1 ";
    bool attende = false;
    for (int i = 0; i < 500 && !attende; ++i) {
        std::ifstream chiamata("/proc/" + std::to_string(figlio) + "/syscall");
        std::string riga;
        std::getline(chiamata, riga);
        attende = riga.starts_with(in_scrittura);
        if (!attende)
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(attende) << "never held in its first write";
    ::kill(figlio, SIGTERM);
    int stato = 0;
    ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
    EXPECT_TRUE(WIFSIGNALED(stato) && WTERMSIG(stato) == SIGTERM);
    termios dopo{};
    ASSERT_EQ(::tcgetattr(master, &dopo), 0);
    EXPECT_EQ(dopo.c_iflag, prima.c_iflag);
    EXPECT_EQ(dopo.c_oflag, prima.c_oflag);
    EXPECT_EQ(dopo.c_cflag, prima.c_cflag);
    EXPECT_EQ(dopo.c_lflag, prima.c_lflag);
    ::close(master);
}
#endif

// At a terminal the word file's control bytes are shown in caret notation:
// a title sequence cannot rename the window, and a cursor report request
// cannot make the terminal type into the program. UTF-8, tabs and the
// program's own texts are untouched, and the total counts the file's bytes.
TEST(Terminale, FileControlBytesAreShownNotObeyed) {
    std::string schermo = conteggio_al_terminale(
        std::string("\x1b]0;TITOLO\x07 citt\xc3\xa0\tvia\n\x1b[6n") + '\0' + "\x7f\x01 fine\n");
    EXPECT_NE(schermo.find("^[]0;TITOLO^G citt\xc3\xa0\tvia\r\n^[[6n^@^?^A fine\r\n\r\n\r\n"
                           "\tTotale parole : 4\r\n"),
              std::string::npos)
        << schermo;
    EXPECT_EQ(schermo.find("\x1b]"), std::string::npos);
    EXPECT_EQ(schermo.find("\x1b[6n"), std::string::npos);
}

// A file of Windows lines: the carriage return is a plain line end at a
// terminal, not shown as ^M.
TEST(Terminale, CarriageReturnIsShownAsItIs) {
    std::string schermo = conteggio_al_terminale("uno\r\ndue\r\n");
    EXPECT_NE(schermo.find("uno\r\r\ndue\r\r\n\r\n\r\n\tTotale parole"), std::string::npos)
        << schermo;
    EXPECT_EQ(schermo.find("^M"), std::string::npos);
}

// A carriage return at the end of a block waits for the next block's first
// byte: before a newline it is a line end, before anything else ^M.
TEST(Terminale, CarriageReturnAcrossABlockEdge) {
    const std::size_t blocco = blocco_conto;
    std::string schermo = conteggio_al_terminale(std::string(blocco - 1, 'x') + "\r\n" +
                                                 std::string(blocco - 2, 'y') + "\rz\n");
    EXPECT_NE(schermo.find("xx\r\r\nyy"), std::string::npos);
    EXPECT_NE(schermo.find("yy^Mz\r\n\r\n\r\n\tTotale parole : 2\r\n"), std::string::npos);
    EXPECT_EQ(volte(schermo, "^M"), 1);
}

// The console's key reads at a terminal, with bytes that arrive as a table
// says: how long after the one before (or after the driver is ready for
// keys), and what. Runs tests/tasti.cpp with `passi` in a pseudo-terminal
// and returns what it wrote, without the marks that turn bracketed paste on
// and off, line ends as \n; nothing when this machine was too slow to keep
// to the table (a wait that came out more than 15 ms longer).
struct Arrivo {
    int dopo_ms;
    std::string byte;
};

std::optional<std::string> tasti_al_terminale(const char *passi,
                                              const std::vector<Arrivo> &arrivi) {
    int master = -1;
    pid_t figlio = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (figlio < 0)
        throw std::runtime_error("forkpty failed");
    if (figlio == 0) {
        ::execl(TASTI, TASTI, passi, static_cast<char *>(nullptr));
        ::_exit(127);
    }
    auto pronto = [&] {
        for (int i = 0; i < 500; ++i) {
            termios t{};
            if (::tcgetattr(master, &t) == 0 && (t.c_lflag & ICANON) == 0)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    };
    EXPECT_TRUE(pronto());
    bool in_tempo = true;
    auto prima = std::chrono::steady_clock::now();
    for (const Arrivo &a : arrivi) {
        std::this_thread::sleep_for(std::chrono::milliseconds(a.dopo_ms));
        auto ora = std::chrono::steady_clock::now();
        in_tempo = in_tempo && ora - prima <= std::chrono::milliseconds(a.dopo_ms + 15);
        EXPECT_EQ(::write(master, a.byte.data(), a.byte.size()),
                  static_cast<ssize_t>(a.byte.size()));
        prima = std::chrono::steady_clock::now();
    }
    std::string uscita;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            break;
        char buf[4096];
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0)
            break;
        uscita.append(buf, static_cast<std::size_t>(n));
    }
    // A driver still waiting for a key after 5 s of silence read fewer keys
    // than the table gives: it is ended, and the test fails.
    int stato = 0;
    if (::waitpid(figlio, &stato, WNOHANG) != figlio) {
        ::kill(figlio, SIGKILL);
        ::waitpid(figlio, &stato, 0);
    }
    ::close(master);
    EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0) << uscita;
    std::string pulita;
    for (std::size_t i = 0; i < uscita.size(); ++i) {
        if (uscita.compare(i, incolla_on.size(), incolla_on) == 0 ||
            uscita.compare(i, incolla_off.size(), incolla_off) == 0) {
            i += incolla_on.size() - 1;
        } else if (uscita.compare(i, 2, "\r\n") != 0) {
            pulita += uscita[i];
        }
    }
    if (!in_tempo)
        return std::nullopt;
    return pulita;
}

struct ArriviCaso {
    const char *nome;
    const char *passi;
    std::vector<Arrivo> arrivi;
    std::string letto;
};

void PrintTo(const ArriviCaso &c, std::ostream *os) {
    *os << c.nome;
}

const std::string pausa_letta = pausa + "\n";

const ArriviCaso arrivi[] = {
    // Alt and a letter is the Windows console's two codes, never the letter.
    {"AltLetterIsTwoCodes",
     "kkk",
     {{0, "\x1b"
          "e"},
      {100, "x"}},
     "00 12 78 "},
    {"AltDigit",
     "kk",
     {{0, "\x1b"
          "1"}},
     "00 02 "},
    // The home row from its first key, the bottom row, and with Shift the
    // same keys.
    {"AltLetterRows",
     "kkkk",
     {{0, "\x1b"
          "a"},
      {100, "\x1b"
            "m"}},
     "00 1e 00 32 "},
    {"AltShiftLetter",
     "kkkk",
     {{0, "\x1b"
          "A"},
      {100, "\x1b"
            "Z"}},
     "00 1e 00 2c "},
    // Space and ~ are the ends of the printable keys; ESC and DEL together
    // are no key, but a paste.
    {"AltSpace", "kkk", {{0, "\x1b "}, {100, "x"}}, "00 39 78 "},
    {"AltTilde", "kk", {{0, "\x1b~"}}, "00 00 "},
    {"EscapeThenDelIsAPaste", "kk", {{0, "\x1b\x7f"}, {100, "x"}}, "1b 78 "},
    {"EscapeThenControlIsAPaste", "kk", {{0, "\x1b\x1f"}, {100, "x"}}, "1b 78 "},
    // ESC [ and ESC O that no more follows are no Alt key either.
    {"EscapeBracketThenSilence", "kk", {{0, "\x1b["}, {700, "x"}}, "1b 78 "},
    {"EscapeOThenSilence", "kk", {{0, "\x1bO"}, {700, "x"}}, "1b 78 "},
    {"EscapeThenLetterApart", "kk", {{0, "\x1b"}, {200, "e"}}, "1b 65 "},
    // Ctrl-V is a key, not the driver's "take the next key as it is".
    {"CtrlVIsAKey", "kk", {{0, "\x16"}, {100, "x"}}, "16 78 "},
    // A cursor key whose bytes come slowly, as over ssh or a serial line.
    {"CursorKeySplitAt80ms", "kk", {{0, "\x1b"}, {80, "[C"}}, "e0 4d "},
    {"CursorKeySplitAt300msAfterItsBracket",
     "kkk",
     {{0, "\x1b["}, {300, "A"}, {100, "x"}},
     "e0 48 78 "},
    // A paste that nothing marks is one key that chooses nothing, at a key
    // read and at a pause; typing is keys.
    {"UnmarkedPasteIsOneKey", "kk", {{0, "amore mio\r"}, {100, "x"}}, "1b 78 "},
    {"UnmarkedPasteEndsAPause", "pk", {{0, "sono qui"}, {100, "x"}}, pausa_letta + " 78 "},
    {"CursorKeyThenPasteIsAPaste", "kk", {{0, "\x1b[Aciao"}, {100, "x"}}, "1b 78 "},
    {"TypingIsKeys", "kkk", {{0, "a"}, {40, "c"}, {40, "e"}}, "61 63 65 "},
    {"Utf8KeyIsNoPaste", "kk", {{0, "\xc3\xa9"}, {40, "x"}}, "c3 78 "},
    {"EscapeAloneIsKnownAfter100ms", "kk", {{0, "\x1b"}, {130, "["}}, "1b 5b "},
};

class Arrivi : public testing::TestWithParam<ArriviCaso> {};

TEST_P(Arrivi, ReadAsTheTerminalSendsThem) {
    const ArriviCaso &c = GetParam();
    // A run that did not keep to the table proves nothing either way: it
    // is run again.
    for (int volta = 0; volta < 5; ++volta) {
        if (std::optional<std::string> letto = tasti_al_terminale(c.passi, c.arrivi)) {
            EXPECT_EQ(*letto, c.letto);
            return;
        }
    }
    GTEST_SKIP() << "this machine never kept to the table's times";
}

INSTANTIATE_TEST_SUITE_P(Terminale, Arrivi, testing::ValuesIn(arrivi),
                         [](const auto &info) { return std::string(info.param.nome); });

// Word files from other programs at a terminal: exactly their text between
// the heading and the total, nothing hidden and no byte-order mark.
class Altrove : public testing::TestWithParam<altrove::File> {};

TEST_P(Altrove, ShownAsText) {
    const altrove::File &f = GetParam();
    std::string schermo = conteggio_al_terminale(f.prima);
    const std::string titolo = "Contenuto del file : \r\n\r\n";
    const std::string totale = std::string("\r\n\r\n\tTotale parole : ") + f.totale + "\r\n";
    std::size_t inizio = schermo.find(titolo), fine = schermo.find(totale);
    ASSERT_NE(inizio, std::string::npos) << schermo;
    ASSERT_NE(fine, std::string::npos) << schermo;
    inizio += titolo.size();
    std::string atteso; // the terminal turns each newline into CR LF
    for (char b : f.schermo)
        atteso += b == '\n' ? std::string("\r\n") : std::string(1, b);
    EXPECT_EQ(schermo.substr(inizio, fine - inizio), atteso);
}

INSTANTIATE_TEST_SUITE_P(Terminale, Altrove, testing::ValuesIn(altrove::file),
                         [](const auto &info) { return std::string(info.param.nome); });

// An environment variable set for the programs started while it lives, and
// then put back as it was.
class Variabile {
  public:
    Variabile(const char *nome, const std::string &valore) : nome(nome) {
        if (const char *prima = std::getenv(nome))
            vecchio = prima;
        ::setenv(nome, valore.c_str(), 1);
    }
    ~Variabile() {
        if (vecchio)
            ::setenv(nome, vecchio->c_str(), 1);
        else
            ::unsetenv(nome);
    }
    Variabile(const Variabile &) = delete;
    Variabile &operator=(const Variabile &) = delete;

  private:
    const char *nome;
    std::optional<std::string> vecchio;
};

// Starts the program in `t` under the fault library, with the fault variable
// `nome` set to `valore` for it alone.
void con_guasto(std::optional<Terminale> &t, const char *nome, const char *valore,
                const std::filesystem::path &cartella, bool shell = false,
                const char *term = nullptr) {
    Variabile libreria("LD_PRELOAD", GUASTO_LIB);
    Variabile ordine("ASAN_OPTIONS", "verify_asan_link_order=0");
    Variabile guasto(nome, valore);
    t.emplace(cartella, shell, -1, term);
}

// Far more control bytes than the output buffer holds, each shown as two:
// every one comes out, and the buffer's bound holds (the sanitizer build runs
// this too). They go out as the rest of the screen does, a full buffer at a
// time, not a write each: the fault library counts the writes.
TEST(Terminale, ManyControlBytesAllShown) {
    const int quanti = 10000;
    prova::Cartella c;
    std::filesystem::path scritture = c.radice / "scritture";
    std::string schermo;
    {
        Variabile libreria("LD_PRELOAD", GUASTO_LIB);
        Variabile ordine("ASAN_OPTIONS", "verify_asan_link_order=0");
        Variabile conta("GUASTO_SCRITTURE", scritture.string());
        schermo = conteggio_al_terminale(std::string(quanti, '\x01') + " fine\n");
    }
    EXPECT_EQ(volte(schermo, "^A"), quanti);
    EXPECT_NE(schermo.find("^A^A fine\r\n\r\n\r\n\tTotale parole : 2"), std::string::npos);
    // 20,000 bytes of carets through a buffer of 4 KiB, and the session's
    // few screens.
    long volte_scritto = std::stol(prova::leggi(scritture));
    EXPECT_GT(volte_scritto, 5);
    EXPECT_LT(volte_scritto, 40);
}

// A key of more than one byte or code at the question is one key: it
// cancels, the pause after it waits for a key of its own, and the menu after
// that waits too. "é" has a second byte; F9 has two codes, 0 and the C of the
// count screen.
struct TastoAllaDomanda {
    const char *nome, *tasto;
};

class TastiAllaDomanda : public testing::TestWithParam<TastoAllaDomanda> {};

TEST_P(TastiAllaDomanda, CancelAndLeaveNothingBehind) {
    prova::Cartella c;
    c.scrivi_parolefile("resta\n");
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("n");
    aspetta_domanda(t);
    t.digita(GetParam().tasto);
    t.aspetta(pausa);
    EXPECT_NE(t.schermo.find("Creazione annullata"), std::string::npos);
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.raccogli(200ms);
    EXPECT_EQ(t.conta(prompt), 1); // still in the pause
    t.digita("x");
    t.aspetta(prompt, 2);
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.raccogli(200ms);
    EXPECT_EQ(t.conta("Conteggio delle parole"), 0);
    t.esci();
    EXPECT_EQ(c.parolefile(), "resta\n");
}

INSTANTIATE_TEST_SUITE_P(Terminale, TastiAllaDomanda,
                         testing::Values(TastoAllaDomanda{"Utf8", "\xc3\xa9"},
                                         TastoAllaDomanda{"F9", "\x1b[20~"}),
                         [](const auto &info) { return std::string(info.param.nome); });

#ifdef __linux__
// The processor time a process has used so far, in milliseconds.
long processore_ms(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string riga;
    std::getline(stat, riga);
    // The name, in parentheses, may hold spaces: the fields after it are
    // the state, then 10 more, then user and system time in ticks.
    std::istringstream campi(riga.substr(riga.rfind(')') + 1));
    std::string campo;
    for (int i = 0; i < 11; ++i)
        campi >> campo;
    long utente = 0, sistema = 0;
    campi >> utente >> sistema;
    return (utente + sistema) * 1000 / ::sysconf(_SC_CLK_TCK);
}

// The moments after the question shows, in which no key answers it, are
// waited out, not spent spinning: it takes the processor next to nothing.
TEST(Terminale, QuestionIsWaitedForWithoutWork) {
    prova::Cartella c;
    c.scrivi_parolefile("resta\n");
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    long prima = processore_ms(t.pid);
    t.digita("n");
    aspetta_domanda(t);
    // A quarter of a second goes by in all; spinning would take most of it.
    EXPECT_LT(processore_ms(t.pid) - prima, 80);
    t.digita("n");
    t.aspetta(pausa);
    t.digita("x");
    t.aspetta(prompt, 2);
    t.esci();
}
#endif

// A terminal whose TERM is "dumb" gets no escape sequence at all: a form feed
// clears its screen. Keys are still read one at a time, and the file's
// control bytes are still shown in caret notation.
TEST(Terminale, DumbTerminalGetsNoEscapeSequence) {
    prova::Cartella c;
    c.scrivi_parolefile("uno \x1b[6n\n");
    Terminale t(c.lavoro, false, -1, "dumb");
    t.aspetta(prompt);
    EXPECT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("c");
    t.aspetta(pausa);
    t.digita("x");
    t.aspetta(prompt, 2);
    t.esci();
    EXPECT_EQ(t.schermo.find('\x1b'), std::string::npos) << t.schermo;
    EXPECT_EQ(t.conta("\f"), 4); // menu, count, menu, exit
    EXPECT_NE(t.schermo.find("uno ^[[6n\r\n\r\n\r\n\tTotale parole : 2"), std::string::npos);
}

// A dumb terminal, which gets no marks for pastes, still gets the prompt
// again after Ctrl-Z and fg: on a line of its own.
TEST(Terminale, DumbTerminalShowsThePromptAgainAfterCtrlZ) {
    prova::Cartella c;
    Terminale t(c.lavoro, true, -1, "dumb");
    t.aspetta(prompt);
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("\x1a");
    t.aspetta(fermato);
    t.digita("f\r");
    t.aspetta("\r\n\t" + prompt, 2);
    t.esci();
    EXPECT_EQ(t.schermo.find('\x1b'), std::string::npos) << t.schermo;
}

// A stop or a Ctrl-C that comes just as the program starts to wait for a
// key (the fault library raises it there, before the wait) is acted on at
// once all the same: after fg the screen is drawn again, and Ctrl-C in the
// add screen goes back to the menu, without waiting for another key. So is
// a Ctrl-C typed the moment the add screen shows (the fault library holds
// the program after the write that shows it until the key has come): the
// line is ready to be read before the screen shows, and the program goes
// on.
TEST(Terminale, SignalJustBeforeTheWaitIsActedOnAtOnce) {
    const struct {
        const char *guasto, *valore;
        bool shell;
        const char *term;
        const char *tasti;
        const char *nell_aggiunta; // typed once the add screen shows
    } casi[] = {
        // The menu's first wait; then fg.
        {"GUASTO_ATTESA", "1:TSTP", true, nullptr, "", nullptr},
        // The line's first wait in the add screen, read with the terminal's
        // own editing, where Ctrl-C comes as a signal.
        {"GUASTO_ATTESA", "2:INT", false, "dumb", "a", nullptr},
        {"GUASTO_TIENI", "(invio per terminare)", false, nullptr, "a", "\x03"},
    };
    for (const auto &caso : casi) {
        SCOPED_TRACE(caso.valore);
        prova::Cartella c;
        c.scrivi_parolefile("resta\n");
        std::optional<Terminale> t;
        con_guasto(t, caso.guasto, caso.valore, c.lavoro, caso.shell, caso.term);
        t->aspetta(prompt);
        if (caso.shell) {
            t->aspetta(fermato);
            t->digita("f\r");
        }
        t->digita(caso.tasti);
        if (caso.nell_aggiunta) {
            t->aspetta("(invio per terminare)\r\n\r\n");
            t->digita(caso.nell_aggiunta);
        }
        t->aspetta(prompt, 2);
        t->esci();
        EXPECT_EQ(c.parolefile(), "resta\n");
    }
}

// Without its wake-up pipe (no descriptor left for one), the program waits
// for keys as it did before it had one: each key acts, once.
TEST(Terminale, WithoutTheWakeUpPipeKeysStillAct) {
    prova::Cartella c;
    c.scrivi_parolefile("due parole\n");
    std::optional<Terminale> t;
    con_guasto(t, "GUASTO", "pipe:1:EMFILE", c.lavoro);
    t->aspetta(prompt);
    t->digita("c");
    t->aspetta(pausa);
    EXPECT_NE(t->schermo.find("Totale parole : 2"), std::string::npos);
    t->digita("x");
    t->aspetta(prompt, 2);
    t->esci();
    EXPECT_EQ(t->conta("Totale parole"), 1);
}

// Standard output redirected to a file (quillomara > log) at a terminal: the
// line is read with the terminal's own editing, which echoes it where it is
// typed, and not with a line editor, which would draw it into the file.
TEST(Riga, OutputToAFileLeavesTheLineToTheTerminal) {
    prova::Cartella c;
    const std::filesystem::path log = c.lavoro / "schermi.log";
    int uscita = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(uscita, 0);
    Terminale t(c.lavoro, false, uscita);
    ::close(uscita);
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("a");
    ASSERT_TRUE(t.attendi([&] { return t.modo_normale(); }));
    t.digita("ciao");
    t.aspetta("ciao");
    t.digita("\r");
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    EXPECT_EQ(c.parolefile(), "ciao\n");
    t.digita("e");
    ASSERT_TRUE(t.attendi(
        [&] { return prova::leggi(log).find("Programma terminato") != std::string::npos; }));
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("x");
    EXPECT_EQ(t.stato(), 0);
}

// Standard output is a pipe whose reader goes away while the program, in key
// mode, waits to write to it: the program ends by SIGPIPE as before, but with
// the terminal's settings given back first.
TEST(Terminale, BrokenPipeInKeyModeRestoresTheTerminal) {
    prova::Cartella c;
    c.scrivi_parolefile("poche parole\n");
    int tubo[2];
    // Close-on-exec, so that the program holds no reading end of its own.
    ASSERT_EQ(::pipe2(tubo, O_CLOEXEC), 0);
    Terminale t(c.lavoro, false, tubo[1]);
    // Read the first menu, to the prompt, so that the pipe is empty.
    std::string letto;
    char buf[4096];
    while (letto.find(prompt) == std::string::npos) {
        ssize_t n = ::read(tubo[0], buf, sizeof buf);
        ASSERT_GT(n, 0);
        letto.append(buf, static_cast<std::size_t>(n));
    }
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    // Fill the pipe in whole pages, free one and fill it to within a byte:
    // the count screen's clear (a form feed into a pipe) still fits, and the
    // rest of the screen, written in key mode at the pause, waits.
    // The test writes through a description of its own: O_NONBLOCK on the one
    // the program shares would make the program's writes fail instead of wait.
    ::close(tubo[1]);
    int riempi =
        ::open(("/proc/self/fd/" + std::to_string(tubo[0])).c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(riempi, 0);
    const std::string pagina(4096, 'p');
    while (::write(riempi, pagina.data(), pagina.size()) > 0) {
    }
    ASSERT_EQ(::read(tubo[0], buf, sizeof buf), 4096);
    ASSERT_EQ(::write(riempi, pagina.data(), 4095), 4095);
    ::close(riempi);
    t.digita("c");
    // Give it time to block in that write, in key mode, then go away.
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(t.tasti_singoli());
    ::close(tubo[0]);
    EXPECT_EQ(t.stato(), 128 + SIGPIPE);
    EXPECT_TRUE(t.modo_normale());
}

// Ctrl-Z while a key is awaited gives the terminal back as it was; after fg
// keys are read one at a time without echo again.
TEST(Terminale, CtrlZAndForeground) {
    prova::Cartella c;
    Terminale t(c.lavoro, true);
    t.aspetta(prompt);
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("\x1a");
    std::string schermo = t.aspetta(fermato);
    EXPECT_TRUE(t.modo_normale());
    // Pastes are no longer marked for the shell, and are again after fg.
    EXPECT_TRUE(segni_spenti(schermo, schermo.find(fermato))) << schermo;
    t.digita("f\r");
    EXPECT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.aspetta(incolla_on, t.conta(incolla_on) + 1);
    t.digita("n");
    schermo = t.aspetta(pausa);
    EXPECT_NE(schermo.find("File creato correttamente"), std::string::npos);
    // "f" was echoed by the shell's line read; "n" by nobody.
    EXPECT_EQ(schermo.find(prompt + "n"), std::string::npos);
    // The menu after the pause: the screen drawn again after fg showed the
    // prompt once more already.
    int menu_visti = t.conta(prompt);
    t.digita("x");
    t.aspetta(prompt, menu_visti + 1);
    t.esci();
    EXPECT_TRUE(t.modo_normale());
}

// ------------------------------------------------ typed and pasted lines

// Waits for the add screen to read its line.
void apri_aggiunta(Terminale &t, int volte = 1) {
    t.aspetta("(invio per terminare)\r\n\r\n", volte);
    EXPECT_TRUE(t.attendi([&] { return t.modo_riga(); }));
}

// Cursor and editing keys edit the line and are never stored as bytes.
TEST(Riga, EditingKeysAreNeverStored) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    // Left, Left, X, Home, Y, End, Z, and Up and Down with no history.
    t.batti({"c", "i",      "a",      "o",      "\t",      "m",      "o", "n",
             "d", "o",      "\x1b[D", "\x1b[D", "X",       "\x1b[H", "Y", "\x1b[F",
             "Z", "\x1b[A", "\x1b[B", "\x1bOD", "\x1b[3~", "\r"});
    t.aspetta(prompt, 2);
    std::optional<std::string> file = c.parolefile();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->find('\x1b'), std::string::npos) << *file;
#ifdef QUILLOMARA_CON_READLINE
    // Left once more then Delete: the Z goes.
    EXPECT_EQ(file, "Yciao\tmonXdo\n");
#else
    EXPECT_EQ(file, "ciao\tmondoXYZ\n");
#endif
    t.esci();
}

#if !defined(QUILLOMARA_CON_READLINE) || defined(QUILLOMARA_CON_GNU_READLINE)
// Ctrl-Space (a zero byte), on an empty line or after text, never ends the
// line or the input: only Enter ends it. In the terminal's own editing it is
// a control byte, which no line stores; GNU readline sets its mark with it.
TEST(Riga, ZeroByteTypedDoesNotEndTheLine) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    const std::string zero(1, '\0');
    t.batti({zero, "u", "n", "o", zero, "d", "u", "e", "\r"});
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "unodue\n");
    t.esci();
}
#endif

// When the terminal's input ends (every read gives nothing from the second
// on, as once the terminal is gone) while a line is read, nothing is stored
// and the program goes through its exit screen and ends.
TEST(Riga, InputEndedInTheLineEndsTheProgram) {
    prova::Cartella c;
    std::optional<Terminale> t;
    con_guasto(t, "GUASTO_ENTRATA", "2:0", c.lavoro);
    t->aspetta(prompt);
    t->digita("a");
    apri_aggiunta(*t);
    // A whole line, so that the terminal's own editing hands it over too.
    t->digita("uno\r");
    t->aspetta("Programma terminato");
    // The pause waits until the terminal has something to read again.
    ASSERT_TRUE(t->attendi([&] { return t->tasti_singoli(); }));
    t->digita("x");
    EXPECT_EQ(t->stato(), 0);
    EXPECT_TRUE(t->modo_normale());
    EXPECT_EQ(c.parolefile(), std::nullopt);
}

#ifndef QUILLOMARA_CON_READLINE
// An escape sequence cut short, or ended by @, takes no key that follows it:
// only keys' sequences are dropped.
TEST(Riga, BrokenEscapeSequenceTakesNoKeyAfterIt) {
    const std::pair<std::vector<std::string>, std::string> casi[] = {
        {{"u", "\x1b[@", "n", "o", "\r"}, "uno\n"},
        {{"u", "\x1b[", "\xc3\xa8", "\r"}, "u\xc3\xa8\n"},
        {{"u", "\x1b[", "\r"}, "u\n"},
    };
    for (const auto &[tasti, salvato] : casi) {
        prova::Cartella c;
        Terminale t(c.lavoro);
        t.aspetta(prompt);
        t.digita("a");
        apri_aggiunta(t);
        t.batti(tasti);
        t.aspetta(prompt, 2);
        EXPECT_EQ(c.parolefile(), salvato);
        t.esci();
    }
}
#endif

#ifdef QUILLOMARA_CON_READLINE
// Escape, then [ (the start of a key's sequence), then Enter, typed by hand:
// the sequence that Enter breaks is dropped, Enter ends the line, and
// nothing of them goes into the file. A paste in the next line is still one
// text.
TEST(Riga, KeysReadAheadAfterEscapeAreNoPaste) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.batti({"x", "\x1b", "[", "\r"});
    t.aspetta(prompt, 2);
    t.digita("a");
    apri_aggiunta(t, 2);
    t.batti({"y"});
    t.invia("z\rw");
    t.aspetta(prompt, 3);
    EXPECT_EQ(c.parolefile(), "x\nyz\nw\n");
    t.esci();
}
#endif

#ifdef QUILLOMARA_CON_READLINE
// Escape alone, then silence: the line editor takes the next key typed with Alt
// (Escape then b is Alt-b, a word back), but a cursor key or a paste after
// it is still a cursor key or a paste, and none of their bytes is stored.
struct DopoEscape {
    const char *nome;
    std::vector<std::string> tasti; // each written at once: a key or a paste
    const char *salvato;
};

const DopoEscape dopo_escape[] = {
    {"TypedKeyIsAlt", {"b", "y"}, "yx\n"},
    {"CursorKey", {"\x1b[D", "y"}, "yx\n"},
    {"MarkedPaste", {"\x1b[200~yzw\x1b[201~"}, "xyzw\n"},
    {"UnmarkedPaste", {"yzw"}, "xyzw\n"},
};

class DopoEscapi : public testing::TestWithParam<DopoEscape> {};

void PrintTo(const DopoEscape &d, std::ostream *os) {
    *os << d.nome;
}

TEST_P(DopoEscapi, NoSequenceIsStored) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.batti({"x", "\x1b"});
    t.raccogli(700ms); // past the wait for the rest of a sequence
    t.batti(GetParam().tasti);
    t.digita("\r");
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), GetParam().salvato);
    t.esci();
}

INSTANTIATE_TEST_SUITE_P(Riga, DopoEscapi, testing::ValuesIn(dopo_escape),
                         [](const auto &info) { return std::string(info.param.nome); });
#endif

// Ctrl-C drops a pasted line that Enter has not ended yet, its first lines
// too, and goes back to the menu.
TEST(Riga, CtrlCDropsAnUnfinishedPaste) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.incolla("uno\rdue");
    t.digita("\x03");
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), std::nullopt);
    t.esci();
}

// The text of a paste's mark typed by hand, as the first keys of a run, is
// text: no paste starts, and Ctrl-C in the next line still drops it.
TEST(Riga, MarkTypedByHandIsText) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.batti({"[", "2", "0", "0", "~", "\r"});
    t.aspetta(prompt, 2);
    t.digita("a");
    apri_aggiunta(t, 2);
    t.batti({"x", "\x03"});
    t.aspetta(prompt, 3);
    EXPECT_EQ(c.parolefile(), "[200~\n");
    EXPECT_EQ(t.conta("\a"), 0);
    t.esci();
}

#ifdef QUILLOMARA_CON_READLINE
// Backspace takes back a whole UTF-8 character, and Up brings back a line
// added earlier in this run.
TEST(Riga, Utf8BackspaceAndHistory) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.batti({"p", "e", "r", "\xc3\xb2", "\x7f", "\xc3\xb3", " ", "s", "\xc3\xac", "\r"});
    t.aspetta(prompt, 2);
    t.digita("a");
    apri_aggiunta(t, 2);
    t.batti({"\x1b[A", "!", "\r"});
    t.aspetta(prompt, 3);
    EXPECT_EQ(c.parolefile(), "per\xc3\xb3 s\xc3\xac\nper\xc3\xb3 s\xc3\xac!\n");
    t.esci();
}
#endif

// Enter on an empty line stores an empty line; Up then brings back the line
// before it, since an empty line is not remembered.
TEST(Riga, EmptyLineIsStoredButNotRemembered) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.invia("uno");
    t.aspetta(prompt, 2);
    t.digita("a");
    apri_aggiunta(t, 2);
    t.batti({"\r"});
    t.aspetta(prompt, 3);
#ifdef QUILLOMARA_CON_READLINE
    t.digita("a");
    apri_aggiunta(t, 3);
    t.batti({"\x1b[A", "\r"});
    t.aspetta(prompt, 4);
    EXPECT_EQ(c.parolefile(), "uno\n\nuno\n");
#else
    EXPECT_EQ(c.parolefile(), "uno\n\n");
#endif
    t.esci();
}

#ifdef QUILLOMARA_CON_GNU_READLINE
// A CR typed as itself (Ctrl-V, Ctrl-M) is a control byte, which no line
// stores, and Ctrl-J (a line feed) still ends the line.
TEST(Riga, TypedCrIsNotStoredAndCtrlJEndsTheLine) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.batti({"a", "\x16", "\r", "b", "\n"});
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "ab\n");
    t.esci();
}
#endif

// A paste at the menu, and at the question, is one key that chooses nothing,
// marked or not: "Bonsai" neither opens the create screen nor answers its
// question, and "sono qui" does not empty the file.
struct IncollatoAlMenu {
    const char *nome;
    std::string al_menu, alla_domanda;
};

void PrintTo(const IncollatoAlMenu &c, std::ostream *os) {
    *os << c.nome;
}

class IncollatiAlMenu : public testing::TestWithParam<IncollatoAlMenu> {};

TEST_P(IncollatiAlMenu, ChooseNothing) {
    const IncollatoAlMenu &caso = GetParam();
    prova::Cartella c;
    c.scrivi_parolefile("resta\n");
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita(caso.al_menu);
    t.aspetta(prompt, 2);
    t.digita("n");
    aspetta_domanda(t);
    t.digita(caso.alla_domanda);
    t.aspetta(pausa);
    EXPECT_NE(t.schermo.find("Creazione annullata"), std::string::npos);
    t.digita("x");
    t.aspetta(prompt, 3);
    EXPECT_EQ(t.conta("Creazione del file"), 1);
    EXPECT_EQ(c.parolefile(), "resta\n");
    t.esci();
}

INSTANTIATE_TEST_SUITE_P(Riga, IncollatiAlMenu,
                         testing::Values(IncollatoAlMenu{"Marked", "\x1b[200~Bonsai\r\x1b[201~",
                                                         "\x1b[200~s\x1b[201~"},
                                         IncollatoAlMenu{"Unmarked", "Bonsai\r", "sono qui"}),
                         [](const auto &info) { return std::string(info.param.nome); });

// A paste whose end marker never comes ends at the first silence.
TEST(Riga, PasteWithoutItsEndDoesNotHang) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("\x1b[200~cane");
    t.aspetta(prompt, 2);
    t.digita("c");
    t.aspetta(pausa);
    t.digita("x");
    t.aspetta(prompt, 3);
    t.esci();
}

// Keys that come in one read with the menu key belong to the line: shown,
// and stored with what follows.
// "a" and then "ciao", typed as fast as a person types: the A is a key, and
// what follows it is the line's.
TEST(Riga, KeysTypedRightAfterTheMenuKeyAreTheLines) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    // Once the program has read the A, and a person's pause after it, so
    // that a slow machine cannot join the two into a paste.
    t.batti({"a"});
    t.digita("ciao");
    std::string schermo = t.aspetta("ciao");
    EXPECT_GT(schermo.find("ciao"), schermo.find("(invio per terminare)"));
    EXPECT_TRUE(t.attendi([&] { return t.modo_riga(); }));
    t.invia(" mondo");
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "ciao mondo\n");
    t.esci();
}

// "n" and "s" in one read: the question waits for a key pressed once it
// shows, and the file is not emptied.
// "n" and "s" 50 ms apart: the question shows in between, but nobody reads it
// in 50 ms, so the s is no answer to it.
TEST(Riga, QuestionIsNotAnsweredByAKeyTypedBeforeItCouldBeRead) {
    prova::Cartella c;
    c.scrivi_parolefile("resta\n");
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("n");
    std::this_thread::sleep_for(50ms);
    t.digita("s");
    aspetta_domanda(t);
    EXPECT_EQ(t.schermo.find("ricreato"), std::string::npos);
    EXPECT_EQ(c.parolefile(), "resta\n");
    t.digita("n");
    t.aspetta("Creazione annullata");
    t.digita("x");
    t.aspetta(prompt, 2);
    t.esci();
    EXPECT_EQ(c.parolefile(), "resta\n");
}

// A key pressed while a long file scrolls by does not end the pause: the
// total stays on the screen until a key is pressed after it shows.
TEST(Riga, KeyTypedDuringALongEchoDoesNotEndThePause) {
    prova::Cartella c;
    c.scrivi_parolefile(std::string(1 << 20, 'x') + " fine\n");
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    // The test reads nothing meanwhile, so the echo waits on a full terminal
    // while "z" comes.
    t.digita("c");
    std::this_thread::sleep_for(100ms);
    t.digita("z");
    t.aspetta(pausa);
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    // "c" ends the pause, and "e" at the menu then ends the program. Had "z"
    // ended the pause, "c" would count again and "e" end that pause. "c"
    // comes a person's pause after "z" could be read, so that the two are
    // never taken for a paste.
    t.letto();
    t.digita("c");
    t.aspetta(prompt, 2);
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("e");
    t.aspetta("Programma terminato");
    EXPECT_EQ(t.conta("Conteggio delle parole"), 1) << "the pause ended by a key typed before it";
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("x");
    EXPECT_EQ(t.stato(), 0);
}

// C1 controls, raw or in UTF-8, are shown in cat -v's M- notation, and act
// on nothing; a letter whose UTF-8 form holds such a byte (ě: C4 9B) is a
// letter. Other bytes that are no UTF-8 are shown as cat -v shows them too,
// up to the last C1 control (9F) and from the first byte past them (A0).
TEST(Terminale, C1ControlsAreShownNotObeyed) {
    std::string schermo = conteggio_al_terminale("a\x9b"
                                                 "6n \xc2\x9d"
                                                 "2;T\xc2\x9c \xc4\x9b\x80 \xc2\xa0"
                                                 " \x9f\xa0\xff\xe8!\n");
    EXPECT_NE(schermo.find("aM-^[6n M-^]2;TM-^\\ \xc4\x9bM-^@ \xc2\xa0 M-^_M- M-^?M-h!\r\n"),
              std::string::npos)
        << schermo;
    EXPECT_EQ(schermo.find('\x9b'), schermo.find("\xc4\x9b") + 1);
}

// A UTF-8 character, or a C1 control in UTF-8, cut by the edge between two
// blocks of the file is shown whole.
TEST(Terminale, CharacterAcrossABlockEdgeIsShownWhole) {
    const std::size_t blocco = blocco_conto;
    std::string schermo = conteggio_al_terminale(std::string(blocco - 1, 'x') + "\xc3\xa9 " +
                                                 std::string(blocco - 3, 'y') + "\xc2\x9b z\n");
    EXPECT_NE(schermo.find("xx\xc3\xa9 yy"), std::string::npos);
    EXPECT_NE(schermo.find("yyM-^[ z\r\n"), std::string::npos);
    EXPECT_EQ(schermo.find("M-^C"), std::string::npos);
}

// After Ctrl-Z and fg the pause prompt is on the screen again.
TEST(Terminale, CtrlZAtAPauseShowsThePromptAgain) {
    prova::Cartella c;
    c.scrivi_parolefile("uno due\n");
    Terminale t(c.lavoro, true);
    t.aspetta(prompt);
    t.digita("c");
    t.aspetta(pausa);
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("\x1a");
    t.aspetta(fermato);
    t.digita("f\r");
    std::string schermo = t.aspetta(pausa, 2);
    EXPECT_GT(schermo.rfind(pausa), schermo.find(fermato));
    EXPECT_NE(schermo.find("Totale parole : 2", schermo.find(fermato)), std::string::npos);
    EXPECT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("x");
    t.aspetta(prompt, 2);
    // Drawn again once only: the next screens come as usual.
    t.digita("c");
    t.aspetta("Totale parole", 3);
    EXPECT_EQ(volte(t.schermo.substr(0, t.schermo.rfind("Totale parole")), prompt), 2);
    t.aspetta(pausa, 3);
    t.digita("x");
    t.aspetta(prompt, 3);
    t.esci();
}

// Counts a file at a terminal, stops the program at the pause with Ctrl-Z
// and brings it back with fg. Gives what the program wrote since it last
// cleared the screen, up to the stop, and what it wrote after fg.
std::pair<std::string, std::string> fermato_alla_pausa(const std::string &contenuto) {
    prova::Cartella c;
    c.scrivi_parolefile(contenuto);
    Terminale t(c.lavoro, true);
    t.aspetta(prompt);
    t.digita("c");
    t.aspetta(pausa);
    EXPECT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    std::string prima = t.schermo.substr(t.schermo.rfind(cls));
    t.digita("\x1a");
    t.aspetta(fermato);
    std::size_t ripresa = t.schermo.size();
    t.digita("f\r");
    // The shell's own line, echoed, then the program again.
    t.aspetta("f\r\n");
    ripresa = t.schermo.find("f\r\n", ripresa) + 3;
    // The prompt, and pastes marked again right after it, as the first time.
    t.aspetta(pausa + incolla_on, 2);
    std::string dopo = t.schermo.substr(ripresa);
    t.digita("x");
    t.aspetta(prompt, 2);
    t.esci();
    return {prima, dopo};
}

// A screen of up to 64 KiB is drawn again whole after Ctrl-Z and fg; after a
// longer one, only a new line and its last line, where the pause prompt is.
TEST(Terminale, CtrlZAfterALongScreenDrawsItsLastLine) {
    constexpr std::size_t limite = std::size_t{64} * 1024;
    // The bytes the program wrote: the terminal puts a CR before each LF.
    auto scritti = [](const std::string &schermo) { return schermo.size() - volte(schermo, "\n"); };
    auto contenuto = [](std::size_t lunga) {
        std::string testo;
        for (int i = 0; i < 9000; ++i)
            testo += "parola\n";
        return testo + std::string(lunga, 'x') + "\n";
    };
    // The same words, the same screen, but for the length of the last one.
    std::size_t misura = scritti(fermato_alla_pausa(contenuto(100)).first);
    ASSERT_LT(misura, limite);
    std::size_t pieno = 100 + limite - misura;

    auto [intero, ridisegno] = fermato_alla_pausa(contenuto(pieno));
    EXPECT_EQ(scritti(intero), limite);
    // Pastes are marked again first, then the screen is drawn.
    EXPECT_EQ(ridisegno.substr(0, incolla_on.size() + cls.size()), incolla_on + cls);
    EXPECT_NE(ridisegno.find("Totale parole : 9001"), std::string::npos);

    auto [lungo, ultima] = fermato_alla_pausa(contenuto(pieno + 1));
    EXPECT_EQ(scritti(lungo), limite + 1);
    std::string riga = lungo.substr(lungo.rfind('\n') + 1);
    EXPECT_NE(riga.find(pausa), std::string::npos);
    EXPECT_EQ(ultima, incolla_on + "\r\r\n" + riga);
    EXPECT_EQ(ultima.find("Totale parole"), std::string::npos);
}

// A long screen leaves no mark on the next: the menu after it is drawn again
// whole after Ctrl-Z and fg.
TEST(Terminale, CtrlZAtTheMenuAfterALongScreenDrawsItWhole) {
    prova::Cartella c;
    c.scrivi_parolefile(std::string(100 * 1024, 'x') + "\n");
    Terminale t(c.lavoro, true);
    t.aspetta(prompt);
    t.digita("c");
    t.aspetta(pausa);
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("x");
    t.aspetta(prompt, 2);
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    std::string menu = t.schermo.substr(t.schermo.rfind(cls));
    t.digita("\x1a");
    t.aspetta(fermato);
    std::size_t ripresa = t.schermo.size();
    t.digita("f\r");
    t.aspetta(prompt, 3);
    EXPECT_NE(t.schermo.find(menu, ripresa), std::string::npos) << t.schermo.substr(ripresa);
    t.esci();
}

// Ctrl-Z while a long file is still being shown, out of key mode: after fg
// the rest of it comes, the terminal stays in its normal mode, nothing is
// drawn again, and at the end the terminal is left as it was.
TEST(Terminale, CtrlZWhileAFileIsShownChangesNoSetting) {
    prova::Cartella c;
    std::string contenuto;
    for (int i = 0; i < 50000; ++i)
        contenuto += "parola\n";
    c.scrivi_parolefile(contenuto);
    Terminale t(c.lavoro, true);
    t.aspetta(prompt);
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("c");
    // Nothing is read from here on: the program fills the terminal's queue
    // and waits in its write, with key mode left behind.
    ASSERT_TRUE(t.attendi([&] { return t.modo_normale(); }));
    t.digita("\x1a");
    t.aspetta(fermato);
    EXPECT_TRUE(t.modo_normale());
    t.digita("f\r");
    t.aspetta(pausa);
    // The terminal itself drops what waited in its queue at Ctrl-Z; the rest
    // comes after fg.
    EXPECT_NE(t.schermo.find("parola\r\n\r\n\r\n\tTotale parole : 50000", t.schermo.find(fermato)),
              std::string::npos);
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.raccogli(100ms);
    EXPECT_EQ(t.conta(pausa), 1);
    t.digita("x");
    t.aspetta(prompt, 2);
    t.esci();
}

// After Ctrl-Z and fg in the add screen, the line typed so far is shown
// again and can still be edited.
TEST(Terminale, CtrlZInTheAddScreenKeepsTheLine) {
    prova::Cartella c;
    Terminale t(c.lavoro, true);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.digita("mezza");
    t.aspetta("mezza");
    t.digita("\x1a");
    t.aspetta(fermato);
    EXPECT_TRUE(t.modo_normale());
    t.digita("f\r");
    t.aspetta("Inserisci un testo libero", 2);
    EXPECT_TRUE(t.attendi([&] { return t.modo_riga(); }));
#ifdef QUILLOMARA_CON_READLINE
    t.aspetta("mezza", 2);
    t.invia(" riga");
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "mezza riga\n");
#else
    // The terminal's own line editing gave the half line to the shell.
    t.invia("riga");
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "riga\n");
#endif
    // Stopped again at the menu: the terminal is given back to the shell as
    // the first time, the menu is drawn again, and the line, stored and
    // done with, is not.
    t.digita("\x1a");
    t.aspetta(fermato, 2);
    EXPECT_TRUE(t.modo_normale());
    t.digita("f\r");
    t.aspetta(prompt, 3);
    t.esci();
    EXPECT_EQ(t.schermo.find("riga", t.schermo.rfind(fermato)), std::string::npos);
}

// Under a locale that is not UTF-8 (LC_ALL=C, as in containers and cron) the
// line is still edited as UTF-8, as the word file is: Backspace takes the
// whole à (the terminal's own editing too, told that the input is UTF-8),
// and with a line editor a letter typed before è goes before all of it.
TEST(Riga, Utf8EditingUnderTheCLocale) {
    prova::Cartella c;
    Terminale t(c.lavoro, false, -1, nullptr, "C");
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
#ifndef QUILLOMARA_CON_READLINE
    EXPECT_TRUE(t.impostazioni().c_iflag & IUTF8);
#endif
    t.batti({"c", "i", "t", "t", "\xc3\xa0", "\x7f", "\r"});
    t.aspetta(prompt, 2);
#ifdef QUILLOMARA_CON_READLINE
    t.digita("a");
    apri_aggiunta(t, 2);
    t.batti({"c", "a", "f", "f", "\xc3\xa8", "\x1b[D", "X", "\r"});
    t.aspetta(prompt, 3);
    EXPECT_EQ(c.parolefile(), "citt\ncaffX\xc3\xa8\n");
#else
    EXPECT_EQ(c.parolefile(), "citt\n");
    // Only while the line is read.
    EXPECT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    EXPECT_FALSE(t.impostazioni().c_iflag & IUTF8);
#endif
    t.esci();
}

// A paste whose end mark never comes is over once it falls silent: the
// line can be typed on and stored.
TEST(Riga, PasteWithoutItsEndInTheLineEndsInSilence) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.digita("\x1b[200~uno");
    std::this_thread::sleep_for(200ms);
    t.invia(" due");
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "uno due\n");
    t.esci();
}

#ifdef QUILLOMARA_CON_READLINE
// Ctrl-L draws the whole add screen again: the header, the title, the
// instruction and the line, which can then be finished.
TEST(Riga, CtrlLDrawsTheWholeAddScreen) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.digita("mezza");
    t.aspetta("mezza");
    std::size_t prima = t.schermo.size();
    t.digita("\x0c");
    t.aspetta("mezza", 2);
    std::string dopo = t.schermo.substr(prima);
    std::size_t pulito = dopo.find(cls);
    ASSERT_NE(pulito, std::string::npos) << dopo;
    EXPECT_LT(pulito, dopo.find("Programma Quillomara"));
    EXPECT_LT(dopo.find("Programma Quillomara"), dopo.find("Aggiunta di parole nel file"));
    EXPECT_LT(dopo.find("Aggiunta di parole nel file"), dopo.find("(invio per terminare)"));
    EXPECT_LT(dopo.find("(invio per terminare)"), dopo.find("mezza"));
    t.invia(" riga");
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "mezza riga\n");
    t.esci();
}

// A window made narrower while the menu is up is measured again for the
// next line: a line longer than the window then takes two rows, and Ctrl-A
// goes up one to its start.
TEST(Riga, WindowResizedAtTheMenuIsMeasuredForTheLine) {
    prova::Cartella c;
    Terminale t(c.lavoro, false, -1, "xterm");
    t.finestra(24, 80);
    t.aspetta(prompt);
    // A first line read at 80 columns, dropped with Ctrl-C.
    t.digita("a");
    apri_aggiunta(t);
    t.digita("\x03");
    t.aspetta(prompt, 2);
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.finestra(24, 40);
    t.digita("a");
    apri_aggiunta(t, 2);
    t.incolla(std::string(60, 'x'));
    std::size_t prima = t.schermo.size();
    t.digita("\x01");
    t.raccogli(300ms);
    EXPECT_EQ(t.schermo.substr(prima), "\x1b[A\r");
    t.digita("\x03");
    t.aspetta(prompt, 3);
    t.esci();
}
#endif

#ifdef QUILLOMARA_CON_GNU_READLINE
// The line holds 199 bytes at the most, as it is typed and as it is pasted:
// a key past them rings the bell and goes nowhere, a paste goes in up to
// them, never splitting a UTF-8 character. What Enter stores is what was
// shown, and Up brings back just that.
TEST(Riga, LineIsHeldTo199Bytes) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    const std::string pieno(198, 'x');
    // Pasted, then typed: é does not fit after 198 bytes, y does, z does
    // not: two bells. (The screen wraps the long line, so it is not looked
    // for whole.)
    t.incolla(pieno);
    t.batti({"\xc3\xa9", "y", "z"});
    t.aspetta("\a", 2);
    std::size_t prima = t.schermo.size();
    t.digita("\r");
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), pieno + "y\n");
    EXPECT_EQ(t.schermo.find("troppo lungo", prima), std::string::npos);
    // A paste past the limit: in up to it, the 2-byte letter left out whole.
    t.digita("a");
    apri_aggiunta(t, 2);
    t.digita("\x1b[200~" + std::string(197, 'p') + "q\xc3\xa8 dopo\x1b[201~");
    t.aspetta("pq");
    t.aspetta("\a", 3);
    // The paste is over: once there is room again, typed keys go in. The
    // cut paste is noted once the line is stored.
    t.batti({"\x7f", "q", "\r"});
    t.aspetta("Testo troppo lungo: salvati solo i primi 198 byte!!!");
    t.digita("x");
    t.aspetta(prompt, 3);
    // Up brings back the stored line; Enter stores it again, whole.
    t.digita("a");
    apri_aggiunta(t, 3);
    t.batti({"\x1b[A", "\r"});
    t.aspetta(prompt, 4);
    const std::string incollata = std::string(197, 'p') + "q\n";
    EXPECT_EQ(c.parolefile(), pieno + "y\n" + incollata + incollata);
    t.esci();
}

// At a full line the keys that send escape sequences still act, and count
// nothing: Alt and a letter, a sequence that ends in @, an arrow as a
// terminal in application mode sends it. A letter typed after the first two
// does not fit.
TEST(Riga, KeysAtAFullLineStillAct) {
    const std::string pieno = std::string(198, 'x') + "y";
    const std::pair<std::vector<std::string>, std::string> casi[] = {
        {{"\x1b"
          "b",
          "z"},
         pieno},
        {{"\x1b[@", "z"}, pieno},
        {{"\x1bOD", "\x7f"}, std::string(197, 'x') + "y"},
        {{" "}, pieno},
        {{"\x1f"}, ""},
    };
    for (const auto &[tasti, salvato] : casi) {
        SCOPED_TRACE(tasti[0].substr(1));
        prova::Cartella c;
        Terminale t(c.lavoro);
        t.aspetta(prompt);
        t.digita("a");
        apri_aggiunta(t);
        t.incolla("\x1b[200~" + pieno + "\x1b[201~");
        t.batti(tasti);
        t.digita("\r");
        t.aspetta(prompt, 2);
        EXPECT_EQ(c.parolefile(), salvato + "\n");
        t.esci();
    }
}

// A paste up to the limit counts every byte that readline puts into the
// line, and no byte twice: a character whose last byte is 0x80 or 0xBF
// fills it exactly, and so do DEL, ~, a Ctrl-C byte (text in a paste, no
// key) and bytes that start no character.
// What comes after them does not fit, with no word of a cut, and a character
// of the lowest or the highest lead byte that does not fit is left out whole.
TEST(Riga, PasteCountsEachByteOnce) {
    const std::string p197(197, 'p'), p198(198, 'p');
    struct Caso {
        std::string incollato, salvato;
        bool tagliato;
    };
    const Caso casi[] = {
        {p197 + "\xc3\x80", p197 + "\xc3\x80", false},
        {p197 + "\xc2\xbf", p197 + "\xc2\xbf", false},
        // Control bytes in a paste are no text, and take no room.
        {p198 + "\x7fq", p198 + "q", false},
        {p198 + "\x03q", p198 + "q", false},
        {p198 + "~q", p198 + "~", true},
        {p197 + "\xc0\xc1q", p197 + "\xc0\xc1", true},
        {p198 + "\xf5q", p198 + "\xf5", true},
        {p198 + "\xc2\xa0", p198, true},
        {std::string(196, 'p') + "\xf4\x8f\xbf\xbf", std::string(196, 'p'), true},
    };
    for (const auto &[incollato, salvato, tagliato] : casi) {
        SCOPED_TRACE(incollato.substr(196));
        prova::Cartella c;
        Terminale t(c.lavoro);
        t.aspetta(prompt);
        t.digita("a");
        apri_aggiunta(t);
        t.incolla("\x1b[200~" + incollato + "\x1b[201~");
        t.digita("\r");
        if (tagliato) {
            t.aspetta("Testo troppo lungo");
            t.digita("x");
        }
        t.aspetta(prompt, 2);
        EXPECT_EQ(c.parolefile(), salvato + "\n");
        EXPECT_EQ(t.conta("troppo lungo"), tagliato ? 1 : 0);
        EXPECT_EQ(t.conta("\a"), tagliato ? 1 : 0);
        t.esci();
    }
}

// A terminal set to Latin-1 sends è, °, À as one byte each: each is one
// byte of the line, whatever UTF-8 character it could start or finish. At
// the limit each is left out with a bell, and takes no other key with it:
// Backspace, a lone ° and the keys after it go on as usual, in this line and
// the next.
TEST(Riga, LoneBytesAtTheLimitTakeNoOtherKeyWithThem) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    // Such a byte is taken alone once the rest of a character has not come
    // for 50 ms: these keys come further apart than a person's 40 ms.
    auto latino = [&t](const std::vector<std::string> &tasti) {
        for (const std::string &tasto : tasti) {
            t.batti({tasto});
            t.raccogli(100ms);
        }
    };
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.incolla(std::string(197, 'x'));
    latino({"\xe8", "\x7f", "\xb0", "\xf0", "\x80", "\xbf", "\x80", "\xb0", "\xf0", "\xc0"});
    t.aspetta("\a", 6);
    t.digita("\r");
    t.aspetta(prompt, 2);
    // Each byte is one in the line: Backspace takes back the first, and the
    // last six find no room.
    std::string prima = std::string(197, 'x') + "\xb0\xf0\n";
    EXPECT_EQ(c.parolefile(), prima);
    // A line dropped with Ctrl-C just after a byte left out: the next line
    // starts afresh.
    t.digita("a");
    apri_aggiunta(t, 2);
    t.incolla(std::string(197, 'x'));
    latino({"\xe8", "\x03"});
    t.aspetta(prompt, 3);
    t.digita("a");
    apri_aggiunta(t, 3);
    latino({"\xb0", "\r"});
    t.aspetta(prompt, 4);
    EXPECT_EQ(c.parolefile(), prima + "\xb0\n");
    t.esci();
}
#endif

#ifndef QUILLOMARA_CON_GNU_READLINE
// Where the line editor cannot hold the line to 199 bytes (the terminal's
// own editing, libedit), a longer line is cut, and the screen says so and
// waits for a key, so that it can be read.
TEST(Riga, LongLineIsCutWithAWord) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.invia(std::string(250, 'x'));
    t.aspetta("Testo troppo lungo: salvati solo i primi 199 byte!!!\r\n\r\n\t" + pausa);
    EXPECT_EQ(t.conta(prompt), 1);
    t.digita("x");
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), std::string(199, 'x') + "\n");
    t.esci();
}
#endif

// A paste in the add screen is one text, marked by the terminal or not (GNU
// screen, a serial console, tmux's paste-buffer without -p): its line ends
// kept, none added for the one it ends with, and Enter stores it. Nothing of
// it is taken for menu keys.
struct Incollato {
    const char *nome;
    std::string incollato, salvato;
};

void PrintTo(const Incollato &c, std::ostream *os) {
    *os << c.nome;
}

class Incollati : public testing::TestWithParam<Incollato> {};

TEST_P(Incollati, AreOneTextInTheAddScreen) {
    const Incollato &caso = GetParam();
    prova::Cartella c;
    c.scrivi_parolefile("prima\n");
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    // The terminal is asked to mark pastes in the line too.
    t.aspetta(incolla_on, 2);
    t.incolla(caso.incollato);
    t.digita("\r");
    t.aspetta(prompt, 2);
    // The Enter was the line's: the next key opens the count screen from
    // the second menu, not from a third.
    t.digita("c");
    t.aspetta("Totale parole");
    EXPECT_EQ(volte(t.schermo.substr(0, t.schermo.find("Conteggio")), prompt), 2);
    EXPECT_EQ(c.parolefile(), "prima\n" + caso.salvato);
    EXPECT_EQ(t.schermo.find("Creazione"), std::string::npos);
    t.digita("x");
    t.aspetta(prompt, 3);
    t.esci();
}

const Incollato incollati[] = {
#ifdef QUILLOMARA_CON_GNU_READLINE
    {"Marked", "\x1b[200~uno due\rInsomma\r\ntre\r\x1b[201~", "uno due\nInsomma\ntre\n"},
#else
    // The terminal makes a CR a newline of its own, so no CR LF here.
    {"Marked", "\x1b[200~uno due\rInsomma\rtre\r\x1b[201~", "uno due\nInsomma\ntre\n"},
#endif
    // Text inside a paste that looks like its end mark, but has no ESC, is
    // text: the paste goes on.
    {"MarkLikeTextInside", "\x1b[200~a[201~b\rc\x1b[201~", "a[201~b\nc\n"},
    // Line feeds alone (tmux's paste-buffer -p -r, a terminal that sends them).
    {"MarkedWithLineFeeds", "\x1b[200~uno\ndue\x1b[201~", "uno\ndue\n"},
    {"ThreeLines", "uno due\rseconda riga\requilibrio", "uno due\nseconda riga\nequilibrio\n"},
    {"EndingWithALineEnd", "quarta\rcon fine\r", "quarta\ncon fine\n"},
    // One byte after the last line end: the terminal's own editing holds it
    // alone in its line.
    {"OneByteAfterTheLastLine", "uno\rx", "uno\nx\n"},
#ifdef QUILLOMARA_CON_GNU_READLINE
    {"CrLf", "uno\r\ndue", "uno\ndue\n"},
#else
    // The terminal makes the CR a newline of its own.
    {"CrLf", "uno\r\ndue", "uno\n\ndue\n"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Riga, Incollati, testing::ValuesIn(incollati),
                         [](const auto &info) { return std::string(info.param.nome); });

// Keys that reach the program together, as over a slow link, still edit:
// only a line end among them is a paste's. Backspace twice and a letter in
// one write, then Left twice and a letter, then Home (as ESC [ 1 ~), a
// letter, End (as ESC [ 4 ~) and a letter.
TEST(Riga, BunchedKeysEditAsTyped) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.batti({"c", "a", "f", "f", "e", "!"});
    for (const char *insieme : {"\x7f\x7f"
                                "e",
                                "\x1b[D\x1b[DX", "\x1b[1~Y\x1b[4~Z"}) {
        t.digita(insieme);
        t.letto();
    }
    t.digita("\r");
    t.aspetta(prompt, 2);
#ifdef QUILLOMARA_CON_READLINE
    EXPECT_EQ(c.parolefile(), "YcafXfeZ\n");
#else
    // The terminal's own editing has no cursor keys: their sequences go.
    EXPECT_EQ(c.parolefile(), "caffeXYZ\n");
#endif
    t.esci();
}

// The Linux console's F1 to F5 (ESC [ [ A to E) are keys, never letters in
// the line, typed one by one or bunched.
TEST(Riga, LinuxFunctionKeysAreNoText) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.batti({"x", "\x1b[[A", "y", "\x1b[[C", "z"});
    t.digita("w\x1b[[Ev\x1b[[B");
    t.letto();
    t.digita("\r");
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "xyzwv\n");
    t.esci();
}

// Keys typed while the program is busy (a slow disk syncs the line just
// added) wait for it, and then act one by one as typed: "a", "due" and Enter
// open the add screen and store "due", and the e of "due" chooses nothing.
TEST(Riga, KeysTypedWhileBusyAreTypedKeys) {
    prova::Cartella c;
    std::optional<Terminale> t;
    con_guasto(t, "GUASTO_LENTO", "5", c.lavoro);
    t->aspetta(prompt);
    t->digita("a");
    apri_aggiunta(*t);
    t->batti({"u", "n", "o", "\r"});
    // The sync holds until these five bytes wait.
    t->digita("adue\r");
    t->aspetta(prompt, 3);
    EXPECT_EQ(c.parolefile(), "uno\ndue\n");
    EXPECT_EQ(t->conta("Programma terminato"), 0);
    t->esci();
}

// Ctrl-C while a long file scrolls by stops the listing and goes back to the
// menu, with no total; the program goes on.
TEST(Terminale, CtrlCStopsTheListing) {
    prova::Cartella c;
    std::string riga = "una riga di parole\n";
    std::string contenuto;
    while (contenuto.size() < (std::size_t{4} << 20))
        contenuto += riga;
    c.scrivi_parolefile(contenuto);
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("c");
    t.aspetta("Contenuto del file");
    // Not read further: the program waits with its output, and Ctrl-C comes
    // while the listing is under way.
    t.digita("\x03");
    t.aspetta(prompt, 2);
    EXPECT_EQ(t.conta("Totale parole"), 0);
    EXPECT_EQ(t.conta(pausa), 0);
    t.digita("c");
    t.aspetta(pausa);
    EXPECT_EQ(t.conta("Totale parole : " + std::to_string(4 * (contenuto.size() / riga.size()))),
              1);
    t.digita("x");
    t.aspetta(prompt, 3);
    t.esci();
}

// Ctrl-C at the question answers no: the file is left alone, and the
// program goes on.
TEST(Terminale, CtrlCAtTheQuestionIsNo) {
    prova::Cartella c;
    c.scrivi_parolefile("resta\n");
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("n");
    aspetta_domanda(t);
    t.digita("\x03");
    t.aspetta("Creazione annullata");
    t.aspetta(pausa);
    t.digita("x");
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "resta\n");
    t.esci();
}

// After a paste the line is edited as before it: Backspace takes back the
// key typed last, and is never stored.
TEST(Riga, EditingGoesOnAfterAPaste) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.incolla("uno\rdo");
    t.batti({"x", "\x7f", "\r"});
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "uno\ndo\n");
    t.esci();
}

// An unmarked paste longer than one read of the terminal comes in pieces,
// one right after the other: it is one text all the same, held to the line's
// limit, and none of it is taken for menu keys.
TEST(Riga, LongUnmarkedPasteIsOneText) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.incolla("uno\r" + std::string(5000, 'x') + "\rdue");
    t.digita("\r");
    // The rest is cut, and the user told once the line is stored.
    t.aspetta("Testo troppo lungo: salvati solo i primi 199 byte!!!\r\n\r\n\t" + pausa);
    t.digita("x");
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "uno\n" + std::string(195, 'x') + "\n");
    t.esci();
}

} // namespace
