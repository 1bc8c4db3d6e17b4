// Whole sessions with piped input: the keys typed, the word file before, and
// the screen and word file after, compared byte for byte.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "altrove.h"
#include "programma.h"
#include "schermi.h"

namespace fs = std::filesystem;

namespace {

using namespace schermi;

std::string volte(const std::string &s, int n) {
    std::string r;
    while (n-- > 0)
        r += s;
    return r;
}

struct Sessione {
    const char *nome;
    std::optional<std::string> prima; // word file before; nothing: no file
    std::string tasti;
    std::string schermo;
    std::optional<std::string> dopo; // word file after; nothing: no file
};

const std::string lunga(199, 'x');

const Sessione sessioni[] = {
    {"ExitAtOnce", std::nullopt, "ex", menu + uscita, std::nullopt},
    {"UpperCaseExit", std::nullopt, "E", menu + uscita, std::nullopt},
    {"EndOfInputAtMenuExits", std::nullopt, "", menu + uscita, std::nullopt},
    {"OtherKeysOnlyRedraw", "uno\n",
     "1 \n\t\x1bZq\x7f"
     "e",
     volte(menu, 9) + uscita, "uno\n"},
    {"CursorKeyIsTwoChoicesThatStartNothing", std::nullopt, "\x1b[A\x1bOB\x1b[5~e",
     volte(menu, 7) + uscita, std::nullopt},
    {"F9IsZeroThenC", "a b\n", "\x1b[20~ e", menu + menu + conteggio("a b\n", "2") + menu + uscita,
     "a b\n"},
    {"UnknownSequenceIsOneEscape", std::nullopt, "\x1b[99~e", menu + menu + uscita, std::nullopt},
    // Letters in xterm's modifyOtherKeys form and in the CSI u form are
    // those letters at the menu: Shift+C counts, Shift+E ends. (A piped line
    // is its bytes as they are.)
    {"OtherFormsOfLettersChoose", "a b\n", "\x1b[27;2;67~x\x1b[69;2u",
     menu + conteggio("a b\n", "2") + menu + uscita, "a b\n"},
    {"ModifiedCursorKeyIsItsTwoCodes", std::nullopt, "\x1b[1;5Ae", volte(menu, 3) + uscita,
     std::nullopt},

    {"CountMissingFile", std::nullopt, "cxe", menu + inesistente + menu + uscita, std::nullopt},
    {"CountEmptyFile", "", "C e", menu + conteggio("", "0") + menu + uscita, ""},
    {"CountShowsEveryByte", std::string("ab\tc\r\n\xff\0z  y", 12), "c e",
     menu + conteggio(std::string("ab\tc\r\n\xff\0z  y", 12), "2") + menu + uscita,
     std::string("ab\tc\r\n\xff\0z  y", 12)},

    {"AddCreatesTheFile", std::nullopt, "aciao mondo\nc e",
     menu + aggiunta + menu + conteggio("ciao mondo\n", "2") + menu + uscita, "ciao mondo\n"},
    {"AddTwoLinesCountsThree", "", "Adue parole\naUna\nc e",
     menu + aggiunta + menu + aggiunta + menu + conteggio("due parole\nUna\n", "3") + menu + uscita,
     "due parole\nUna\n"},
    {"AddEmptyLine", "uno\n", "a\nc e",
     menu + aggiunta + menu + conteggio("uno\n\n", "1") + menu + uscita, "uno\n\n"},
    {"AddKeepsTabsPunctuationAndHighBytes", "", std::string("a\tperche\xe8, s\xec!\0fine\ne", 21),
     menu + aggiunta + menu + uscita, std::string("\tperche\xe8, s\xec!\0fine\n", 19)},
    {"Add199CharactersWhole", "", "a" + lunga + "\ne", menu + aggiunta + menu + uscita,
     lunga + "\n"},
    {"AddLongLineKeepsFirst199AndDropsTheRest", "", "a" + lunga + "ceeee\ne",
     menu + aggiunta + menu + uscita, lunga + "\n"},
    {"AddLastLineWithoutNewline", "", "aultima", menu + aggiunta + menu + uscita, "ultima\n"},
    // A piped CR LF is one line end, as in a Windows text; a CR anywhere
    // else is the line's.
    {"AddCrLfLines", std::nullopt, "auno\r\na\r\nc e x",
     menu + aggiunta + menu + aggiunta + menu + conteggio("uno\n\n", "1") + menu + uscita,
     "uno\n\n"},
    {"AddKeepsACrInsideTheLine", "", "auno\rdue\r\r\ne", menu + aggiunta + menu + uscita,
     "uno\rdue\r\n"},
    // At the end of the input, with no LF after it, a CR is the line's too.
    {"AddKeepsACrAtTheEndOfTheInput", "", "auno\r", menu + aggiunta + menu + uscita, "uno\r\n"},
    // A zero byte first in a piped line is the line's, not its end.
    {"AddLineThatStartsWithAZeroByte", "", std::string("a\0uno\ne", 7),
     menu + aggiunta + menu + uscita, std::string("\0uno\n", 5)},
    // A file of one byte, its line end: the line goes right after it.
    {"AddAfterALoneLineEnd", "\n", "auno\ne", menu + aggiunta + menu + uscita, "\nuno\n"},
    {"AddAtEndOfInputStoresNothing", std::nullopt, "a", menu + aggiunta + menu + uscita,
     std::nullopt},

    {"CreateMissingFile", std::nullopt, "n e", menu + creato + menu + uscita, ""},
    {"CreateConfirmedWithS", "testo\n", "nS e", menu + ricreato + menu + uscita, ""},
    {"CreateConfirmedWithLowerS", "testo\n", "ns e", menu + ricreato + menu + uscita, ""},
    {"CreateCancelledWithN", "testo\n", "nn e", menu + annullato + menu + uscita, "testo\n"},
    {"CreateCancelledWithEnter", "testo\n", "n\n e", menu + annullato + menu + uscita, "testo\n"},
    {"CreateCancelledWithEscape", "testo\n", "n\x1b e", menu + annullato + menu + uscita,
     "testo\n"},
    {"CreateCancelledAtEndOfInput", "testo\n", "n", menu + annullato + menu + uscita, "testo\n"},
    {"CreateTwiceAsksTheSecondTime", std::nullopt, "n nS e",
     menu + creato + menu + ricreato + menu + uscita, ""},
    {"RecreatedFileCountsZero", "a b c\n", "nS c e",
     menu + ricreato + menu + conteggio("", "0") + menu + uscita, ""},
    // The second code of a cursor key outlives the pause: the pause waits for
    // a key of its own, and the menu then gets 0x48 and only redraws.
    {"PauseLeavesTheSecondCodeOwed", "testo\n", "n\x1b[Axe",
     menu + annullato + menu + menu + uscita, "testo\n"},

    // A UTF-8 character is one key: one redraw at the menu, one answer at the
    // question, and a pause that takes it whole.
    {"Utf8KeyAtTheMenuIsOneChoice", std::nullopt,
     "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"
     "e",
     volte(menu, 4) + uscita, std::nullopt},
    {"Utf8KeyCancelsAndThePauseWaitsForANewKey", "testo\n", "n\xc3\xa9 e",
     menu + annullato + menu + uscita, "testo\n"},
    {"PauseTakesAUtf8KeyWhole", "a b\n",
     "c\xc3\xa9"
     "e",
     menu + conteggio("a b\n", "2") + menu + uscita, "a b\n"},
    // Into a pipe the file's bytes go out as they are, control bytes too.
    {"ControlBytesGoThroughAPipeUnchanged", "\x1b]0;titolo\x07 \x1b[6n\x7f\n", "c e",
     menu + conteggio("\x1b]0;titolo\x07 \x1b[6n\x7f\n", "2") + menu + uscita,
     "\x1b]0;titolo\x07 \x1b[6n\x7f\n"},
};

void PrintTo(const Sessione &s, std::ostream *os) {
    *os << s.nome;
}

class Sessioni : public testing::TestWithParam<Sessione> {};

TEST_P(Sessioni, ScreenAndWordFile) {
    const Sessione &s = GetParam();
    prova::Cartella c;
    if (s.prima)
        c.scrivi_parolefile(*s.prima);
    prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, s.tasti);
    EXPECT_EQ(esito.stato, 0);
    EXPECT_EQ(esito.schermo, s.schermo);
    EXPECT_EQ(c.parolefile(), s.dopo);
}

INSTANTIATE_TEST_SUITE_P(Quillomara, Sessioni, testing::ValuesIn(sessioni),
                         [](const auto &info) { return std::string(info.param.nome); });

// A piped line past 199 bytes is cut as always, the screens stay as they
// were, and a word on standard error says how many bytes were kept: fewer
// than 199 where the limit would split a character, which is kept whole or
// not at all.
TEST(Tagli, PipedLongLineIsNotedOnStandardError) {
    const struct {
        const char *nome;
        std::string riga, salvato;
    } casi_taglio[] = {
        {"Ascii", std::string(250, 'x'), std::string(199, 'x')},
        {"LetterAcrossTheLimit", std::string(198, 'x') + "\xc3\xa8" + "yyy", std::string(198, 'x')},
        {"FourByteLetterAcrossTheLimit", std::string(197, 'x') + "\xf0\x9f\x98\x80" + "y",
         std::string(197, 'x')},
        {"LetterEndingAtTheLimit", std::string(197, 'x') + "\xc3\xa8" + "yyy",
         std::string(197, 'x') + "\xc3\xa8"},
    };
    for (const auto &caso : casi_taglio) {
        SCOPED_TRACE(caso.nome);
        prova::Cartella c;
        const fs::path errori = c.radice / "errori";
        prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, "a" + caso.riga + "\ne",
                                           {.errori = errori.string()});
        EXPECT_EQ(esito.stato, 0);
        EXPECT_EQ(esito.schermo, menu + aggiunta + menu + uscita);
        EXPECT_EQ(c.parolefile(), caso.salvato + "\n");
        EXPECT_EQ(prova::leggi(errori), "quillomara: Testo troppo lungo: salvati solo i primi " +
                                            std::to_string(caso.salvato.size()) + " byte!!!\n");
    }
}

// What the program wrote into the pipe of Opzioni::tubo: all of it up to its
// end, or, with the pipe made non-blocking, all that is there now.
std::string letto_dal_tubo(int fd) {
    std::string letto;
    char dati[4096];
    for (ssize_t n; (n = ::read(fd, dati, sizeof dati)) > 0;)
        letto.append(dati, static_cast<std::size_t>(n));
    return letto;
}

// Into a pipe, the add screen is all out before the line is waited for, so
// that a program that drives this one sees what it is asked.
TEST(Tubo, AddScreenIsOutBeforeTheLineIsRead) {
    prova::Cartella c;
    prova::Processo p(QUILLOMARA, c.lavoro, {.tubo = true});
    p.digita("a");
    ASSERT_TRUE(p.in_attesa());
    ASSERT_EQ(::fcntl(p.uscita, F_SETFL, O_NONBLOCK), 0);
    EXPECT_EQ(letto_dal_tubo(p.uscita), menu + aggiunta);
    p.digita("uno\ne");
    EXPECT_EQ(p.fine(), 0);
    EXPECT_EQ(c.parolefile(), "uno\n");
}

#ifdef F_GETPIPE_SZ
// Standard output into a pipe: the program asks for a pipe of 1 MiB, so that
// a large word file flows out in fewer, larger pieces.
TEST(Tubo, OutputPipeIsMadeLarge) {
    long massimo = 0;
    std::ifstream("/proc/sys/fs/pipe-max-size") >> massimo;
    if (massimo < (1 << 20))
        GTEST_SKIP() << "pipes here are at most " << massimo << " bytes";
    prova::Cartella c;
    prova::Processo p(QUILLOMARA, c.lavoro, {.tubo = true});
    p.digita("a");
    ASSERT_TRUE(p.in_attesa());
    EXPECT_EQ(::fcntl(p.uscita, F_GETPIPE_SZ), 1 << 20);
    p.digita("uno\ne");
    EXPECT_EQ(p.fine(), 0);
}
#endif

// Keys are read ahead 64 KiB at a time. A cursor key whose ESC is the last
// byte read is taken whole all the same, with the rest of it read after it,
// as anywhere else: it chooses nothing (its [A must not act as A, Aggiungi).
TEST(Tubo, KeyAtTheEndOfTheBytesReadAheadIsWhole) {
    const std::size_t letti = std::size_t{64} * 1024;
    const std::string inizio = "xy\x1b[200~", fine = "\x1b[201~", freccia = "\x1b[A";
    // ESC the last byte read, ESC [ the last two, and the key well inside.
    for (std::size_t dove : {letti - 1, letti - 2, letti - 1000}) {
        SCOPED_TRACE(dove);
        prova::Cartella c;
        // Two keys, then a marked paste that the menu skips, up to the ESC
        // at `dove`.
        std::string tasti = inizio + std::string(dove - inizio.size() - fine.size(), 'x') + fine;
        ASSERT_EQ(tasti.size(), dove);
        tasti += freccia + "e ";
        fs::path file = c.radice / "tasti";
        std::ofstream(file, std::ios::binary) << tasti;
        // A program that loops is stopped at the first MiB of screens.
        prova::Esito esito =
            prova::esegui(QUILLOMARA, c.lavoro, "",
                          {.limite_file = 1 << 20, .scadenza = 10, .entrata = file.string()});
        EXPECT_EQ(esito.stato, 0);
        // x, y, the paste, then the key's two codes: each draws the menu
        // again.
        EXPECT_EQ(esito.schermo, menu + menu + menu + menu + menu + menu + uscita);
        EXPECT_FALSE(c.parolefile());
    }
}

// Word files from other programs, through a pipe: the echo is the file's
// bytes, byte-order mark and all; the count is of its text; a line added
// starts on a line of its own, in the file's encoding.
class Altrove : public testing::TestWithParam<altrove::File> {};

TEST_P(Altrove, CountedAndExtended) {
    const altrove::File &f = GetParam();
    prova::Cartella c;
    c.scrivi_parolefile(f.prima);
    prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, "c aotto\ne");
    EXPECT_EQ(esito.stato, 0);
    EXPECT_EQ(esito.schermo, menu + conteggio(f.prima, f.totale) + menu + aggiunta + menu + uscita);
    EXPECT_EQ(c.parolefile(), f.dopo);
}

INSTANTIATE_TEST_SUITE_P(Quillomara, Altrove, testing::ValuesIn(altrove::file),
                         [](const auto &info) { return std::string(info.param.nome); });

// A typed line goes into a UTF-16 file character by character: a letter
// past U+FFFF as a surrogate pair, a byte that is no UTF-8 as U+FFFD.
TEST(Utf16, LineAddedKeepsEveryCharacter) {
    using namespace altrove;
    prova::Cartella c;
    c.scrivi_parolefile(bom_be + be("a\n"));
    prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, "a\xF0\x9F\x98\x80 \xC3\xA8\xE8\ne");
    EXPECT_EQ(esito.stato, 0);
    EXPECT_EQ(c.parolefile(), bom_be + be("a\n") + std::string("\xD8\x3D\xDE\x00", 4) + be(" ") +
                                  std::string("\x00\xE8\xFF\xFD", 4) + be("\n"));
}

// A line added to a UTF-16 file of one character: after a lone LF, no line
// end goes before it; after a CR and a lone byte, an LF that the zero byte
// to come pairs, the file's line ends are CR LF.
TEST(Utf16, LineAddedAfterOneCharacter) {
    using namespace altrove;
    const struct {
        std::string prima, dopo;
    } casi[] = {
        {bom_le + le("\n"), bom_le + le("\nx\n")},
        {bom_le + le("\r") + "\n", bom_le + le("\r\nx\r\n")},
    };
    for (const auto &caso : casi) {
        SCOPED_TRACE(testing::PrintToString(caso.prima));
        prova::Cartella c;
        c.scrivi_parolefile(caso.prima);
        EXPECT_EQ(prova::esegui(QUILLOMARA, c.lavoro, "ax\ne").stato, 0);
        EXPECT_EQ(c.parolefile(), caso.dopo);
    }
}

// A symbolic link named prova.txt is followed by all three screens, as the
// shell and editors follow it: a link whose target is missing is a missing
// file, which the add and create screens make at the target. The link stays
// a link. Links may chain, and a relative one leads on from its own
// directory.
TEST(Collegamenti, AreFollowedByEveryScreen) {
    const struct {
        const char *nome;
        const char *tasti;
        std::optional<std::string> prima; // the target's content; nothing: missing
        std::string schermo;
        std::optional<std::string> dopo;
    } casi_link[] = {
        {"CountDangling", "c e", std::nullopt, menu + inesistente + menu + uscita, std::nullopt},
        {"AddDangling", "auno\ne", std::nullopt, menu + aggiunta + menu + uscita, "uno\n"},
        {"CreateDangling", "n e", std::nullopt, menu + creato + menu + uscita, ""},
        {"CountLive", "c e", "a b\n", menu + conteggio("a b\n", "2") + menu + uscita, "a b\n"},
        {"AddLive", "auno\ne", "a b\n", menu + aggiunta + menu + uscita, "a b\nuno\n"},
        {"CreateLiveAsks", "nS e", "a b\n", menu + ricreato + menu + uscita, ""},
        {"CreateLiveDeclined", "nn e", "a b\n", menu + annullato + menu + uscita, "a b\n"},
    };
    // prova.txt -> dentro/anello -> vero.txt, that is dentro/vero.txt; and
    // prova.txt -> vero.txt straight.
    for (bool catena : {false, true}) {
        for (const auto &caso : casi_link) {
            SCOPED_TRACE(std::string(caso.nome) + (catena ? ", through a chain" : ""));
            prova::Cartella c;
            fs::path bersaglio = c.lavoro / (catena ? "dentro/vero.txt" : "vero.txt");
            if (catena) {
                fs::create_directory(c.lavoro / "dentro");
                fs::create_symlink("vero.txt", c.lavoro / "dentro/anello");
                fs::create_symlink("dentro/anello", c.lavoro / "prova.txt");
            } else {
                fs::create_symlink("vero.txt", c.lavoro / "prova.txt");
            }
            if (caso.prima)
                std::ofstream(bersaglio, std::ios::binary) << *caso.prima;
            prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, caso.tasti);
            EXPECT_EQ(esito.stato, 0);
            EXPECT_EQ(esito.schermo, caso.schermo);
            EXPECT_TRUE(fs::is_symlink(c.lavoro / "prova.txt"));
            std::optional<std::string> dopo;
            if (fs::exists(bersaglio))
                dopo = prova::leggi(bersaglio);
            EXPECT_EQ(dopo, caso.dopo);
            // Nothing made anywhere else.
            EXPECT_EQ(std::distance(fs::directory_iterator(c.lavoro), fs::directory_iterator()),
                      catena ? 2 : 1 + fs::exists(bersaglio));
        }
    }
}

// Links are followed as far as the system follows them in a path (40), and
// a target as long as a link can hold (4095 bytes) is followed whole; past
// that, the add screen stores nothing and says so, as the shell's >> fails.
TEST(Collegamenti, FollowedAsFarAsTheSystemFollowsThem) {
    for (int anelli : {40, 41}) {
        SCOPED_TRACE(std::to_string(anelli) + " links");
        prova::Cartella c;
        // prova.txt -> 1 -> 2 -> ... -> (anelli - 1) -> vero.txt
        for (int i = 0; i < anelli; ++i) {
            fs::path nome = i == 0 ? fs::path("prova.txt") : fs::path(std::to_string(i));
            fs::path dove =
                i + 1 == anelli ? fs::path("vero.txt") : fs::path(std::to_string(i + 1));
            fs::create_symlink(dove, c.lavoro / nome);
        }
        prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, "auno\ne");
        EXPECT_EQ(esito.stato, 0);
        bool seguiti = anelli <= 40;
        EXPECT_EQ(esito.schermo, menu + aggiunta + (seguiti ? "" : non_scritto) + menu + uscita);
        EXPECT_EQ(fs::exists(c.lavoro / "vero.txt"), seguiti);
    }
    prova::Cartella c;
    // "././.../xvero.txt"
    std::string lungo(2 * 2043 + 9, '/');
    for (std::size_t i = 0; i < 2 * 2043; i += 2)
        lungo[i] = '.';
    lungo.replace(2 * 2043, 9, "xvero.txt");
    ASSERT_EQ(lungo.size(), std::size_t{4095});
    fs::create_symlink(lungo, c.lavoro / "prova.txt");
    prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, "auno\ne");
    EXPECT_EQ(esito.schermo, menu + aggiunta + menu + uscita);
    EXPECT_EQ(prova::leggi(c.lavoro / "xvero.txt"), "uno\n");
}

// A file made at a link's target is put on the disk with its name: the
// directory that holds the target is synced, not the one that holds the
// link. An absolute target is taken as it stands, even from a link in a
// directory of its own; a relative one leads on from the link's directory,
// down to a directory of one letter. Watched with strace.
TEST(Collegamenti, TheTargetsDirectoryIsSynced) {
    if (::access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "no strace (apt-get install strace)";
    for (bool assoluto : {true, false}) {
        SCOPED_TRACE(assoluto ? "absolute" : "relative");
        prova::Cartella c;
        fs::create_directory(c.lavoro / "dentro");
        fs::create_directory(c.lavoro / "a");
        const fs::path bersaglio = c.lavoro / "a" / "vero.txt";
        if (assoluto) {
            fs::create_symlink(bersaglio, c.lavoro / "dentro" / "anello");
            fs::create_symlink("dentro/anello", c.lavoro / "prova.txt");
        } else {
            fs::create_symlink("a/vero.txt", c.lavoro / "prova.txt");
        }
        const fs::path traccia = c.radice / "traccia";
        prova::Esito esito = prova::esegui(
            "/usr/bin/strace", c.lavoro, "auno\ne",
            {.argomenti = {"-qq", "-o", traccia.string(), "-e", "trace=openat,fsync", QUILLOMARA},
             // LeakSanitizer cannot run under ptrace; the rest of the
             // sanitizers still check the run.
             .ambiente = {"ASAN_OPTIONS=detect_leaks=0"}});
        EXPECT_EQ(esito.stato, 0);
        EXPECT_EQ(prova::leggi(bersaglio), "uno\n");
        std::string chiamate = prova::leggi(traccia);
        std::string cartella = "\"";
        cartella += assoluto ? (c.lavoro / "a").string() : std::string("a");
        cartella += "\", O_RDONLY|O_CLOEXEC|O_DIRECTORY)";
        std::size_t aperta = chiamate.find(cartella);
        ASSERT_NE(aperta, std::string::npos) << chiamate;
        // The descriptor it got is synced.
        std::size_t uguale = chiamate.find("= ", aperta);
        std::string fd = chiamate.substr(uguale + 2, chiamate.find('\n', uguale) - uguale - 2);
        std::string sync = "fsync(";
        sync += fd;
        sync += ")";
        EXPECT_NE(chiamate.find(sync, uguale), std::string::npos) << chiamate;
    }
}

// --help and --version answer on standard output and end, before any screen
// and without looking at the word file; any other argument is ignored.
TEST(Argomenti, VersionIsTheProjectVersion) {
    prova::Cartella c;
    prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, "c e", {.argomenti = {"--version"}});
    EXPECT_EQ(esito.stato, 0);
    EXPECT_EQ(esito.schermo, std::string("quillomara ") + QUILLOMARA_VERSIONE + "\n");
    EXPECT_TRUE(fs::is_empty(c.lavoro));
}

TEST(Argomenti, HelpIsAnItalianUsageText) {
    prova::Cartella c;
    c.scrivi_parolefile("resta\n");
    prova::Esito esito =
        prova::esegui(QUILLOMARA, c.lavoro, "nS e", {.argomenti = {"x", "--help", "--version"}});
    EXPECT_EQ(esito.stato, 0);
    EXPECT_EQ(esito.schermo.rfind("Uso: quillomara [-h | --help | --version]\n", 0), 0u)
        << esito.schermo;
    for (const char *voce :
         {"prova.txt", "--version", "-h ", "man quillomara", "man -l build/doc/it/quillomara.1"})
        EXPECT_NE(esito.schermo.find(voce), std::string::npos) << voce;
    EXPECT_EQ(esito.schermo.find('\f'), std::string::npos);
    EXPECT_EQ(esito.schermo.back(), '\n');
    EXPECT_EQ(c.parolefile(), "resta\n");
}

TEST(Argomenti, ShortHelpIsHelp) {
    prova::Cartella c;
    prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, "e", {.argomenti = {"-h"}});
    EXPECT_EQ(esito.stato, 0);
    EXPECT_EQ(esito.schermo.rfind("Uso: quillomara [-h | --help | --version]\n", 0), 0u);
}

TEST(Argomenti, ArgumentsThatAreNoOptionAreIgnored) {
    prova::Cartella c;
    prova::Esito esito =
        prova::esegui(QUILLOMARA, c.lavoro, "e", {.argomenti = {"file", "--", "-x"}});
    EXPECT_EQ(esito.stato, 0);
    EXPECT_EQ(esito.schermo, menu + uscita);
}

// The name the program is started by is no argument, even one that looks
// like an option (as a login shell's name does).
TEST(Argomenti, ProgramNameIsNoOption) {
    prova::Cartella c;
    prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, "e", {.nome = "-quillomara"});
    EXPECT_EQ(esito.stato, 0);
    EXPECT_EQ(esito.schermo, menu + uscita);
}

// An option the program does not know: a short word on standard error and
// status 2, without a screen, without touching the word file.
class Sconosciute : public testing::TestWithParam<const char *> {};

TEST_P(Sconosciute, AreRefusedWithStatusTwo) {
    prova::Cartella c;
    c.scrivi_parolefile("resta\n");
    std::string errori = (c.radice / "errori").string();
    prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, "nS e",
                                       {.argomenti = {"x", GetParam()}, .errori = errori});
    EXPECT_EQ(esito.stato, 2);
    EXPECT_EQ(esito.schermo, "");
    EXPECT_EQ(prova::leggi(errori), std::string("quillomara: opzione sconosciuta: ") + GetParam() +
                                        "\nUso: quillomara [-h | --help | --version]\n");
    EXPECT_EQ(c.parolefile(), "resta\n");
}

INSTANTIATE_TEST_SUITE_P(Argomenti, Sconosciute,
                         testing::Values("-x", "-", "--aiuto", "-version", "--help=si", "-hx"));

// A typed line cut to 199 bytes never ends inside a UTF-8 character that the
// line went on to complete; bytes that are no UTF-8 are kept as they came.
struct Taglio {
    const char *nome;
    std::string riga;    // typed after "a"
    std::string salvata; // stored, without its newline
};

const std::string x196(196, 'x'), x197(197, 'x'), x198(198, 'x');

const Taglio tagli[] = {
    {"TwoByteCharacterAcrossTheLimit", x198 + "\xc3\xa9zz", x198},
    {"TwoByteCharacterEndingAtTheLimit", x197 + "\xc3\xa9zz", x197 + "\xc3\xa9"},
    {"ThreeByteCharacterAfterItsFirstByte", x198 + "\xe2\x82\xac", x198},
    {"ThreeByteCharacterAfterItsSecondByte", x197 + "\xe2\x82\xacz", x197},
    {"FourByteCharacterAfterItsFirstByte", x198 + "\xf0\x9f\x98\x80", x198},
    {"FourByteCharacterAfterItsThirdByte", x196 + "\xf0\x9f\x98\x80z", x196},
    {"FourByteCharacterEndingAtTheLimit", std::string(195, 'x') + "\xf0\x9f\x98\x80z",
     std::string(195, 'x') + "\xf0\x9f\x98\x80"},
    {"LeadByteNotCompletedIsKept", x198 + "\xc3zz", x198 + "\xc3"},
    {"ThreeByteCharacterNotCompletedIsKept", x197 + "\xe2\x82z", x197 + "\xe2\x82"},
    {"OverlongFormIsNoCharacterAndIsKept", x198 + "\xc0\xafz", x198 + "\xc0"},
    {"SurrogateIsNoCharacterAndIsKept", x197 + "\xed\xa0\x80", x197 + "\xed\xa0"},
    {"LoneContinuationBytesAreKept", x197 + "\x80\x80\x80", x197 + "\x80\x80"},
    {"ByteFfIsKept", x198 + "\xff\xff", x198 + "\xff"},
    {"UtfEightWithinTheLimitIsWhole", "citt\xc3\xa0 \xe2\x82\xac \xf0\x9f\x98\x80",
     "citt\xc3\xa0 \xe2\x82\xac \xf0\x9f\x98\x80"},
};

void PrintTo(const Taglio &t, std::ostream *os) {
    *os << t.nome;
}

class Tagli : public testing::TestWithParam<Taglio> {};

TEST_P(Tagli, StoredLineEndsOnACharacter) {
    const Taglio &t = GetParam();
    prova::Cartella c;
    prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, "a" + t.riga + "\ne");
    EXPECT_EQ(esito.stato, 0);
    EXPECT_EQ(esito.schermo, menu + aggiunta + menu + uscita);
    EXPECT_EQ(c.parolefile(), t.salvata + "\n");
}

INSTANTIATE_TEST_SUITE_P(Quillomara, Tagli, testing::ValuesIn(tagli),
                         [](const auto &info) { return std::string(info.param.nome); });

// The word file in places where it cannot be read or written.

TEST(FileInaccessibile, DirectoryOfThatNameIsNoWordFile) {
    prova::Cartella c;
    fs::create_directory(c.lavoro / "prova.txt");
    prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, "c anuovo\n n e");
    EXPECT_EQ(esito.stato, 0);
    EXPECT_EQ(esito.schermo, menu + illeggibile + menu + aggiunta + non_scritto + menu + creazione +
                                 non_creato + menu + uscita);
    EXPECT_TRUE(fs::is_directory(c.lavoro / "prova.txt"));
    EXPECT_TRUE(fs::is_empty(c.lavoro / "prova.txt"));
}

// prova.txt as a link to a device (/dev/null, as some set it to throw the
// words away): recreated, counted and added to as a file that stays empty.
TEST(FileInaccessibile, DeviceOfThatNameIsUsedAsItIs) {
    prova::Cartella c;
    fs::create_symlink("/dev/null", c.lavoro / "prova.txt");
    prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, "ns c anuovo\ne");
    EXPECT_EQ(esito.stato, 0);
    EXPECT_EQ(esito.schermo,
              menu + ricreato + menu + conteggio("", "0") + menu + aggiunta + menu + uscita);
    EXPECT_TRUE(fs::is_symlink(c.lavoro / "prova.txt"));
}

// A word file the program makes has the permissions any new text file gets:
// read and write for all that the umask allows, and nobody may run it. Made
// by the create screen and by the add screen, under an umask that takes
// nothing away.
TEST(FileNuovo, HasTheUsualPermissions) {
    for (const char *tasti : {"n e", "anuovo\ne"}) {
        prova::Cartella c;
        mode_t prima = ::umask(0);
        prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, tasti);
        ::umask(prima);
        EXPECT_EQ(esito.stato, 0) << tasti;
        struct stat info {};
        ASSERT_EQ(::stat((c.lavoro / "prova.txt").c_str(), &info), 0) << tasti;
        EXPECT_EQ(info.st_mode & 07777, 0666u) << tasti;
    }
}

TEST(FileInaccessibile, ReadErrorIsReportedAfterTheTotal) {
    prova::Cartella c;
    fs::create_symlink("/proc/self/mem", c.lavoro / "prova.txt");
    prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, "c e");
    EXPECT_EQ(esito.stato, 0);
    EXPECT_EQ(esito.schermo, menu + prima_del_contenuto + totale_parole + "0" +
                                 "\n\n\tErrore di lettura del file!!!" + "\n\n\t" + pausa + menu +
                                 uscita);
}

TEST(FileInaccessibile, WriteErrorIsReportedAndTheLineIsNotLost) {
    prova::Cartella c;
    fs::create_symlink("/dev/full", c.lavoro / "prova.txt");
    prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, "acontenuto\n e");
    EXPECT_EQ(esito.stato, 0);
    EXPECT_EQ(esito.schermo, menu + aggiunta + non_scritto + menu + uscita);
}

// A line that does not fit under the file-size limit: the write is cut
// short, and what of it reached the file is taken back, so that no half line
// is left for the next one to be glued onto. A line that fits is then added.
TEST(FileInaccessibile, CutAppendIsTakenBack) {
    prova::Cartella c;
    const long limite = 64 * 1024;
    const std::string prima = std::string(limite - 24, 'w') + "\n";
    c.scrivi_parolefile(prima);
    prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro,
                                       std::string("a") + std::string(150, 'L') + "\n acorta\ne",
                                       {.limite_file = limite});
    EXPECT_EQ(esito.stato, 0);
    EXPECT_EQ(esito.schermo, menu + aggiunta + non_scritto + menu + aggiunta + menu + uscita);
    EXPECT_EQ(c.parolefile(), prima + "corta\n");
}

// A new file that only one byte of the line fits in: the file made for the
// line goes again. The screen goes into a pipe, which the limit does not
// stop.
TEST(FileInaccessibile, CutAppendToANewFileLeavesNoFile) {
    prova::Cartella c;
    prova::Processo p(QUILLOMARA, c.lavoro, {.tubo = true, .limite_file = 1});
    p.digita("auno\n e");
    EXPECT_EQ(p.fine(), 0);
    EXPECT_EQ(letto_dal_tubo(p.uscita), menu + aggiunta + non_scritto + menu + uscita);
    EXPECT_EQ(c.parolefile(), std::nullopt);
}

// A file without its last line end, one byte under the limit: the line end
// that comes first fits, the line does not, and both are taken back.
TEST(FileInaccessibile, CutAppendAfterAMissingLineEndIsTakenBack) {
    prova::Cartella c;
    const long limite = 64 * 1024;
    const std::string prima = std::string(limite - 1, 'w');
    c.scrivi_parolefile(prima);
    prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, "ax\n e", {.limite_file = limite});
    EXPECT_EQ(esito.stato, 0);
    EXPECT_EQ(esito.schermo, menu + aggiunta + non_scritto + menu + uscita);
    EXPECT_EQ(c.parolefile(), prima);
}

// A file already at the size limit: the write fails at once (no signal ends
// the program), and the file is left as it was.
TEST(FileInaccessibile, FileAtTheSizeLimitIsLeftAsItWas) {
    prova::Cartella c;
    const long limite = 64 * 1024;
    const std::string prima = std::string(limite - 1, 'w') + "\n";
    c.scrivi_parolefile(prima);
    prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, "ax\n e", {.limite_file = limite});
    EXPECT_EQ(esito.stato, 0) << "128 + 25: ended by SIGXFSZ";
    EXPECT_EQ(esito.schermo, menu + aggiunta + non_scritto + menu + uscita);
    EXPECT_EQ(c.parolefile(), prima);
}

// Someone else holding a lock on the word file for long does not stop an
// addition: the line goes in after a short wait.
TEST(FileInaccessibile, LockHeldElsewhereDelaysAnAdditionOnly) {
    prova::Cartella c;
    c.scrivi_parolefile("prima\n");
    int fd = ::open((c.lavoro / "prova.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, "adopo\ne", {.scadenza = 10});
    ::close(fd);
    EXPECT_EQ(esito.stato, 0) << "128 + 9: still waiting after 10 s";
    EXPECT_EQ(esito.schermo, menu + aggiunta + menu + uscita);
    EXPECT_EQ(c.parolefile(), "prima\ndopo\n");
}

// A FIFO or a socket named prova.txt is no word file: no screen waits on it,
// and it is still there afterwards, untouched.
struct NonFile {
    const char *nome;
    std::string tasti;
    std::string schermo;
};

const NonFile non_file[] = {
    {"Count", "c e", menu + illeggibile + menu + uscita},
    {"Add", "acontenuto\n e", menu + aggiunta + non_scritto + menu + uscita},
    {"Create", "n e", menu + creazione + non_creato + menu + uscita},
};

void PrintTo(const NonFile &n, std::ostream *os) {
    *os << n.nome;
}

class NonFileTest : public testing::TestWithParam<NonFile> {
  protected:
    void esegui_e_verifica(fs::file_type tipo) {
        const NonFile &n = GetParam();
        prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, n.tasti, {.scadenza = 10});
        EXPECT_EQ(esito.stato, 0) << "128 + 9: still waiting after 10 s";
        EXPECT_EQ(esito.schermo, n.schermo);
        EXPECT_EQ(fs::symlink_status(c.lavoro / "prova.txt").type(), tipo);
    }
    prova::Cartella c;
};

TEST_P(NonFileTest, Fifo) {
    ASSERT_EQ(::mkfifo((c.lavoro / "prova.txt").c_str(), 0644), 0);
    esegui_e_verifica(fs::file_type::fifo);
}

// With a reader on the FIFO, opening it to write succeeds: it is refused for
// what it is, and the reader gets nothing.
TEST_P(NonFileTest, FifoWithAReader) {
    ASSERT_EQ(::mkfifo((c.lavoro / "prova.txt").c_str(), 0644), 0);
    int lettore = ::open((c.lavoro / "prova.txt").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(lettore, 0);
    esegui_e_verifica(fs::file_type::fifo);
    char buf[64];
    EXPECT_EQ(::read(lettore, buf, sizeof buf), 0);
    ::close(lettore);
}

TEST_P(NonFileTest, Socket) {
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un indirizzo{};
    indirizzo.sun_family = AF_UNIX;
    std::string percorso = (c.lavoro / "prova.txt").string();
    ASSERT_LT(percorso.size(), sizeof indirizzo.sun_path);
    percorso.copy(indirizzo.sun_path, percorso.size());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&indirizzo), sizeof indirizzo), 0);
    ASSERT_EQ(::listen(s, 1), 0);
    esegui_e_verifica(fs::file_type::socket);
    ::close(s);
}

INSTANTIATE_TEST_SUITE_P(Quillomara, NonFileTest, testing::ValuesIn(non_file),
                         [](const auto &info) { return std::string(info.param.nome); });

// A small file system of its own, mounted for a test and gone after it;
// mounting needs root.
class Piccolo {
  public:
    explicit Piccolo(const fs::path &dove) : cartella(dove) {
        fs::create_directory(cartella);
        montato =
            ::geteuid() == 0 &&
            ::system(("mount -t tmpfs -o size=32k tmpfs '" + cartella.string() + "' 2>/dev/null")
                         .c_str()) == 0;
    }
    ~Piccolo() {
        if (montato) [[maybe_unused]]
            int esito = ::system(("umount '" + cartella.string() + "'").c_str());
    }
    Piccolo(const Piccolo &) = delete;
    Piccolo &operator=(const Piccolo &) = delete;
    fs::path cartella;
    bool montato = false;
};

// A screen that cannot be written is a failure: where standard output is a
// full disk, /dev/full or closed, one line on standard error says so at the
// first lost write, the keys still do their work, and the program ends with
// status 1, as cat does. So do --help and --version. Output that goes
// somewhere, even nowhere (/dev/null), is no failure.
const std::string schermo_perso = "quillomara: Impossibile scrivere sullo schermo!!!\n";

TEST(UscitaRotta, LostScreenIsAFailure) {
    prova::Cartella c;
    const struct {
        const char *nome;
        std::vector<std::string> argomenti;
        std::string uscita;
        int stato;
    } casi_uscita[] = {
        {"SessionIntoDevFull", {}, "/dev/full", 1},
        {"SessionWithStdoutClosed", {}, "-", 1},
        {"SessionIntoDevNull", {}, "/dev/null", 0},
        {"HelpIntoDevFull", {"--help"}, "/dev/full", 1},
        {"HelpWithStdoutClosed", {"--help"}, "-", 1},
        {"VersionIntoDevFull", {"--version"}, "/dev/full", 1},
        {"VersionWithStdoutClosed", {"--version"}, "-", 1},
        {"VersionIntoDevNull", {"--version"}, "/dev/null", 0},
    };
    for (const auto &caso : casi_uscita) {
        SCOPED_TRACE(caso.nome);
        const std::string contenuto = std::string(100 * 1024, 'x') + " fine\n";
        c.scrivi_parolefile(contenuto);
        const fs::path errori = c.radice / "errori";
        prova::Esito esito = prova::esegui(
            QUILLOMARA, c.lavoro, "c anuova\n nn e",
            {.argomenti = caso.argomenti, .uscita = caso.uscita, .errori = errori.string()});
        EXPECT_EQ(esito.stato, caso.stato);
        EXPECT_EQ(prova::leggi(errori), caso.stato == 0 ? "" : schermo_perso);
        // The keys did their work all the same; an option reads none.
        EXPECT_EQ(c.parolefile(), caso.argomenti.empty() ? contenuto + "nuova\n" : contenuto);
    }
}

// The same where the disk fills up halfway through the echo: a file system
// of 32 KiB, a word file of 100 KiB.
TEST(UscitaRotta, FullDiskIsAFailure) {
    prova::Cartella c;
    Piccolo piccolo(c.radice / "piccolo");
    if (!piccolo.montato)
        GTEST_SKIP() << "mounting a small file system needs root";
    const std::string contenuto = std::string(100 * 1024, 'x') + " fine\n";
    c.scrivi_parolefile(contenuto);
    const fs::path errori = c.radice / "errori";
    const fs::path schermo = piccolo.cartella / "schermo";
    prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, "c anuova\n nn e",
                                       {.uscita = schermo.string(), .errori = errori.string()});
    EXPECT_EQ(esito.stato, 1);
    EXPECT_EQ(prova::leggi(errori), schermo_perso);
    EXPECT_EQ(c.parolefile(), contenuto + "nuova\n");
    // What went out is the start of the screens, up to where the disk filled.
    std::string uscito = prova::leggi(schermo);
    EXPECT_GT(uscito.size(), std::size_t{16 * 1024});
    EXPECT_LT(uscito.size(), contenuto.size());
}

// Permissions, for a program run as an ordinary user.
class Permessi : public testing::Test {
  protected:
    void SetUp() override {
        // The ordinary user must be able to reach the working directory.
        fs::permissions(c.radice, fs::perms::all, fs::perm_options::add);
    }
    // Gives the word file to the user the program runs as.
    void al_programma(const fs::path &p) {
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(p.c_str(), prova::nessuno, prova::nessuno), 0);
        }
    }
    prova::Esito esegui(const std::string &tasti) {
        return prova::esegui(QUILLOMARA, c.lavoro, tasti, {.comune = true});
    }
    // A word file holding `testo` that the program may write but not read.
    void solo_scrivibile(const std::string &testo) {
        c.scrivi_parolefile(testo);
        al_programma(c.lavoro / "prova.txt");
        fs::permissions(c.lavoro / "prova.txt", fs::perms::owner_write, fs::perm_options::replace);
    }
    // The word file, made readable again to look at it.
    std::optional<std::string> riletto() {
        fs::permissions(c.lavoro / "prova.txt", fs::perms::owner_read, fs::perm_options::add);
        return c.parolefile();
    }
    prova::Cartella c;
};

TEST_F(Permessi, ReadOnlyDirectoryAndFileKeepTheFileUntouched) {
    c.scrivi_parolefile("resta\n");
    fs::permissions(c.lavoro / "prova.txt",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(c.lavoro, fs::perms::all & ~fs::perms::owner_write & ~fs::perms::group_write &
                                  ~fs::perms::others_write);
    prova::Esito esito = esegui("aaltro\n nS c e");
    EXPECT_EQ(esito.stato, 0);
    EXPECT_EQ(esito.schermo, menu + aggiunta + non_scritto + menu + creazione + domanda +
                                 non_creato + menu + conteggio("resta\n", "1") + menu + uscita);
    EXPECT_EQ(c.parolefile(), "resta\n");
}

TEST_F(Permessi, UnreadableFileStillAsksBeforeItIsEmptied) {
    solo_scrivibile("segreto\n");
    prova::Esito esito = esegui("c nn nS e");
    EXPECT_EQ(esito.stato, 0);
    EXPECT_EQ(esito.schermo,
              menu + illeggibile + menu + annullato + menu + ricreato + menu + uscita);
    EXPECT_EQ(riletto(), "");
}

// A file that may be written but not read: its end cannot be looked at, so
// the line goes in as it is, with no line end before it.
TEST_F(Permessi, UnreadableFileIsAppendedToBlind) {
    solo_scrivibile("uno\n");
    prova::Esito esito = esegui("adue\ne");
    EXPECT_EQ(esito.stato, 0);
    EXPECT_EQ(esito.schermo, menu + aggiunta + menu + uscita);
    EXPECT_EQ(riletto(), "uno\ndue\n");
}

TEST_F(Permessi, NewFileInUnwritableDirectoryIsNotReportedCreated) {
    fs::permissions(c.lavoro,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    prova::Esito esito = esegui("n e");
    EXPECT_EQ(esito.stato, 0);
    EXPECT_EQ(esito.schermo, menu + creazione + non_creato + menu + uscita);
    EXPECT_EQ(c.parolefile(), std::nullopt);
}

// The table of counts the Windows build is checked against as well: the
// whole program, piped, gives each file's total.
std::string da_printf(const std::string &formato) {
    std::string byte;
    for (std::size_t i = 0; i < formato.size(); ++i) {
        if (formato[i] != '\\' || i + 1 == formato.size()) {
            byte += formato[i];
            continue;
        }
        char c = formato[++i];
        if (c == 'x') {
            byte += static_cast<char>(std::stoi(formato.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            byte += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
    }
    return byte;
}

TEST(Conteggi, SharedTableCountsTheSameThroughTheWholeProgram) {
    std::ifstream tabella(CONTEGGI);
    ASSERT_TRUE(tabella) << CONTEGGI;
    int righe = 0;
    for (std::string riga; std::getline(tabella, riga);) {
        if (riga.empty() || riga[0] == '#')
            continue;
        std::size_t tab = riga.find('\t');
        ASSERT_NE(tab, std::string::npos) << riga;
        std::string contenuto = da_printf(riga.substr(tab + 1));
        prova::Cartella c;
        c.scrivi_parolefile(contenuto);
        prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, "c e");
        EXPECT_EQ(esito.schermo, menu + conteggio(contenuto, riga.substr(0, tab)) + menu + uscita)
            << riga;
        ++righe;
    }
    EXPECT_GT(righe, 0);
}

} // namespace
