// The line of the add screen at a real terminal: typing, editing, pastes and
// the line's limit, with each line editor, in a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "terminale.h"

namespace {

using namespace std::chrono_literals;

// A paste as a terminal marks it.
std::string chiavi_incollate(const std::string &testo) {
    return "\x1b[200~" + testo + "\x1b[201~";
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

// ------------------------------------------------ typed and pasted lines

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

#ifdef QUILLOMARA_CON_READLINE
// A zero byte inside a marked paste is a control byte of the paste, dropped
// as its others are: what follows it is still the paste's, so that a Ctrl-U
// after it is dropped too and does not empty the line.
TEST(Riga, AZeroByteInAPasteLeavesTheRestPasted) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.digita("\x1b[200~uno" + std::string(1, '\0') + " due\x15tre\x1b[201~");
    t.aspetta("duetre");
    t.digita("\r");
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "uno duetre\n");
    t.esci();
}
#endif

#ifdef QUILLOMARA_CON_READLINE
// Inside a marked paste, Escape before a letter is Escape, dropped, and the
// letter stays text, as a tab does; an Escape that ends the paste is dropped
// too; a CR LF, or a lone CR, that ends it is one line end (with GNU
// readline).
TEST(Riga, EscapesAndALastCrLfInAPaste) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.digita("\x1b[200~a\x1bx\tb\x1b\x1b[201~");
    t.aspetta("ax");
    t.digita("\r");
    t.aspetta(prompt, 2);
    t.digita("a");
    apri_aggiunta(t, 2);
    t.digita("\x1b[200~uno\r\ndue\r\n\x1b[201~");
    t.aspetta("due");
    t.digita("\r");
    t.aspetta(prompt, 3);
    // And a lone CR that ends it.
    t.digita("a");
    apri_aggiunta(t, 3);
    t.digita("\x1b[200~tre\r\x1b[201~");
    t.aspetta("tre");
    t.digita("\r");
    t.aspetta(prompt, 4);
#ifdef QUILLOMARA_CON_GNU_READLINE
    EXPECT_EQ(c.parolefile(), "ax\tb\nuno\ndue\ntre\n");
#else
    // libedit leaves the terminal making each CR a newline: a pasted CR LF
    // is two line ends there.
    EXPECT_EQ(c.parolefile(), "ax\tb\nuno\n\ndue\n\ntre\n");
#endif
    t.esci();
}
#endif

// With the terminal's own editing (a dumb terminal), Escape then a key
// typed into the line is that key: Alt and a letter is the letter.
TEST(Riga, AltAndALetterIsTheLetterInTheTerminalsOwnEditing) {
    prova::Cartella c;
    Terminale t(c.lavoro, false, -1, "dumb");
    t.aspetta(prompt);
    t.digita("a");
    t.aspetta("(invio per terminare)\r\n\r\n");
    EXPECT_TRUE(t.attendi([&] { return t.modo_normale(); }));
    t.digita("u\x1bxn\r");
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "uxn\n");
    t.esci();
}

// When the terminal's input ends (every read gives nothing from the second
// on, as once the terminal is gone) while a line is read, nothing is stored
// and the program goes through its exit screen and ends.
TEST(Riga, InputEndedInTheLineEndsTheProgram) {
    prova::Cartella c;
    std::optional<Terminale> t;
    aggiunta_con_guasto(t, "GUASTO_ENTRATA", "2:0", c.lavoro);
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
// In the terminal's own editing, a look at the terminal that fails right
// after a line, where the program asks whether a paste goes on, takes the
// line as ended: it is stored at its Enter.
TEST(Riga, LineEndsWhenTheTerminalCannotBeAsked) {
    prova::Cartella c;
    std::optional<Terminale> t;
    aggiunta_con_guasto(t, "GUASTO_TERMINALE", "riga", c.lavoro);
    t->digita("uno\r");
    t->aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "uno\n");
    t->esci();
}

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

// Ctrl-C typed just as a line comes, with the terminal's own editing (a dumb
// terminal), drops the line, and all that came with it: "xc" and its line
// end, Ctrl-C raised by the fault library right after the read that brings
// them, leave the menu waiting; the "c" counts nothing.
TEST(Riga, CtrlCAsALineComesDropsAllThatCameWithIt) {
    prova::Cartella c;
    c.scrivi_parolefile("resta\n");
    std::optional<Terminale> t;
    con_guasto(t, "GUASTO_CTRL_C_ENTRATA", "2", c.lavoro, false, "dumb");
    t->aspetta(prompt);
    t->digita("a");
    t->aspetta("(invio per terminare)\r\n\r\n");
    ASSERT_TRUE(t->attendi([&] { return t->modo_normale(); }));
    t->digita("xc\r");
    t->aspetta(prompt, 2);
    t->raccogli(200ms);
    EXPECT_EQ(t->conta("Totale parole"), 0);
    EXPECT_EQ(t->conta(prompt), 2);
    t->esci();
    EXPECT_EQ(c.parolefile(), "resta\n");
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

// A terminal set to strip the eighth bit of its input (stty istrip, as some
// 7-bit serial lines are) still gives the line whole bytes, with every line
// editor: accented letters are stored as typed.
TEST(Riga, Utf8OnATerminalThatStripsTheEighthBit) {
    prova::Cartella c;
    Terminale t(c.lavoro, false, -1, nullptr, "C.UTF-8", ISTRIP);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.batti({"p", "e", "r", "c", "h", "\xc3\xa9", "\r"});
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "perch\xc3\xa9\n");
    t.esci();
    // The terminal's own setting is given back as it was.
    EXPECT_TRUE(t.impostazioni().c_iflag & ISTRIP);
}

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
// stores, and so are DEL and the last control code, Ctrl-_ (0x1F), typed so;
// a space is text. Ctrl-J (a line feed) still ends the line.
TEST(Riga, TypedCrIsNotStoredAndCtrlJEndsTheLine) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.batti({"a", "\x16", "\r", " ", "b", "\x16", "\x7f", "c", "\x16", "\x1f", "d", "\n"});
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "a bcd\n");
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
// Ctrl-L at the add screen, with an inputrc that holds `inputrc`.
void ctrl_l_disegna_tutto(const std::string &inputrc) {
    prova::Cartella c;
    std::filesystem::path file = c.radice / "inputrc";
    std::ofstream(file) << inputrc;
    Variabile variabile("INPUTRC", inputrc.empty() ? "/dev/null" : file.c_str());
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

// Ctrl-L draws the whole add screen again: the header, the title, the
// instruction and the line, which can then be finished; so too where the
// user's inputrc binds it to readline's own clear-screen.
TEST(Riga, CtrlLDrawsTheWholeAddScreen) {
    for (const char *inputrc : {"", "\"\\C-l\": clear-screen\n"}) {
        SCOPED_TRACE(inputrc);
        ctrl_l_disegna_tutto(inputrc);
    }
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
// A window resized while the line is read draws the line again once, for
// its new width, and the keys after it draw only themselves.
TEST(Riga, WindowResizedDuringTheLineDrawsItOnce) {
    prova::Cartella c;
    Terminale t(c.lavoro, false, -1, "xterm");
    t.finestra(24, 80);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.batti({"m", "e", "z", "z", "a"});
    t.aspetta("mezza");
    std::size_t prima = t.schermo.size();
    t.finestra(24, 60);
    t.aspetta("mezza", 2);
    t.batti({"x", "y"});
    t.digita("\r");
    t.aspetta(prompt, 2);
    EXPECT_EQ(volte(t.schermo.substr(prima), "mezza"), 1) << t.schermo.substr(prima);
    EXPECT_EQ(c.parolefile(), "mezzaxy\n");
    t.esci();
}
#endif

#ifdef QUILLOMARA_CON_READLINE
// A resize that comes just as the line's wait begins (the fault library
// raises SIGWINCH there, after the look at what came before) is acted on at
// once: the add screen is drawn again without waiting for a key.
TEST(Riga, WindowResizedJustBeforeTheWaitIsDrawnAtOnce) {
    prova::Cartella c;
    std::optional<Terminale> t;
    aggiunta_con_guasto(t, "GUASTO_ATTESA", "2:WINCH", c.lavoro);
    t->aspetta("(invio per terminare)", 2);
    t->digita("uno\r");
    t->aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "uno\n");
    t->esci();
}
#endif

#ifdef QUILLOMARA_CON_READLINE
// Once the line is read, a window resized at the menu draws nothing again:
// only the line being edited is drawn anew for a new width.
TEST(Riga, WindowResizedAfterTheLineDrawsNothingAgain) {
    prova::Cartella c;
    c.scrivi_parolefile("");
    Terminale t(c.lavoro, false, -1, "xterm");
    t.finestra(24, 80);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.invia("uno");
    t.aspetta(prompt, 2);
    ASSERT_TRUE(t.attendi([&] { return t.tasti_singoli(); }));
    t.finestra(24, 60);
    t.digita("c");
    t.aspetta(pausa);
    EXPECT_EQ(volte(t.schermo.substr(0, t.schermo.find("Conteggio")), prompt), 2);
    t.digita("x");
    t.aspetta(prompt, 3);
    t.esci();
}
#endif

#ifdef QUILLOMARA_CON_GNU_READLINE
// The line that `tasti`, typed at the add screen, store where the user's
// inputrc holds `inputrc`.
std::optional<std::string> riga_con_inputrc(const std::string &inputrc,
                                            const std::vector<std::string> &tasti) {
    prova::Cartella c;
    std::filesystem::path file = c.radice / "inputrc";
    std::ofstream(file) << inputrc;
    Variabile variabile("INPUTRC", file.string());
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.batti(tasti);
    t.aspetta(prompt, 2);
    t.esci();
    return c.parolefile();
}

// Where the inputrc makes a key the start of a longer binding (Ctrl-T, then
// "a"), readline waits its keyseq-timeout, 500 ms, for the rest: on the
// fault library's clock, an "a" just at its end makes the binding, one a
// millisecond later is a key of its own after Ctrl-T (which, on an empty
// line, does nothing).
TEST(Riga, ABindingsRestIsAwaitedForReadlinesTime) {
    const struct {
        const char *impostazione; // keyseq-timeout set by the inputrc
        int dopo_ms;
        bool legato;
    } casi[] = {{"", 500, true},
                {"", 501, false},
                {"set keyseq-timeout 1000\n", 1000, true},
                {"set keyseq-timeout 1000\n", 1001, false}};
    for (const auto &caso : casi) {
        SCOPED_TRACE(caso.dopo_ms);
        prova::Cartella c;
        std::filesystem::path file = c.radice / "inputrc";
        std::ofstream(file) << caso.impostazione << "\"\\C-ta\": \"DUE\"\n";
        Variabile variabile("INPUTRC", file.string());
        std::optional<Terminale> t;
        con_arrivi(t, "1:0,1:100,1:" + std::to_string(caso.dopo_ms) + ",1:100", c.lavoro);
        t->digita("a\x14"
                  "a\r");
        t->aspetta(prompt, 2);
        EXPECT_EQ(c.parolefile(), caso.legato ? "DUE\n" : "a\n");
    }
}

// The user's inputrc may bind keys for this program alone, by its name:
// "$if quillomara" holds here.
TEST(Riga, InputrcKnowsTheProgramByName) {
    EXPECT_EQ(riga_con_inputrc("$if quillomara\n\"\\C-t\": \"PROVA\"\n$endif\n", {"\x14", "\r"}),
              "PROVA\n");
}

// In vi mode Escape is a key of its own as well as the start of a cursor
// key's sequence: Left, given to readline as its sequence whole, is Left,
// not Escape and then two commands.
TEST(Riga, ViModeTakesACursorKeyWhole) {
    EXPECT_EQ(riga_con_inputrc("set editing-mode vi\n", {"u", "n", "o", "\x1b[D", "X", "\r"}),
              "unXo\n");
}

// In readline's overwrite mode (bound by the inputrc) a typed character,
// of one byte or more, takes the place of the one under the cursor.
TEST(Riga, OverwriteModeReplacesCharacters) {
    EXPECT_EQ(riga_con_inputrc("\"\\C-t\": overwrite-mode\n",
                               {"a", "b", "c", "\x01", "\x14", "X", "\xc3\xa9", "\r"}),
              "X\xc3\xa9"
              "c\n");
}

// A byte that is no UTF-8 (a Latin-1 terminal's è, and 0x80) shows in the
// line as soon as it is typed, before any other key.
TEST(Riga, ALoneByteShowsAtOnce) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.batti({"x"});
    std::size_t prima = t.schermo.size();
    t.digita("\xe8");
    t.aspetta("\xe8");
    EXPECT_NE(t.schermo.find("\xe8", prima), std::string::npos);
    // So does 0x80, the lowest of them.
    t.letto();
    t.digita("\x80");
    t.aspetta("\xe8\x80");
    t.digita("\r");
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "x\xe8\x80\n");
    t.esci();
}

// A key whose sequence the inputrc only begins to bind (Ctrl-Right, where a
// longer sequence starts with it) is no binding of that key: it still moves
// a word, as without the inputrc.
TEST(Riga, AKeyThatOnlyBeginsABindingKeepsItsOwnAction) {
    EXPECT_EQ(riga_con_inputrc("\"\\e[1;5Cx\": \"PROVA\"\n", {"u", "n", "o", " ", "d", "u", "e",
                                                              "\x1b[H", "\x1b[1;5C", "X", "\r"}),
              "unoX due\n");
}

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

// A paste that nothing marks, past the limit: its keys go in up to it, the
// bell rings once for the rest, not for each key, and Enter stores the line
// with the note that it was cut.
TEST(Riga, UnmarkedPastePastTheLimitRingsOnceAndIsNoted) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    std::size_t prima = t.schermo.size();
    t.incolla(std::string(250, 'x'));
    t.digita("\r");
    t.aspetta("Testo troppo lungo: salvati solo i primi 199 byte!!!");
    // What showed before Enter is what is stored: readline is given no more
    // than fits, however many keys come together.
    std::string mostrato = t.schermo.substr(prima, t.schermo.find("Testo troppo", prima) - prima);
    EXPECT_EQ(std::count(mostrato.begin(), mostrato.end(), 'x'), 199) << mostrato;
    EXPECT_EQ(t.conta("\a"), 1);
    t.digita("x");
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), std::string(199, 'x') + "\n");
    t.esci();
}

// The same paste arriving in pieces a few milliseconds apart, as over a slow
// link: one paste still, and one bell, not one for each piece past the limit.
TEST(Riga, UnmarkedPasteInPiecesRingsOnce) {
    prova::Cartella c;
    std::optional<Terminale> t;
    aggiunta_con_guasto(t, "GUASTO_PEZZI", "16", c.lavoro);
    t->digita(std::string(250, 'x'));
    t->letto();
    t->digita("\r");
    t->aspetta("Testo troppo lungo: salvati solo i primi 199 byte!!!");
    EXPECT_EQ(t->conta("\a"), 1);
    t->digita("x");
    t->aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), std::string(199, 'x') + "\n");
    t->esci();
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

// The paste, then Enter, at a terminal whose VMIN is `minimo` (-1: as the
// driver sets it).
void incolla_e_invio(const Incollato &caso, int minimo) {
    prova::Cartella c;
    c.scrivi_parolefile("prima\n");
    Terminale t(c.lavoro, false, -1, nullptr, "C.UTF-8", 0, minimo);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    // The terminal is asked to mark pastes in the line too.
    t.aspetta(incolla_on, 2);
    // The paste shows in the line before Enter: its last line at least.
    std::string salvato = caso.salvato.substr(0, caso.salvato.size() - 1);
    std::string ultima = salvato.substr(salvato.rfind('\n') + 1);
    int prima = t.conta(ultima);
    t.incolla(caso.incollato);
    t.aspetta(ultima, prima + 1);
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

TEST_P(Incollati, AreOneTextInTheAddScreen) {
    incolla_e_invio(GetParam(), -1);
}

// After `stty min 3` too: where the terminal's own editing hands over a line,
// the rest of a paste is read a byte at a time all the same.
TEST_P(Incollati, AreOneTextWhateverTheTerminalsMinimum) {
    incolla_e_invio(GetParam(), 3);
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

// Alt+Backspace (ESC DEL, or Escape and then Backspace) deletes the word
// before the cursor, and Ctrl+Delete (ESC [ 3 ; 5 ~) the word after it, as
// in bash.
TEST(Riga, AltBackspaceAndCtrlDeleteDeleteWords) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.batti({"uno due tre", "\x1b\x7f", "\r"});
    t.aspetta(prompt, 2);
    t.digita("a");
    apri_aggiunta(t, 2);
    t.batti({"uno due tre", "\x1b[1;5D", "\x1b[1;5D", "\x1b[3;5~", "\r"});
    t.aspetta(prompt, 3);
    // Escape alone, and Backspace once Escape is known to be alone: the
    // same, whether the Backspace comes before that or after.
    t.digita("a");
    apri_aggiunta(t, 3);
    t.batti({"uno due tre", "\x1b"});
    t.raccogli(150ms);
    t.batti({"\x7f", "\r"});
    t.aspetta(prompt, 4);
    // Ctrl-H is a Backspace too.
    t.digita("a");
    apri_aggiunta(t, 4);
    t.batti({"uno due tre", "\x1b"});
    t.raccogli(150ms);
    t.batti({"\x08", "\r"});
    t.aspetta(prompt, 5);
#ifdef QUILLOMARA_CON_READLINE
    EXPECT_EQ(c.parolefile(), "uno due \nuno  tre\nuno due \nuno due \n");
#else
    // The terminal's own editing: Backspace erases the ESC before it, and
    // there are no cursor keys; Ctrl-H is no erase there, and no text.
    EXPECT_EQ(c.parolefile(), "uno due tre\nuno due tre\nuno due tre\nuno due tre\n");
#endif
    t.esci();
}

#ifdef QUILLOMARA_CON_READLINE
// Where the terminal's interrupt character is another (stty intr ^X), a
// Ctrl-C at the line comes as a key: the line editor drops the line all the
// same, and the add screen goes back to the menu with nothing stored.
TEST(Riga, CtrlCAsAKeyDropsTheLine) {
    prova::Cartella c;
    Terminale t(c.lavoro, false, -1, nullptr, "C.UTF-8", 0, -1, 0x18);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.batti({"u", "n", "o", "\x03"});
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), std::nullopt);
    t.esci();
    EXPECT_EQ(t.impostazioni().c_cc[VINTR], 0x18);
}
#endif

// Escape alone, and then Enter: Enter, which stores the line, not Alt and
// Enter. On the fault library's clock: the Enter comes 200 ms after the
// Escape, long after Escape alone is known. (Not with libedit, which sets
// the terminal flushing what it holds, and so would drop the table's pieces
// still due: they are all in the terminal from the start.)
#if defined(QUILLOMARA_CON_GNU_READLINE) || !defined(QUILLOMARA_CON_READLINE)
TEST(Riga, EnterAfterEscapeIsEnter) {
    prova::Cartella c;
    std::optional<Terminale> t;
    con_arrivi(t, "1:0,3:300,1:300,1:200", c.lavoro);
    t->digita("auno\x1b\r");
    t->aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "uno\n");
    t->esci();
}
#endif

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
// open the add screen and store "due", and the "c" after them opens the
// count screen.
TEST(Riga, KeysTypedWhileBusyAreTypedKeys) {
    prova::Cartella c;
    std::optional<Terminale> t;
    aggiunta_con_guasto(t, "GUASTO_LENTO", "5", c.lavoro);
    t->batti({"u", "n", "o", "\r"});
    // The sync holds until these five bytes wait; the "c" after them, read
    // with them, is the next menu's key.
    t->digita("adue\rc");
    t->aspetta("Totale parole");
    EXPECT_EQ(c.parolefile(), "uno\ndue\n");
    EXPECT_EQ(t->conta("Programma terminato"), 0);
    // Ctrl-C at the count screen's pause goes back to the menu, after a
    // line whose keys typed ahead were shown as the listing is.
    EXPECT_TRUE(t->attendi([&] { return t->tasti_singoli(); }));
    t->digita("\x03");
    t->aspetta(prompt, 4);
    t->esci();
}

#ifdef QUILLOMARA_CON_GNU_READLINE
// Keys typed while the program is busy, past the line's limit: the bell
// rings once for them, as for a paste, and the line keeps 199 bytes, with
// the note.
TEST(Riga, KeysTypedWhileBusyPastTheLimitRingOnce) {
    prova::Cartella c;
    std::optional<Terminale> t;
    aggiunta_con_guasto(t, "GUASTO_LENTO", "252", c.lavoro);
    t->batti({"u", "n", "o", "\r"});
    int campanelli = t->conta("\a");
    t->digita("a" + std::string(250, 'x') + "\r");
    t->aspetta("Testo troppo lungo: salvati solo i primi 199 byte!!!");
    EXPECT_EQ(t->conta("\a"), campanelli + 1);
    EXPECT_TRUE(t->attendi([&] { return t->tasti_singoli(); }));
    t->digita("x");
    t->aspetta(prompt, 3);
    EXPECT_EQ(c.parolefile(), "uno\n" + std::string(199, 'x') + "\n");
    t->esci();
}
#endif

// Escape then a character of more than one byte (é), typed while the
// program is busy or by hand, is that character: the line editors take Alt
// with a byte of ASCII only, and never store a stray byte of it. (Typed
// ahead, Escape and a key of ASCII come as one key, Alt and that key.)
TEST(Riga, EscapeThenAWideCharacterIsThatCharacter) {
    prova::Cartella c;
    std::optional<Terminale> t;
    aggiunta_con_guasto(t, "GUASTO_LENTO", "7", c.lavoro);
    t->batti({"u", "n", "o", "\r"});
    t->digita("ax\x1b\xc3\xa9y\r");
    t->aspetta(prompt, 3);
    EXPECT_EQ(c.parolefile(), "uno\nx\xc3\xa9y\n");
    // By hand: Escape alone, then the character.
    t->digita("a");
    apri_aggiunta(*t, 3);
    t->batti({"\x1b", "\xc3\xa9", "\r"});
    t->aspetta(prompt, 4);
    EXPECT_EQ(c.parolefile(), "uno\nx\xc3\xa9y\n\xc3\xa9\n");
#ifdef QUILLOMARA_CON_GNU_READLINE
    // So is a byte that is no UTF-8, 0x80 the lowest of them.
    t->digita("a");
    apri_aggiunta(*t, 4);
    t->batti({"\x1b", "\x80", "\r"});
    t->aspetta(prompt, 5);
    EXPECT_EQ(c.parolefile(), "uno\nx\xc3\xa9y\n\xc3\xa9\n\x80\n");
#endif
    t->esci();
}

// An unmarked paste whose bytes arrive a few milliseconds apart (a barcode
// scanner, a remote console typing the clipboard, a slow link) is one text
// all the same: its line end does not end the line, and Enter stores it
// all. The fault library hands the input over a byte at a time.
TEST(Riga, PasteInPiecesIsOneText) {
    prova::Cartella c;
    std::optional<Terminale> t;
    aggiunta_con_guasto(t, "GUASTO_PEZZI", "1", c.lavoro);
    t->digita("ab\rcd");
    t->aspetta("cd");
    t->raccogli(200ms);
    EXPECT_EQ(c.parolefile(), std::nullopt);
    EXPECT_EQ(t->conta("Digita la scelta"), 1);
    t->digita("\r");
    t->aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "ab\ncd\n");
    t->esci();
}

// A line end among keys that come together (a script, a barcode reader, a
// link that delivers keys in a bunch): the fault library hands the input
// over a byte at a time, each 2 ms after the one before on the program's
// clock, well inside the 10 ms in which a paste's bytes follow each other.
// Each write below comes in that way, and between two writes there is a
// person's pause. A line end that ends its bunch alone is Enter, and the
// line is stored at once, whole, wherever the cursor stood; one followed at
// once by more, or that ends a bunch of several lines, is a paste's, and
// Enter stores the lines.
struct Raffica {
    const char *nome;
    std::vector<std::string> scritture;
    std::optional<std::string> subito; // stored without another Enter
    std::string salvato;               // the word file in the end
};

void PrintTo(const Raffica &c, std::ostream *os) {
    *os << c.nome;
}

class Raffiche : public testing::TestWithParam<Raffica> {};

TEST_P(Raffiche, EndTheLineOnlyAlone) {
    const Raffica &caso = GetParam();
    prova::Cartella c;
    std::optional<Terminale> t;
    aggiunta_con_guasto(t, "GUASTO_PEZZI", "1", c.lavoro);
    for (const std::string &scrittura : caso.scritture) {
        t->digita(scrittura);
        t->letto();
    }
    if (caso.subito) {
        t->aspetta(prompt, 2);
        EXPECT_EQ(c.parolefile(), *caso.subito);
    } else {
        t->raccogli(200ms);
        EXPECT_EQ(c.parolefile(), std::nullopt);
        EXPECT_EQ(t->conta(prompt), 1);
        t->digita("\r");
        t->aspetta(prompt, 2);
    }
    EXPECT_EQ(c.parolefile(), caso.salvato);
    // The next key is the menu's: nothing of the line is left over.
    t->digita("c");
    t->aspetta("Totale parole");
    t->digita("x");
    t->aspetta(prompt, 3);
    t->esci();
}

const std::string sinistra = "\x1b[D";

const Raffica raffiche[] = {
    {"WordsAndEnter", {"uno due\r"}, "uno due\n", "uno due\n"},
    {"KeyAndEnter", {"uno", "X\r"}, "unoX\n", "unoX\n"},
#ifdef QUILLOMARA_CON_GNU_READLINE
    {"CrLf", {"uno\r\n"}, "uno\n", "uno\n"},
#else
    // The terminal makes the CR a newline of its own: two line ends, a paste
    // of two lines.
    {"CrLf", {"uno\r\n"}, std::nullopt, "uno\n\n"},
#endif
    {"LineFeed", {"uno\n"}, "uno\n", "uno\n"},
#ifdef QUILLOMARA_CON_READLINE
    {"MidLine", {"uno due", sinistra, sinistra, sinistra, "X\r"}, "uno Xdue\n", "uno Xdue\n"},
#else
    // The terminal's own editing has no cursor keys.
    {"MidLine", {"uno due", sinistra, sinistra, sinistra, "X\r"}, "uno dueX\n", "uno dueX\n"},
#endif
    {"MoreAfterIt", {"ab\rcd"}, std::nullopt, "ab\ncd\n"},
    {"LineFeedThenMore", {"ab\ncd"}, std::nullopt, "ab\ncd\n"},
    {"TwoLines", {"ab\rcd\r"}, std::nullopt, "ab\ncd\n"},
    {"ThreeLines", {"ab\rcd\ref\r"}, std::nullopt, "ab\ncd\nef\n"},
    {"EmptyLines", {"\r\r"}, std::nullopt, "\n\n"},
    {"LineThenTyped", {"ab\rcd", "\r"}, "ab\ncd\n", "ab\ncd\n"},
};

INSTANTIATE_TEST_SUITE_P(Riga, Raffiche, testing::ValuesIn(raffiche),
                         [](const auto &info) { return std::string(info.param.nome); });

#ifdef QUILLOMARA_CON_GNU_READLINE
// What came 10 ms or more after the read before it came after a pause: a
// paste of two lines, and then a line end 10 ms on, which is alone, Enter,
// and stores the lines at once; 9 ms on, it is still the paste's, and a
// second Enter stores them. So is a line end in another form (Ctrl-M as CSI
// u, ESC [ 109 ; 5 u, which is Enter): 100 ms on it stores the lines, come
// with the paste it is the paste's. On the fault library's clock (not with
// libedit, which drops the table's later pieces: see EnterAfterEscapeIsEnter).
TEST(Riga, ALineEndAfterAPasteIsEnterOnlyAfterAPause) {
    const struct {
        const char *a_capo;
        int dopo_ms;
        bool invio;
    } casi[] = {
        {"\r", 10, true},
        {"\r", 9, false},
        {"\x1b[109;5u", 100, true},
        {"\x1b[109;5u", 0, false},
    };
    for (const auto &caso : casi) {
        std::string a_capo = caso.a_capo;
        SCOPED_TRACE(testing::PrintToString(a_capo) + " " + std::to_string(caso.dopo_ms));
        prova::Cartella c;
        std::optional<Terminale> t;
        std::string tabella =
            "1:0,5:300," + std::to_string(a_capo.size()) + ":" + std::to_string(caso.dopo_ms);
        con_arrivi(t, tabella, c.lavoro);
        t->digita("aab\rcd" + a_capo);
        if (!caso.invio) {
            t->aspetta("cd");
            t->letto();
            EXPECT_EQ(t->conta(prompt), 1);
            EXPECT_EQ(c.parolefile(), std::nullopt);
            t->digita("\r");
        }
        t->aspetta(prompt, 2);
        EXPECT_EQ(c.parolefile(), "ab\ncd\n");
        t->esci();
    }
}
#endif

// The menu key typed ahead, before the menu showed, and the line's first
// key 5 ms after the menu read it: that key came at once after a byte the
// line did not take, yet it starts the line's own bunch, which has brought
// no line end before its own, so that its Enter ends the line ("uno" is
// stored, and the menu shows again). Typed as the program starts, which the
// fault library holds after its first clear until they are there, in the
// terminal's own mode (which turns the Enter into a line feed); then on the
// fault library's clock (not with libedit, which drops the table's later
// pieces: see EnterAfterEscapeIsEnter).
#if defined(QUILLOMARA_CON_GNU_READLINE) || !defined(QUILLOMARA_CON_READLINE)
TEST(Riga, TheLinesFirstKeyRightAfterATypedAheadMenuKeyStartsItsBunch) {
    prova::Cartella c;
    std::optional<Terminale> t;
    Variabile tieni("GUASTO_TIENI", "\x1b[2J");
    con_guasto(t, "GUASTO_ARRIVI", "1:0,1:5,3:0", c.lavoro);
    t->digita("auno\r");
    t->aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "uno\n");
    t->esci();
}
#endif

// A paste of more than the 64 KiB that the program reads ahead, right after
// keys typed ahead: the menu key, and the line's first 100 bytes. Each piece
// of the paste ends inside an é, which the next piece finishes, so that what
// was read is never all taken and the reading goes on past the end of the
// space, where what is left is moved to its start: the bytes there then are
// the paste's, and its line ends stay in the line, however close they are to
// where the keys typed ahead were. Enter, after a pause, stores it all. The
// pieces are mostly sequences of no key known, which the line drops (the
// line editor would take a minute over 64 KiB of text). The keys typed ahead
// come as the program starts, held after its first clear; the pieces 1 ms
// apart on the fault library's clock (GNU readline: libedit drops the
// table's later pieces, as for EnterAfterEscapeIsEnter).
#ifdef QUILLOMARA_CON_GNU_READLINE
TEST(Riga, APasteLongerThanWhatIsReadAheadKeepsItsLineEndsAfterTypedAheadKeys) {
    constexpr std::size_t letti_avanti = 65536, pezzo = 2000;
    const std::string ignota = "\x1b[1$q";
    std::vector<std::string> pezzi{"a" + std::string(99, 'x') + "\xc3"};
    std::string atteso = std::string(99, 'x');
    // Pieces up to the end of what is read ahead, the last of them shorter
    // so as to end there; then one more, with a line end right at its start.
    std::size_t fatti = pezzi[0].size();
    while (fatti < letti_avanti) {
        std::size_t n = std::min(pezzo, letti_avanti - fatti);
        std::string riga = "riga " + std::to_string(pezzi.size());
        std::string p = "\xa9" + riga + "\r";
        while (p.size() + ignota.size() < n)
            p += ignota;
        std::string resto(n - 1 - p.size(), 'p');
        pezzi.push_back(p + resto + "\xc3");
        atteso += "\xc3\xa9" + riga + "\n" + resto;
        fatti += n;
    }
    ASSERT_EQ(fatti, letti_avanti);
    pezzi.push_back("\xa9\rfine");
    atteso += "\xc3\xa9\nfine\n";
    std::string tabella;
    for (const std::string &p : pezzi)
        tabella += (tabella.empty() ? "" : ",") + std::to_string(p.size()) +
                   (tabella.empty() ? ":0" : ":1");

    prova::Cartella c;
    std::optional<Terminale> t;
    Variabile tieni("GUASTO_TIENI", "\x1b[2J");
    con_guasto(t, "GUASTO_ARRIVI", tabella.c_str(), c.lavoro);
    for (const std::string &p : pezzi) {
        t->digita(p);
        t->letto();
    }
    t->aspetta("fine");
    t->raccogli(200ms);
    EXPECT_EQ(c.parolefile(), std::nullopt);
    EXPECT_EQ(t->conta(prompt), 1);
    t->digita("\r");
    t->aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), atteso);
    t->esci();
}
#endif

// Keys typed ahead at the menu, and the line sent right after with its
// Enter: the line is stored at that Enter, and the next key is the menu's.
TEST(Riga, LineSentRightAfterTheMenuKeyEndsAtItsEnter) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.digita("uno\r");
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "uno\n");
    t.digita("a");
    apri_aggiunta(t, 2);
    t.digita("due\r");
    t.aspetta(prompt, 3);
    EXPECT_EQ(c.parolefile(), "uno\ndue\n");
    t.esci();
}

// Each line of a paste is held to 199 bytes on its own (GNU readline), or cut
// there (the others): three lines of 150 bytes are three whole lines, and a
// line of 250 among them keeps 199, with the note.
TEST(Riga, EachLineOfAPasteHasTheLimit) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    const std::string a(150, 'a'), b(150, 'b'), x(250, 'x');
    t.incolla(chiavi_incollate(a + "\r" + b + "\r" + a));
    t.digita("\r");
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), a + "\n" + b + "\n" + a + "\n");
    t.digita("a");
    apri_aggiunta(t, 2);
    t.incolla(chiavi_incollate(b + "\r" + x + "\r" + b));
    t.digita("\r");
    t.aspetta("Testo troppo lungo: salvati solo i primi 199 byte!!!");
    t.digita("x");
    t.aspetta(prompt, 3);
    EXPECT_EQ(c.parolefile(),
              a + "\n" + b + "\n" + a + "\n" + b + "\n" + std::string(199, 'x') + "\n" + b + "\n");
#ifdef QUILLOMARA_CON_GNU_READLINE
    // A key typed after a paste's last line counts in that line alone: one
    // more byte fits in its 198, the next rings the bell.
    t.digita("a");
    apri_aggiunta(t, 3);
    int campanelli = t.conta("\a");
    t.incolla(chiavi_incollate("a\r" + std::string(198, 'y')));
    t.batti({"z", "w"});
    t.aspetta("\a", campanelli + 1);
    std::size_t prima = t.schermo.size();
    t.digita("\r");
    t.aspetta(prompt, 4);
    EXPECT_EQ(t.schermo.find("troppo lungo", prima), std::string::npos);
    EXPECT_EQ(c.parolefile().value_or("").substr(c.parolefile().value_or("").rfind("a\n")),
              "a\n" + std::string(198, 'y') + "z\n");
#endif
    t.esci();
}

#ifdef QUILLOMARA_CON_GNU_READLINE
// A paste of two lines into a line with text before the cursor: that text
// counts in the paste's first line, which is cut to fit with it, and not in
// its second, which is a line of its own.
TEST(Riga, TextBeforeThePasteCountsInItsFirstLineOnly) {
    prova::Cartella c;
    Terminale t(c.lavoro);
    t.aspetta(prompt);
    t.digita("a");
    apri_aggiunta(t);
    t.batti({"a", "b", "c"});
    std::size_t prima = t.schermo.size();
    t.incolla(chiavi_incollate(std::string(198, 'x') + "\r" + std::string(198, 'y')));
    t.digita("\r");
    t.aspetta("Testo troppo lungo: salvati solo i primi 199 byte!!!");
    // The first line showed cut as it is stored, before Enter.
    std::string mostrato = t.schermo.substr(prima, t.schermo.find("Testo troppo", prima) - prima);
    EXPECT_EQ(std::count(mostrato.begin(), mostrato.end(), 'x'), 196) << mostrato;
    t.digita("x");
    t.aspetta(prompt, 2);
    EXPECT_EQ(c.parolefile(), "abc" + std::string(196, 'x') + "\n" + std::string(198, 'y') + "\n");
    t.esci();
}
#endif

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
// one right after the other: it is one text all the same, each of its lines
// held to the limit on its own, and none of it is taken for menu keys.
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
    EXPECT_EQ(c.parolefile(), "uno\n" + std::string(199, 'x') + "\ndue\n");
    t.esci();
}

} // namespace
