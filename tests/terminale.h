// What the terminal tests share: the program at a real terminal, a
// pseudo-terminal with keys typed into it one at a time, and what a person
// would see on it. Each test file that includes this is a program of its own.
#pragma once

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
// Cursor home and the screen blank; the terminal's history (ESC [ 3 J) is
// left alone.
const std::string cls = "\x1b[H\x1b[2J";
const std::string pausa = "Premere un tasto per continuare . . . ";
// Bracketed paste, on while a key or a line is read and off after it.
const std::string incolla_on = "\x1b[?2004h", incolla_off = "\x1b[?2004l";

// Whether the terminal was told to stop marking pastes after it was last told
// to mark them, in what was written before `fine`.
inline bool segni_spenti(const std::string &schermo, std::size_t fine) {
    std::size_t acceso = schermo.rfind(incolla_on, fine);
    return acceso != std::string::npos && schermo.find(incolla_off, acceso) < fine;
}

// The line a tiny job-control shell writes when the program stops.
const std::string fermato = "[fermato]";

// How many times `testo` stands in `schermo`.
inline int volte(const std::string &schermo, const std::string &testo) {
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
    // With `locale`, LC_ALL is set to it instead of a UTF-8 one. With
    // `ingresso`, those input flags of the terminal are set too, and with
    // `minimo` its VMIN, and with `interruzione` its interrupt character, and
    // with `spenti` those local flags turned off, as stty would set them
    // before the program starts.
    explicit Terminale(const std::filesystem::path &cartella, bool shell = false, int uscita = -1,
                       const char *term = nullptr, const char *locale = "C.UTF-8",
                       tcflag_t ingresso = 0, int minimo = -1, int interruzione = -1,
                       tcflag_t spenti = 0) {
        pid_t figlio = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (figlio < 0)
            throw std::runtime_error("forkpty failed");
        if (figlio == 0) {
            if (ingresso != 0 || minimo >= 0 || interruzione >= 0 || spenti != 0) {
                termios modo{};
                if (::tcgetattr(STDIN_FILENO, &modo) != 0)
                    ::_exit(123);
                modo.c_iflag |= ingresso;
                modo.c_lflag &= ~spenti;
                if (minimo >= 0)
                    modo.c_cc[VMIN] = static_cast<cc_t>(minimo);
                if (interruzione >= 0)
                    modo.c_cc[VINTR] = static_cast<cc_t>(interruzione);
                if (::tcsetattr(STDIN_FILENO, TCSANOW, &modo) != 0)
                    ::_exit(123);
            }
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
inline void aspetta_domanda(Terminale &t) {
    t.aspetta("continuare (s / n) ?");
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    std::this_thread::sleep_for(400ms);
}

// Shows `contenuto` as the word file on the count screen at a terminal,
// then leaves; returns what the terminal got up to the pause.
inline std::string conteggio_al_terminale(const std::string &contenuto) {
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
inline void con_guasto(std::optional<Terminale> &t, const char *nome, const char *valore,
                       const std::filesystem::path &cartella, bool shell = false,
                       const char *term = nullptr) {
    Variabile libreria("LD_PRELOAD", GUASTO_LIB);
    Variabile ordine("ASAN_OPTIONS", "verify_asan_link_order=0");
    Variabile guasto(nome, valore);
    t.emplace(cartella, shell, -1, term);
}

// Starts the program in `t` with its input as the fault library's table of
// arrivals `tabella` (GUASTO_ARRIVI), and waits for the menu to wait for a
// key: what the test then types is the table's.
inline void con_arrivi(std::optional<Terminale> &t, const std::string &tabella,
                       const std::filesystem::path &cartella) {
    con_guasto(t, "GUASTO_ARRIVI", tabella.c_str(), cartella);
    t->aspetta(prompt);
    EXPECT_TRUE(t->attendi([&] { return t->tasti_singoli(); }));
}

// Waits for the add screen to read its line.
inline void apri_aggiunta(Terminale &t, int volte = 1) {
    t.aspetta("(invio per terminare)\r\n\r\n", volte);
    EXPECT_TRUE(t.attendi([&] { return t.modo_riga(); }));
}

// Starts the program in `t` under the fault library, as con_guasto does, and
// opens the add screen: the line it then reads is the one under test.
inline void aggiunta_con_guasto(std::optional<Terminale> &t, const char *nome, const char *valore,
                                const std::filesystem::path &cartella) {
    con_guasto(t, nome, valore, cartella);
    t->aspetta(prompt);
    t->digita("a");
    apri_aggiunta(*t);
}

} // namespace
