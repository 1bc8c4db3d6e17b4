// The program at a real terminal: keys at the menu, the question and the
// pauses, the screens, and the signals, in a pseudo-terminal.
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
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "terminale.h"

namespace {

using namespace std::chrono_literals;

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

// Each of the console's waits at its edge, in a table of byte arrivals on
// the fault library's clock, so that no machine's speed can move a case
// across an edge. After the first bytes, "a" comes `dopo_ms` later: while a
// wait still takes it (as the rest of a key, or as more of a paste) it opens
// nothing, and once the wait is over it is the menu key that opens the add
// screen. The edge is each wait's own time, and then the 10 ms in which more
// input makes a key the start of a paste. A "c" 100 ms after the "a" shows
// which: only from the menu does it open the count screen.
struct Bordo {
    const char *nome;
    std::string primi;
    int dopo_ms;
    bool aggiunta; // the "a" opened the add screen
};

void PrintTo(const Bordo &b, std::ostream *os) {
    *os << b.nome;
}

class Bordi : public testing::TestWithParam<Bordo> {};

TEST_P(Bordi, EachWaitEndsAtItsTime) {
    const Bordo &b = GetParam();
    prova::Cartella c;
    c.scrivi_parolefile("uno\n");
    std::optional<Terminale> t;
    std::string tabella =
        std::to_string(b.primi.size()) + ":0,1:" + std::to_string(b.dopo_ms) + ",1:100";
    con_arrivi(t, tabella, c.lavoro);
    t->digita(b.primi + "ac");
    if (b.aggiunta) {
        t->aspetta("(invio per terminare)");
        EXPECT_EQ(t->conta("Totale parole"), 0);
    } else {
        t->aspetta("Totale parole");
        EXPECT_EQ(t->conta("(invio per terminare)"), 0);
    }
}

const Bordo bordi[] = {
    // Escape alone is known after 100 ms of silence.
    {"EscapeThenKeyWithinAPaste", "\x1b", 110, false},
    {"EscapeThenKey", "\x1b", 111, true},
    // Escape in another form (modifyOtherKeys' Shift+Escape) is taken as the
    // ESC it stands for, and waits as that does.
    {"OtherEscapeThenKeyWithinAPaste", "\x1b[27;2;27~", 110, false},
    {"OtherEscapeThenKey", "\x1b[27;2;27~", 111, true},
    // Once ESC [ has come, the rest of a sequence may take 500 ms.
    {"SequenceThenKeyWithinAPaste", "\x1b[", 510, false},
    {"SequenceThenKey", "\x1b[", 511, true},
    // A marked paste whose end mark never comes is over after 50 ms.
    {"UnendedPasteThenKeyWithinIt", "\x1b[200~x", 60, false},
    {"UnendedPasteThenKey", "\x1b[200~x", 61, true},
    // A key followed within 10 ms by more is a paste.
    {"KeyThenKeyAsAPaste", "x", 10, false},
    {"KeyThenKey", "x", 11, true},
};

INSTANTIATE_TEST_SUITE_P(Terminale, Bordi, testing::ValuesIn(bordi),
                         [](const auto &info) { return std::string(info.param.nome); });

// Keys typed ahead are those there when the menu begins to wait; a paste
// that comes a moment later, once the menu shows, is a paste, which chooses
// nothing. On the fault library's clock: the pause's key, then "ns" 11 ms
// on, just after the wait that tells that key from a paste (10 ms) and
// with the menu's look at what was typed ahead.
TEST(Terminale, APasteRightAfterTheMenuShowsIsNoKeysTypedAhead) {
    prova::Cartella c;
    c.scrivi_parolefile("resta\n");
    std::optional<Terminale> t;
    con_arrivi(t, "1:0,1:100,2:11", c.lavoro);
    t->digita("cxns");
    // The menu after the pause, and again after the paste.
    t->aspetta(prompt, 3);
    EXPECT_EQ(t->conta("Creazione"), 0);
    EXPECT_EQ(c.parolefile(), "resta\n");
    t->esci();
}

// A NUL (Ctrl-Space) that comes within 10 ms of a key is more of a paste,
// as any byte is: "c" and then NUL 5 ms on, on the fault library's clock,
// open nothing, and the "a" 100 ms later opens the add screen.
TEST(Terminale, ANulRightAfterAKeyMakesItAPaste) {
    prova::Cartella c;
    c.scrivi_parolefile("uno\n");
    std::optional<Terminale> t;
    con_arrivi(t, "1:0,1:5,1:100", c.lavoro);
    t->digita(std::string("c\0a", 3));
    t->aspetta("(invio per terminare)");
    EXPECT_EQ(t->conta("Conteggio"), 0);
}

// The question takes no key that comes within 250 ms after it shows, on the
// fault library's clock: after the menu key, which is known as no paste 10
// ms on, an "s" 260 ms later is dropped, and the question still waits (the
// "c" after it answers no); 261 ms later it answers, and the file is
// emptied. So is an "s" 1 ms after one that came 259 ms on: its time is the
// question's last moment, which the wait takes to its end.
TEST(Terminale, TheQuestionTakesAKeyOnlyAfterItsTime) {
    struct Caso {
        const char *tabella;
        std::string tasti;
        bool risposta;
    };
    for (const Caso &caso :
         {Caso{"1:0,1:260,1:100", "nsc", false}, Caso{"1:0,1:261,1:100", "nsc", true},
          Caso{"1:0,1:259,1:1,1:100", "nssc", false}}) {
        SCOPED_TRACE(caso.tabella);
        prova::Cartella c;
        c.scrivi_parolefile("tre parole qui\n");
        std::optional<Terminale> t;
        con_arrivi(t, caso.tabella, c.lavoro);
        t->digita(caso.tasti);
        if (!caso.risposta) {
            t->aspetta("Creazione annullata");
            EXPECT_EQ(c.parolefile(), "tre parole qui\n");
        } else {
            t->aspetta("Il file e' stato ricreato");
            EXPECT_EQ(c.parolefile(), "");
        }
    }
}

// A change of the window's size while Escape waits for what may follow it
// does not make the wait endless: Escape alone still times out, and "a" 200
// ms after the resize is a key of its own, which opens the add screen (not
// Alt and "a", which chooses nothing, so that the "c" after it would open
// the count screen), as in Terminale/Bordi.
TEST(Terminale, EscapeAloneTimesOutThoughTheWindowChangedSize) {
    prova::Cartella c;
    c.scrivi_parolefile("uno\n");
    std::optional<Terminale> t;
    con_arrivi(t, "1:0,W:50,1:200,1:100", c.lavoro);
    t->digita("\x1b"
              "ac");
    t->aspetta("(invio per terminare)");
    EXPECT_EQ(t->conta("Totale parole"), 0);
}

// Ctrl-C as the program starts, before any screen has taken it, ends the
// program, as at the menu: here it interrupts the first write of the menu's
// screen.
TEST(Terminale, CtrlCAsTheProgramStartsEndsIt) {
    prova::Cartella c;
    std::optional<Terminale> t;
    con_guasto(t, "GUASTO_INTERROTTA", "1:INT", c.lavoro);
    EXPECT_EQ(t->stato(), 128 + SIGINT);
    EXPECT_EQ(t->conta(prompt), 0);
}

// A resize, or a Ctrl-C that the listing takes, that interrupts a write to
// the terminal while the wake-up pipe is full (its handler's write there
// fails) leaves errno as it was: the write is made again, and the listing
// runs to its end, or stops for the Ctrl-C, with the menu after it.
TEST(Terminale, ASignalDuringAWriteLeavesItToBeMadeAgain) {
    std::string testo;
    while (testo.size() < 200 * 1024)
        testo += "uno due tre\n";
    for (const char *segnale : {"20:WINCH", "20:INT"}) {
        SCOPED_TRACE(segnale);
        prova::Cartella c;
        c.scrivi_parolefile(testo);
        std::optional<Terminale> t;
        con_guasto(t, "GUASTO_INTERROTTA", segnale, c.lavoro);
        t->aspetta(prompt);
        EXPECT_TRUE(t->attendi([&] { return t->tasti_singoli(); }));
        t->digita("c");
        if (std::string_view(segnale).ends_with("WINCH")) {
            t->aspetta("Totale parole : " + std::to_string(testo.size() / 4));
            t->aspetta(pausa);
            EXPECT_TRUE(t->attendi([&] { return t->tasti_singoli(); }));
            t->digita("x");
        }
        t->aspetta(prompt, 2);
        if (std::string_view(segnale).ends_with("INT")) {
            EXPECT_EQ(t->conta("Totale parole"), 0);
        }
        t->esci();
        EXPECT_EQ(t->stato(), 0);
    }
}

// Writes to the terminal that take nothing (as when the terminal has gone)
// drop the rest of the screen, but are no lost screen: the program says
// nothing of it and, told to leave, ends well.
TEST(Terminale, AFailedWriteToTheTerminalIsNoLostScreen) {
    prova::Cartella c;
    std::optional<Terminale> t;
    con_guasto(t, "GUASTO_USCITA", "3:0", c.lavoro);
    t->aspetta(prompt);
    EXPECT_TRUE(t->attendi([&] { return t->tasti_singoli(); }));
    t->batti({"e"});
    EXPECT_TRUE(t->attendi([&] { return t->tasti_singoli(); })); // the pause
    t->digita("x");
    EXPECT_EQ(t->stato(), 0);
    EXPECT_EQ(t->conta("Impossibile scrivere"), 0);
    EXPECT_EQ(t->conta("Programma terminato"), 0);
}

// Once the question is answered, Ctrl-C is no longer the question's: one
// that comes while the emptied file is made sure on the disk ends the
// program, as Ctrl-C does wherever the program does not take it.
TEST(Terminale, CtrlCAfterTheQuestionIsAnsweredEndsTheProgram) {
    prova::Cartella c;
    c.scrivi_parolefile("qualcosa\n");
    std::optional<Terminale> t;
    // The sync waits for a byte that never comes, up to 5 s: the Ctrl-C
    // comes meanwhile.
    con_guasto(t, "GUASTO_LENTO", "1", c.lavoro);
    t->aspetta(prompt);
    t->digita("n");
    aspetta_domanda(*t);
    t->digita("s");
    ASSERT_TRUE(t->attendi([&] { return t->modo_normale(); }));
    t->digita("\x03");
    EXPECT_EQ(t->stato(), 128 + SIGINT);
}

#ifdef QUILLOMARA_CON_READLINE
// So does a Ctrl-C once a line editor has read the line (the terminal is
// its own again), while the line is stored: the line's hold on Ctrl-C ends
// with the line.
TEST(Terminale, CtrlCAfterTheLineIsReadEndsTheProgram) {
    prova::Cartella c;
    c.scrivi_parolefile("prima\n");
    std::optional<Terminale> t;
    aggiunta_con_guasto(t, "GUASTO_LENTO", "1", c.lavoro);
    t->digita("seconda\r");
    // Written, and held in its sync, with the terminal its own again.
    ASSERT_TRUE(t->attendi([&] { return c.parolefile() == "prima\nseconda\n"; }));
    ASSERT_TRUE(t->attendi([&] { return t->modo_normale(); }));
    t->digita("\x03");
    EXPECT_EQ(t->stato(), 128 + SIGINT);
    EXPECT_EQ(c.parolefile(), "prima\nseconda\n");
}
#endif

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
    // Held before the program starts, so that its first write waits. The
    // terminal takes in what is typed on a worker of its own: the line after
    // Ctrl-S is readable once Ctrl-S has been acted on, however busy the
    // machine.
    ASSERT_EQ(::write(master, "\x13x\n", 3), 3);
    int pronti = 0;
    for (int i = 0; i < 500 && pronti < 2; ++i) {
        ASSERT_EQ(::ioctl(slave, FIONREAD, &pronti), 0);
        if (pronti < 2)
            std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(pronti, 2);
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
    for (int i = 0; i < 3000 && !attende; ++i) {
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
    // Ready once the driver has asked the terminal to mark pastes, which it
    // does after it has taken what was typed ahead: a byte of the table is
    // never typed ahead, however slowly the driver starts.
    std::string uscita;
    auto pronto = [&] {
        for (int i = 0; i < 500 && uscita.find(incolla_on) == std::string::npos; ++i) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            char buf[4096];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                return false;
            uscita.append(buf, static_cast<std::size_t>(n));
        }
        return uscita.find(incolla_on) != std::string::npos;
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
    // Space and ~ are the ends of the printable keys.
    {"AltSpace", "kkk", {{0, "\x1b "}, {100, "x"}}, "00 39 78 "},
    {"AltTilde", "kk", {{0, "\x1b~"}}, "00 00 "},
    // Alt+Backspace, ESC DEL or ESC ^H, is two codes that choose nothing.
    {"AltBackspace", "kkk", {{0, "\x1b\x7f"}, {100, "x"}}, "00 00 78 "},
    {"AltCtrlH", "kkk", {{0, "\x1b\x08"}, {100, "x"}}, "00 00 78 "},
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

// A file of a few MiB is shown at a terminal in its notation, so read and
// never mapped: every control byte past the first block is shown too.
TEST(Terminale, ALargeFileIsShownInItsNotation) {
    prova::Cartella c;
    std::filesystem::path mappe = c.radice / "mappe";
    std::string testo;
    while (testo.size() < 5 * 1024 * 1024)
        testo += "uno\x01 due\n";
    std::string schermo;
    {
        Variabile libreria("LD_PRELOAD", GUASTO_LIB);
        Variabile ordine("ASAN_OPTIONS", "verify_asan_link_order=0");
        Variabile elenco("GUASTO_MAPPE", mappe.string());
        schermo = conteggio_al_terminale(testo);
    }
    EXPECT_EQ(volte(schermo, "uno^A due\r\n"), volte(testo, "uno\x01 due\n"));
    EXPECT_EQ(prova::leggi(mappe), "");
}

// With its output in a file, a large file is counted from mapped windows,
// and Ctrl-C at the terminal stops the listing there as anywhere: right
// after the stretch that was going out (here the first of a window, 512 KiB
// past the 2 MiB read), straight back to the menu, with no total.
// A word file of 7 MiB, counted from mapped windows past its first 2 MiB
// wherever its bytes go out as they are: each window pays, as the fault
// library's clock has it (GUASTO_LENTE set, empty), whatever pages this
// machine holds it in.
std::string parolefile_da_mappare(const prova::Cartella &c) {
    std::string testo;
    while (testo.size() < 7 * 1024 * 1024)
        testo += "uno due tre\n";
    c.scrivi_parolefile(testo);
    return testo;
}

TEST(Terminale, CtrlCStopsTheListingOfAMappedFile) {
    prova::Cartella c;
    const std::string testo = parolefile_da_mappare(c);
    const std::filesystem::path log = c.lavoro / "schermi.log";
    const std::filesystem::path mappe = c.radice / "mappe";
    int uscita = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(uscita, 0);
    Variabile libreria("LD_PRELOAD", GUASTO_LIB);
    Variabile ordine("ASAN_OPTIONS", "verify_asan_link_order=0");
    Variabile lente("GUASTO_LENTE", "");
    Variabile elenco("GUASTO_MAPPE", mappe.string());
    Variabile ctrl_c("GUASTO_CTRL_C", "9");
    Terminale t(c.lavoro, false, uscita);
    ::close(uscita);
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("c");
    ASSERT_TRUE(t.attendi([&] { return volte(prova::leggi(log), prompt) == 2; }));
    // A listing after the stopped one runs to its end; Ctrl-C at its pause
    // goes back to the menu, as the whole screen is one for Ctrl-C.
    t.digita("c");
    ASSERT_TRUE(t.attendi([&] { return volte(prova::leggi(log), pausa) == 1; }));
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("\x03");
    ASSERT_TRUE(t.attendi([&] { return volte(prova::leggi(log), prompt) == 3; }));
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("e");
    ASSERT_TRUE(t.attendi(
        [&] { return prova::leggi(log).find("Programma terminato") != std::string::npos; }));
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("x");
    EXPECT_EQ(t.stato(), 0);
    std::string visto = prova::leggi(log);
    const std::string titolo = "\tContenuto del file : \n\n";
    std::size_t da = visto.find(titolo);
    ASSERT_NE(da, std::string::npos);
    da += titolo.size();
    std::size_t a = visto.find("\f", da);
    ASSERT_NE(a, std::string::npos);
    EXPECT_EQ(a - da, std::size_t{5} << 19);
    EXPECT_TRUE(visto.compare(da, a - da, testo, 0, a - da) == 0);
    EXPECT_EQ(volte(visto, "Totale parole"), 1);
    EXPECT_LT(a, visto.find("Totale parole"));
    EXPECT_EQ(prova::leggi(mappe).substr(0, 16), "2097152 4194304\n");
    EXPECT_EQ(prova::leggi(mappe).find("still mapped"), std::string::npos);
}

// A count that cannot seek back from its mapped windows to reading ends as
// one that met a read error, and leaves the terminal's Ctrl-C as it was:
// at the menu after it, Ctrl-C ends the program.
TEST(Terminale, ACountThatCannotSeekBackEndsAsAReadError) {
    prova::Cartella c;
    const std::string testo = parolefile_da_mappare(c);
    const std::filesystem::path log = c.lavoro / "schermi.log";
    int uscita = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(uscita, 0);
    Variabile libreria("LD_PRELOAD", GUASTO_LIB);
    Variabile ordine("ASAN_OPTIONS", "verify_asan_link_order=0");
    Variabile lente("GUASTO_LENTE", "");
    Variabile guasto("GUASTO", "lseek:1:EIO");
    Terminale t(c.lavoro, false, uscita);
    ::close(uscita);
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("c");
    ASSERT_TRUE(t.attendi([&] {
        return prova::leggi(log).find("Errore di lettura del file!!!") != std::string::npos;
    }));
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("x");
    ASSERT_TRUE(t.attendi([&] { return volte(prova::leggi(log), prompt) == 2; }));
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("\x03");
    EXPECT_EQ(t.stato(), 128 + SIGINT);
    EXPECT_NE(prova::leggi(log).find("\tTotale parole : " + std::to_string(testo.size() / 12 * 3)),
              std::string::npos);
}

// A terminal whose VMIN a user set higher (stty min 3) still gives each key
// as it is typed: the program sets its own.
TEST(Terminale, EachKeyCountsWhateverTheTerminalsMinimum) {
    prova::Cartella c;
    c.scrivi_parolefile("due parole\n");
    Terminale t(c.lavoro, false, -1, nullptr, "C.UTF-8", 0, 3);
    t.aspetta(prompt);
    t.digita("c");
    t.aspetta("Totale parole : 2");
    t.aspetta(pausa);
    t.digita("x");
    t.aspetta(prompt, 2);
    t.esci();
}

// A terminal set to strip the eighth bit of its input (stty istrip) still
// gives the menu whole bytes: a Latin-1 terminal's "ã", "á", "î" and "å"
// (E3, E1, EE, E5) are no letter of the menu, and must not become "c", "a",
// "n" and "e" with their eighth bit gone.
TEST(Terminale, KeysWithTheEighthBitChooseNothingWhereTheTerminalStripsIt) {
    prova::Cartella c;
    c.scrivi_parolefile("resta\n");
    Terminale t(c.lavoro, false, -1, nullptr, "C.UTF-8", ISTRIP);
    t.aspetta(prompt);
    int menu = 1;
    for (const char *tasto : {"\xe3", "\xe1", "\xee", "\xe5"}) {
        t.digita(tasto);
        t.aspetta(prompt, ++menu);
    }
    for (const char *schermo : {"Conteggio", "Aggiunta", "Creazione", "Programma terminato"})
        EXPECT_EQ(t.conta(schermo), 0) << schermo;
    t.esci();
    EXPECT_TRUE(t.impostazioni().c_iflag & ISTRIP);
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
// again after Ctrl-Z and fg: on a line of its own, and only that line, since
// the menu above it was never cleared away.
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
    EXPECT_EQ(t.conta("[C] Conta parole"), 1) << t.schermo;
}

// At a terminal without escape sequences, Ctrl-Z and fg draw the last line
// again, where it is no longer than 1024 bytes; a longer one is not drawn
// again at all. Here the last line is the echo of what was typed ahead with
// the key that opened the add screen: the keys come while the program holds
// after its first clear (the fault library's hold, which the window's
// resize ends once the terminal has echoed them all), so that they wait for
// the menu as keys typed while the program was busy.
TEST(Terminale, DumbTerminalDrawsTheLastLineAgainUpTo1024Bytes) {
    for (std::size_t lunga : {std::size_t{1024}, std::size_t{1025}}) {
        SCOPED_TRACE(lunga);
        prova::Cartella c;
        std::optional<Terminale> t;
        con_guasto(t, "GUASTO_TIENI", "\f", c.lavoro, true, "dumb");
        t->aspetta("\f");
        const std::string riga(lunga, 'x');
        t->digita("a" + riga);
        t->aspetta("a" + riga); // the terminal's own echo
        t->finestra(24, 80);
        // The add screen shows the keys typed ahead, and reads the rest of
        // the line with the terminal's own editing.
        t->aspetta("(invio per terminare)\r\n\r\n" + riga);
        EXPECT_TRUE(t->attendi([&] { return t->modo_normale(); }));
        t->digita("\x1a");
        t->aspetta(fermato);
        // fg, then Enter, which the program reads once it has drawn the line
        // again.
        t->digita("f\r");
        t->digita("\r");
        t->aspetta("Testo troppo lungo");
        std::size_t da = t->schermo.find(fermato);
        std::string ridisegno = t->schermo.substr(da, t->schermo.find("Testo troppo") - da);
        EXPECT_EQ(ridisegno.find(riga) != std::string::npos, lunga <= 1024) << ridisegno;
        t->digita("x");
        t->aspetta(prompt, 2);
        t->esci();
    }
}

// The last line is drawn again whole where it went out in two writes: a
// listing of four of its 2048-byte pieces and 2006 bytes more leaves the
// output buffer, of 4096, 25 bytes short of full after the total's lines,
// and the pause prompt then goes out in a write of its own, after the tab
// that begins its line.
TEST(Terminale, DumbTerminalDrawsALastLineWrittenInTwoPiecesWhole) {
    prova::Cartella c;
    c.scrivi_parolefile(std::string(4 * 2048 + 2005, 'x') + "\n");
    Terminale t(c.lavoro, true, -1, "dumb");
    t.aspetta(prompt);
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("c");
    t.aspetta(pausa);
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    std::string riga = t.schermo.substr(t.schermo.rfind('\n') + 1);
    EXPECT_EQ(riga, "\t" + pausa);
    t.digita("\x1a");
    t.aspetta(fermato);
    std::size_t ripresa = t.schermo.size();
    t.digita("f\r");
    t.aspetta(pausa, 2);
    EXPECT_NE(t.schermo.find("\r\r\n" + riga, ripresa), std::string::npos)
        << t.schermo.substr(ripresa);
    t.digita("x");
    t.aspetta(prompt, 2);
    t.esci();
}

// The console starts once: a whole session at a terminal (the menu, the
// count screen, a line added, the end) makes one wake-up pipe for the
// signal handlers, not one a screen.
TEST(Terminale, TheConsoleStartsOnce) {
    prova::Cartella c;
    c.scrivi_parolefile("due parole\n");
    std::filesystem::path conti = c.lavoro / "conti.txt";
    std::optional<Terminale> t;
    con_guasto(t, "GUASTO_CONTA", conti.string().c_str(), c.lavoro);
    t->aspetta(prompt);
    t->digita("c");
    t->aspetta(pausa);
    t->digita("x");
    t->aspetta(prompt, 2);
    t->digita("a");
    apri_aggiunta(*t);
    t->invia("tre");
    t->aspetta(prompt, 3);
    t->esci();
    std::ifstream f(conti);
    std::string nome;
    long volte = -1;
    while (f >> nome >> volte && nome != "pipe") {
    }
    EXPECT_EQ(nome, "pipe");
    EXPECT_EQ(volte, 1);
}

// The signal handlers leave errno as they found it: the menu's first write
// in key mode, interrupted by fg (SIGCONT) or by Ctrl-Z and then fg, while
// every write of the handler's own fails (the fault library does both), is
// tried again, and the program goes on as usual.
TEST(Terminale, AStopInsideAWriteLeavesItToBeTriedAgain) {
    for (const char *guasto : {"GUASTO_RIPRESA", "GUASTO_FERMATA"}) {
        SCOPED_TRACE(guasto);
        bool fermata = std::string_view(guasto) == "GUASTO_FERMATA";
        prova::Cartella c;
        c.scrivi_parolefile("due parole\n");
        std::optional<Terminale> t;
        con_guasto(t, guasto, "2", c.lavoro, fermata);
        if (fermata) {
            t->aspetta(fermato);
            t->digita("f\r");
        }
        t->aspetta(prompt);
        ASSERT_TRUE(t->attendi([&] { return t->tasti_singoli(); }));
        t->digita("c");
        t->aspetta("Totale parole : 2");
        t->aspetta(pausa);
        int menu = t->conta(prompt);
        t->digita("x");
        t->aspetta(prompt, menu + 1);
        t->esci();
    }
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

// A paste that nothing marks, arriving in pieces a few milliseconds apart
// (ssh, a slow link, a barcode scanner): it is one paste all the same, which
// chooses nothing at the menu; no piece of it is taken for keys, not even
// the second of two. The fault library hands the input over a byte at a
// time, each there only for a read that waits.
TEST(Terminale, PasteInPiecesIsOnePaste) {
    for (const char *incollato : {"abc", "ae", "ce"}) {
        SCOPED_TRACE(incollato);
        prova::Cartella c;
        c.scrivi_parolefile("resta\n");
        std::optional<Terminale> t;
        con_guasto(t, "GUASTO_PEZZI", "1", c.lavoro);
        t->aspetta(prompt);
        ASSERT_TRUE(t->attendi([&] { return t->tasti_singoli(); }));
        t->digita(incollato);
        t->aspetta(prompt, 2);
        t->raccogli(200ms);
        EXPECT_EQ(t->conta("Aggiunta"), 0);
        EXPECT_EQ(t->conta("Conteggio"), 0);
        EXPECT_EQ(t->conta("Programma terminato"), 0);
        t->esci();
        EXPECT_EQ(c.parolefile(), "resta\n");
    }
}

// A word file of 4 MiB, lines of four words, long enough to be listed for
// a while at a terminal.
const std::string riga_lunga = "una riga di parole\n";

std::string parolefile_lungo(const prova::Cartella &c) {
    std::string contenuto;
    while (contenuto.size() < (std::size_t{4} << 20))
        contenuto += riga_lunga;
    c.scrivi_parolefile(contenuto);
    return contenuto;
}

// Ctrl-C while a long file scrolls by stops the listing and goes back to the
// menu, with no total; the program goes on.
TEST(Terminale, CtrlCStopsTheListing) {
    prova::Cartella c;
    std::string contenuto = parolefile_lungo(c);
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
    EXPECT_EQ(
        t.conta("Totale parole : " + std::to_string(4 * (contenuto.size() / riga_lunga.size()))),
        1);
    // Ctrl-C at its pause goes back to the menu.
    EXPECT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("\x03");
    t.aspetta(prompt, 3);
    // And so it does again, at the listing after one that ran to its end.
    t.digita("c");
    t.aspetta("Contenuto del file", 3);
    t.digita("\x03");
    t.aspetta(prompt, 4);
    EXPECT_EQ(t.conta("Totale parole"), 1);
    t.esci();
}

// A Ctrl-C that comes while the listing reads its next block stops it as
// well: the fault library raises SIGINT just before the third read of the
// word file.
TEST(Terminale, CtrlCWhileTheNextBlockIsReadStopsTheListing) {
    prova::Cartella c;
    parolefile_lungo(c);
    // The word file is closed all the same: none is left open at the end.
    std::filesystem::path aperti = c.radice / "aperti.txt";
    Variabile elenco("GUASTO_APERTI", aperti.c_str());
    std::optional<Terminale> t;
    con_guasto(t, "GUASTO_CTRL_C_LETTURA", "3", c.lavoro);
    t->aspetta(prompt);
    t->digita("c");
    t->aspetta(prompt, 2);
    EXPECT_EQ(t->conta("Totale parole"), 0);
    EXPECT_EQ(t->conta(pausa), 0);
    t->esci();
    EXPECT_EQ(prova::leggi(aperti), "");
}

// The count screen is one for Ctrl-C from its listing to its pause: a Ctrl-C
// that comes once the whole file is shown, as the program closes it, ends
// the pause that follows and goes back to the menu, as one at the pause
// does, and does not end the program.
TEST(Terminale, CtrlCBetweenTheListingAndItsPauseGoesBackToTheMenu) {
    prova::Cartella c;
    c.scrivi_parolefile("uno due tre\n");
    std::optional<Terminale> t;
    con_guasto(t, "GUASTO_CTRL_C_CHIUSURA", "1", c.lavoro);
    t->aspetta(prompt);
    t->digita("c");
    t->aspetta(prompt, 2);
    EXPECT_EQ(t->conta("Totale parole : 3"), 1);
    // Ctrl-C is given back: the next count screen waits at its pause.
    int pause = t->conta(pausa);
    t->digita("c");
    t->aspetta(pausa, pause + 1);
    EXPECT_EQ(t->conta("Totale parole : 3"), 2);
    t->digita("x");
    t->aspetta(prompt, 3);
    t->esci();
}

// Where the terminal makes no signal of Ctrl-C (stty -isig), Ctrl-C in
// another form is no signal either: at the menu it is a key that chooses
// nothing, as the plain Ctrl-C is there, and the program goes on.
TEST(Terminale, CtrlCInAnotherFormIsNoSignalWhereTheTerminalMakesNone) {
    prova::Cartella c;
    Terminale t(c.lavoro, false, -1, nullptr, "C.UTF-8", 0, -1, -1, ISIG);
    t.aspetta(prompt);
    EXPECT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.batti({"\x1b[27;5;99~", "\x1b[99;5u", "\x03"});
    t.esci();
}

// So it does while a UTF-16 file is listed: no total, back to the menu.
TEST(Terminale, CtrlCStopsTheListingOfAUtf16File) {
    prova::Cartella c;
    std::string testo = "\xFF\xFE";
    while (testo.size() < 2 * 1024 * 1024)
        for (char b : std::string("una riga di parole\n"))
            testo += std::string{b, '\0'};
    c.scrivi_parolefile(testo);
    std::optional<Terminale> t;
    con_guasto(t, "GUASTO_CTRL_C_LETTURA", "3", c.lavoro);
    t->aspetta(prompt);
    t->digita("c");
    t->aspetta(prompt, 2);
    EXPECT_EQ(t->conta("Totale parole"), 0);
    EXPECT_EQ(t->conta(pausa), 0);
    // The next listing runs to its end, and Ctrl-C at its pause goes back
    // to the menu.
    t->digita("c");
    t->aspetta(pausa);
    EXPECT_TRUE(t->attendi([&] { return t->tasti_singoli(); }));
    t->digita("\x03");
    t->aspetta(prompt, 3);
    t->esci();
}

// Ctrl-C as xterm's modifyOtherKeys sends it (ESC [ 27 ; 5 ; 99 ~), and in
// the CSI u form (ESC [ 99 ; 5 u), is Ctrl-C: in the add screen it drops the
// line, and at the menu it ends the program as Ctrl-C does. Shift and a
// letter so sent is that letter, in the line and at the menu. (The
// terminal's own editing echoes such a form as it came; the line it hands
// over is read as the keys it holds.)
TEST(Terminale, OtherFormsOfKeysActAsThoseKeys) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("\x1b[27;2;65~");
    apri_aggiunta(t);
    t.batti({"\x1b[27;2;67~", "i", "a", "o", " ", "\x1b[77;2u", "o"});
#ifdef QUILLOMARA_CON_READLINE
    t.aspetta("Ciao Mo");
#endif
    t.digita("\r");
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "Ciao Mo\n");
    t.digita("a");
    apri_aggiunta(t, 2);
    t.batti({"x", "y"});
    t.digita("\x1b[27;5;99~");
#ifndef QUILLOMARA_CON_READLINE
    // The terminal's own editing hands the line over, Ctrl-C and all, at
    // Enter.
    t.digita("\r");
#endif
    t.aspetta(prompt, 3);
    EXPECT_EQ(c.parolefile(), "Ciao Mo\n");
    t.digita("\x1b[99;5u");
    EXPECT_EQ(t.stato(), 128 + SIGINT);
    EXPECT_TRUE(t.modo_normale());
}

// Ctrl-C at the count screen's pause, right after the total, goes back to
// the menu as during the listing, and the program goes on; so it does under
// "File inesistente!!!". No screen erases the terminal's history.
TEST(Terminale, CtrlCAtTheCountPauseGoesBackToTheMenu) {
    prova::Cartella c;
    c.scrivi_parolefile("due parole\n");
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("c");
    t.aspetta(pausa);
    EXPECT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("\x03");
    t.aspetta(prompt, 2);
    EXPECT_EQ(t.conta("Totale parole : 2"), 1);
    std::filesystem::remove(c.lavoro / "prova.txt");
    t.digita("c");
    t.aspetta("File inesistente!!!");
    t.aspetta(pausa, 2);
    EXPECT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.digita("\x03");
    t.aspetta(prompt, 3);
    t.esci();
    EXPECT_EQ(t.conta("\x1b[3J"), 0);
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

} // namespace
