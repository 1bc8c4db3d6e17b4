// The key decoder on its own: every family of sequences, split at every
// byte, with and without the wait for more run out.

#include <gtest/gtest.h>

#include <string>

#include "console/chiavi.h"

namespace {

using chiavi::Esito;
using chiavi::Nome;
using chiavi::Tipo;

struct Caso {
    const char *nome;
    std::string byte; // one whole key
    Tipo tipo;
    Nome tasto = Nome::nessuno;
    int modifica = 0;
    bool terminale = true;
};

void PrintTo(const Caso &c, std::ostream *os) {
    *os << c.nome;
}

const Caso casi[] = {
    // CSI and SS3 cursor keys, and the forms of Home and End.
    {"Up", "\x1b[A", Tipo::cursore, Nome::su},
    {"DownSs3", "\x1bOB", Tipo::cursore, Nome::giu},
    {"Right", "\x1b[C", Tipo::cursore, Nome::destra},
    {"LeftSs3", "\x1bOD", Tipo::cursore, Nome::sinistra},
    {"Home", "\x1b[H", Tipo::cursore, Nome::inizio},
    {"HomeSs3", "\x1bOH", Tipo::cursore, Nome::inizio},
    {"Home1", "\x1b[1~", Tipo::cursore, Nome::inizio},
    {"Home7", "\x1b[7~", Tipo::cursore, Nome::inizio},
    {"End", "\x1b[F", Tipo::cursore, Nome::fine},
    {"End4", "\x1b[4~", Tipo::cursore, Nome::fine},
    {"End8", "\x1b[8~", Tipo::cursore, Nome::fine},
    {"Insert", "\x1b[2~", Tipo::cursore, Nome::ins},
    {"Delete", "\x1b[3~", Tipo::cursore, Nome::canc},
    {"PageUp", "\x1b[5~", Tipo::cursore, Nome::pagina_su},
    {"PageDown", "\x1b[6~", Tipo::cursore, Nome::pagina_giu},
    // Function keys: SS3, VT, the Linux console's, and xterm's with Shift.
    {"F1", "\x1bOP", Tipo::cursore, Nome::f1},
    {"F4", "\x1bOS", Tipo::cursore, Nome::f4},
    {"F1Vt", "\x1b[11~", Tipo::cursore, Nome::f1},
    {"F5", "\x1b[15~", Tipo::cursore, Nome::f5},
    {"F6", "\x1b[17~", Tipo::cursore, Nome::f6},
    {"F10", "\x1b[21~", Tipo::cursore, Nome::f10},
    {"F11", "\x1b[23~", Tipo::cursore, Nome::f11},
    {"F12", "\x1b[24~", Tipo::cursore, Nome::f12},
    {"F1Linux", "\x1b[[A", Tipo::cursore, Nome::f1},
    {"F5Linux", "\x1b[[E", Tipo::cursore, Nome::f5},
    {"ShiftF1", "\x1b[1;2P", Tipo::cursore, Nome::f1, chiavi::maiuscolo},
    {"ShiftF1Ss3", "\x1bO2P", Tipo::cursore, Nome::f1, chiavi::maiuscolo},
    // After ESC O only a number alone is a modifier.
    {"Ss3TwoNumbers", "\x1bO2;5P", Tipo::ignoto},
    {"Ss3NumberAndZero", "\x1bO2;0P", Tipo::ignoto},
    // A number before a ';' is the key's own, not a modifier, even with
    // nothing after the ';'.
    {"Ss3NumberBeforeAnEmptySecond", "\x1bO2;P", Tipo::ignoto},
    {"Ss3LargeNumberBeforeAnEmptySecond", "\x1bO301;B", Tipo::ignoto},
    // Modifiers: xterm's parameter, less one.
    {"CtrlLeft", "\x1b[1;5D", Tipo::cursore, Nome::sinistra, chiavi::ctrl},
    {"AltRight", "\x1b[1;3C", Tipo::cursore, Nome::destra, chiavi::alt},
    {"CtrlShiftDelete", "\x1b[3;6~", Tipo::cursore, Nome::canc, chiavi::ctrl | chiavi::maiuscolo},
    // Well-formed sequences of no key known: one key, never text.
    {"UnknownFinal", "\x1b[Z", Tipo::ignoto},
    {"UnknownNumber", "\x1b[99~", Tipo::ignoto},
    {"PrivateParameter", "\x1b[?1~", Tipo::ignoto},
    {"Intermediate", "\x1b[ q", Tipo::ignoto},
    {"IntermediateAfterParameters", "\x1b[1;2 x", Tipo::ignoto},
    {"ThreeParameters", "\x1b[1;2;3A", Tipo::ignoto},
    {"NumberBeforeALetter", "\x1b[2A", Tipo::ignoto},
    {"TildeWithoutNumber", "\x1b[~", Tipo::ignoto},
    {"Ss3Tilde", "\x1bO~", Tipo::ignoto},
    {"Ss3Keypad", "\x1bOM", Tipo::ignoto},
    {"AtSign", "\x1b[@", Tipo::ignoto},
    {"SixteenParameters", "\x1b[" + std::string(16, '1') + "~", Tipo::ignoto},
    {"HugeNumber", "\x1b[1234567890123~", Tipo::ignoto},
    // Numbers up to 9999 are numbers: a modifier of 9999 is still one (its
    // low bits); 10000 is none.
    {"ModifierOf9999", "\x1b[1;9999A", Tipo::cursore, Nome::su, 6},
    {"ModifierOf10000", "\x1b[1;10000A", Tipo::ignoto},
    // So after ESC O, where a number alone is the modifier.
    {"Ss3ModifierOf9999", "\x1bO9999P", Tipo::cursore, Nome::f1, 6},
    {"Ss3ModifierOf10000", "\x1bO10000P", Tipo::ignoto},
    {"LeadingZeros", "\x1b[00003~", Tipo::cursore, Nome::canc},
    // The marks around a paste.
    {"PasteStart", "\x1b[200~", Tipo::incolla},
    {"PasteEnd", "\x1b[201~", Tipo::incollato},
    // Only ESC [ 200 ~ and ESC [ 201 ~ themselves are marks.
    {"PasteNumberWithAModifier", "\x1b[200;5~", Tipo::ignoto},
    {"PasteNumberWithModifierZero", "\x1b[201;0~", Tipo::ignoto},
    {"PasteNumberAfterSs3", "\x1bO200~", Tipo::ignoto},
    {"PasteNumberWithALeadingZero", "\x1b[0200~", Tipo::ignoto},
    {"PasteEndNumberWithALeadingZero", "\x1b[0201~", Tipo::ignoto},
    {"PasteNumberBeforeALetter", "\x1b[200A", Tipo::ignoto},
    // Alt and a printable key, at a terminal, from space to ~.
    {"AltLetter",
     "\x1b"
     "e",
     Tipo::alt},
    {"AltSpace", "\x1b ", Tipo::alt},
    {"AltTilde", "\x1b~", Tipo::alt},
    // UTF-8 characters, whole.
    {"Utf8Two", "\xc3\xa9", Tipo::testo},
    {"Utf8LowestLead", "\xc2\xa0", Tipo::testo},
    {"Utf8Three", "\xe2\x82\xac", Tipo::testo},
    {"Utf8Four", "\xf0\x9f\x98\x80", Tipo::testo},
    {"Utf8Highest", "\xf4\x8f\xbf\xbf", Tipo::testo},
    // Single bytes.
    {"Letter", "a", Tipo::testo},
    {"Tilde", "~", Tipo::testo},
    {"Zero", std::string(1, '\0'), Tipo::controllo},
    {"Tab", "\t", Tipo::controllo},
    {"UnitSeparator", "\x1f", Tipo::controllo},
    {"Del", "\x7f", Tipo::controllo},
    {"ContinuationAlone", "\x80", Tipo::testo},
    {"C0IsNoLead", "\xc0", Tipo::testo},
    {"C1IsNoLead", "\xc1", Tipo::testo},
    {"F5IsNoLead", "\xf5", Tipo::testo},
    {"FF", "\xff", Tipo::testo},
};

// What the start of a key is when nothing more comes.
chiavi::Tasto da_solo(std::string_view inizio) {
    if (inizio == "\x1b")
        return {Tipo::escape, 1};
    if (inizio[0] == '\x1b')
        return {Tipo::ignoto, inizio.size()};
    return {Tipo::testo, 1};
}

class Decodifica : public testing::TestWithParam<Caso> {};

TEST_P(Decodifica, WholeKeyAndEverySplit) {
    const Caso &c = GetParam();
    // Whole, alone and with more after it, and whether or not the wait has
    // run out: one key, its bytes exactly.
    for (const std::string &dopo : {std::string(), std::string("x"), std::string("\x1b[A")}) {
        for (bool scaduto : {false, true}) {
            SCOPED_TRACE(testing::Message() << "after: " << testing::PrintToString(dopo)
                                            << ", timed out: " << scaduto);
            chiavi::Lettura l = chiavi::decodifica(c.byte + dopo, scaduto, c.terminale);
            ASSERT_EQ(l.esito, Esito::tasto);
            EXPECT_EQ(l.tasto.tipo, c.tipo);
            EXPECT_EQ(l.tasto.lunghezza, c.byte.size());
            EXPECT_EQ(l.tasto.nome, c.tasto);
            EXPECT_EQ(l.tasto.modifica, c.modifica);
        }
    }
    // Cut at every byte: a start that waits for the rest, and once the wait
    // has run out, what the start is alone, never more than it. The rest
    // stands in memory right after the bytes given, as in the console's
    // buffer: none of it may be looked at.
    for (std::size_t n = 1; n < c.byte.size(); ++n) {
        std::string_view inizio = std::string_view(c.byte).substr(0, n);
        SCOPED_TRACE(testing::Message() << "cut after " << n << " bytes");
        chiavi::Lettura l = chiavi::decodifica(inizio, false, c.terminale);
        EXPECT_EQ(l.esito, Esito::parziale);
        chiavi::Lettura solo = chiavi::decodifica(inizio, true, c.terminale);
        ASSERT_EQ(solo.esito, Esito::tasto);
        EXPECT_EQ(solo.tasto.tipo, da_solo(inizio).tipo);
        EXPECT_EQ(solo.tasto.lunghezza, da_solo(inizio).lunghezza);
    }
}

INSTANTIATE_TEST_SUITE_P(Chiavi, Decodifica, testing::ValuesIn(casi),
                         [](const auto &info) { return std::string(info.param.nome); });

// How long the rest of a key may take: the Escape key's wait after ESC
// alone, the sequence's once it has begun, a character's for its rest.
TEST(Chiavi, EachStartWaitsAsLongAsItsRule) {
    const std::pair<const char *, chiavi::Attesa> casi[] = {
        {"\x1b", chiavi::Attesa::escape},     {"\x1b[", chiavi::Attesa::sequenza},
        {"\x1bO", chiavi::Attesa::sequenza},  {"\x1b[1;", chiavi::Attesa::sequenza},
        {"\x1b[[", chiavi::Attesa::sequenza}, {"\x1b[1 ", chiavi::Attesa::sequenza},
        {"\xe2\x82", chiavi::Attesa::resto},  {"\xf0", chiavi::Attesa::resto},
    };
    for (const auto &[byte, attesa] : casi) {
        chiavi::Lettura l = chiavi::decodifica(byte, false, true);
        EXPECT_EQ(l.esito, Esito::parziale) << testing::PrintToString(std::string(byte));
        EXPECT_EQ(l.attesa, attesa) << testing::PrintToString(std::string(byte));
    }
    EXPECT_EQ(chiavi::decodifica("", false, true).esito, Esito::vuoto);
    EXPECT_EQ(chiavi::decodifica("", true, true).esito, Esito::vuoto);
}

// Bytes that start a key but break it: what came before the break goes as
// one key, and the byte that broke it is the next key's.
TEST(Chiavi, BrokenKeysLeaveTheBreakingByte) {
    struct Rotto {
        std::string byte;
        Tipo tipo;
        std::size_t lunghezza;
    };
    const Rotto casi[] = {
        // A sequence broken by a control byte, DEL, ESC or a byte past ASCII.
        {"\x1b[1\n", Tipo::ignoto, 3},
        {"\x1b[1\x7f", Tipo::ignoto, 3},
        {"\x1b[\x1b[A", Tipo::ignoto, 2},
        {"\x1bO\xc3\xa9", Tipo::ignoto, 2},
        // Parameter bytes (0 to ?) come before intermediate bytes (space to
        // /), never after them; a control byte or ? ends neither.
        {"\x1b[/1~", Tipo::ignoto, 3},
        {"\x1b[ 0~", Tipo::ignoto, 3},
        {"\x1b[ ?", Tipo::ignoto, 3},
        {"\x1b[\x1f"
         "x",
         Tipo::ignoto, 2},
        // The Linux console's prefix without its letter is one key; so it
        // is before a byte below A.
        {"\x1b[[0", Tipo::ignoto, 3},
        {"\x1b[[Z", Tipo::ignoto, 3},
        // ESC before ESC, a control byte or a byte past ASCII is Escape
        // alone; before DEL or ^H it is Alt+Backspace.
        {"\x1b\x1b[A", Tipo::escape, 1},
        {"\x1b\r", Tipo::escape, 1},
        {"\x1b\x1f", Tipo::escape, 1},
        {"\x1b\x7f", Tipo::alt, 2},
        {"\x1b\x08", Tipo::alt, 2},
        {"\x1b\xc3\xa9", Tipo::escape, 1},
        // Too many parameters for a key: Escape alone, the rest keys.
        {"\x1b[" + std::string(17, '1') + "~", Tipo::escape, 1},
        // A UTF-8 lead byte before something that is no continuation byte,
        // and the forms that are no character: the first byte alone.
        {"\xc3x", Tipo::testo, 1},
        {"\xe2\x82x", Tipo::testo, 1},
        {"\xc3\xc3\xa9", Tipo::testo, 1},
        // Before the rest has come: a byte that no character continues with
        // (DEL, C0, a lead byte) ends the wait at once.
        {"\xe2\x7f", Tipo::testo, 1},
        {"\xe2\xc0", Tipo::testo, 1},
        {"\xe2\xc3", Tipo::testo, 1},
        {"\xe0\x80\x80", Tipo::testo, 1},
        {"\xf0\x8f\xbf\xbf", Tipo::testo, 1},
        {"\xed\xa0\x80", Tipo::testo, 1},
        {"\xf4\x90\x80\x80", Tipo::testo, 1},
    };
    for (const auto &[byte, tipo, lunghezza] : casi) {
        SCOPED_TRACE(testing::PrintToString(byte));
        for (bool scaduto : {false, true}) {
            chiavi::Lettura l = chiavi::decodifica(byte, scaduto, true);
            ASSERT_EQ(l.esito, Esito::tasto);
            EXPECT_EQ(l.tasto.tipo, tipo);
            EXPECT_EQ(l.tasto.lunghezza, lunghezza);
        }
    }
}

// Piped, ESC before a printable byte is two keys, Escape and that byte:
// only a keyboard sends them together for Alt.
TEST(Chiavi, PipedEscapeBeforeALetterIsEscape) {
    for (const char *byte : {"\x1b"
                             "e",
                             "\x1b ", "\x1b~"}) {
        chiavi::Lettura l = chiavi::decodifica(byte, false, false);
        ASSERT_EQ(l.esito, Esito::tasto);
        EXPECT_EQ(l.tasto.tipo, Tipo::escape);
        EXPECT_EQ(l.tasto.lunghezza, 1U);
    }
    EXPECT_EQ(chiavi::decodifica("\x1b[A", false, false).tasto.nome, Nome::su);
}

// The codes of each kind of key, as the Windows console's _getch gives them.
TEST(Chiavi, CodesAsTheWindowsConsoleGivesThem) {
    struct Codice {
        std::string byte;
        int primo, secondo;
    };
    const Codice casi[] = {
        {"a", 'a', -1},
        {"\xc3\xa9", 0xC3, -1},
        {"\x1b", 0x1B, -1},
        {"\r", '\r', -1},
        {"\x1b[A", 0xE0, 0x48},
        {"\x1b[1;5A", 0xE0, 0x48},
        {"\x1b[[A", 0x00, 0x3B},
        {"\x1b[21~", 0x00, 0x44},
        {"\x1b[23~", 0xE0, 0x85},
        {"\x1b[24~", 0xE0, 0x86},
        {"\x1b"
         "e",
         0x00, 0x12},
        {"\x1b[Z", 0x1B, -1},
        {"\x1b[200~", 0x1B, -1},
        {"\x1b[201~", 0x1B, -1},
    };
    for (const auto &[byte, primo, secondo] : casi) {
        SCOPED_TRACE(testing::PrintToString(byte));
        chiavi::Lettura l = chiavi::decodifica(byte, true, true);
        chiavi::Codici c = chiavi::codici(l.tasto, byte);
        EXPECT_EQ(c.primo, primo);
        EXPECT_EQ(c.secondo, secondo);
    }
}

// The end mark of a paste, found whole in one piece or across pieces, and
// only whole: text like it without ESC, or an ESC that starts it over.
// A character key in xterm's modifyOtherKeys form or in the CSI u form is
// one key, and its plain bytes are those a terminal sends for it without
// the form: the character with Shift or nothing, its control code with
// Ctrl, ESC before it with Alt; a code point that is no character, or a
// modifier of 0, is no key at all.
TEST(Chiavi, OtherFormsOfACharacterKey) {
    const struct {
        const char *byte;
        std::string semplice; // empty: no key of that form
    } casi[] = {
        {"\x1b[27;2;65~", "A"},
        {"\x1b[27;2;33~", "!"},
        {"\x1b[27;1;97~", "a"},
        {"\x1b[27;5;99~", "\x03"},
        {"\x1b[27;6;67~", "\x03"},
        {"\x1b[27;5;63~", "\x7f"},
        {"\x1b[27;5;32~", std::string(1, '\0')},
        {"\x1b[27;5;49~", "1"},
        {"\x1b[27;3;120~", "\x1bx"},
        {"\x1b[27;7;120~", "\x1b\x18"},
        {"\x1b[27;5;13~", "\r"},
        {"\x1b[27;2;233~", "\xc3\xa9"},
        {"\x1b[27;2;8364~", "\xe2\x82\xac"},
        {"\x1b[27;2;128512~", "\xf0\x9f\x98\x80"},
        {"\x1b[67;2u", "C"},
        {"\x1b[67u", "C"},
        {"\x1b[99;5u", "\x03"},
        {"\x1b[1114111;2u", "\xf4\x8f\xbf\xbf"},
        // UTF-8 at the edges of its lengths and around the surrogates.
        {"\x1b[1;2u", "\x01"},
        {"\x1b[127;2u", "\x7f"},
        {"\x1b[128;2u", "\xc2\x80"},
        {"\x1b[2047;2u", "\xdf\xbf"},
        {"\x1b[2048;2u", "\xe0\xa0\x80"},
        {"\x1b[55295;2u", "\xed\x9f\xbf"},
        {"\x1b[57344;2u", "\xee\x80\x80"},
        {"\x1b[65535;2u", "\xef\xbf\xbf"},
        {"\x1b[65536;2u", "\xf0\x90\x80\x80"},
        {"\x1b[120;9u", "\x1bx"},
        {"\x1b[97;256u", "\x1b\x01"},
        // Ctrl and a character: its control code from @ to _ and from a to
        // z, the character itself outside them.
        {"\x1b[64;5u", std::string(1, '\0')},
        {"\x1b[95;5u", "\x1f"},
        {"\x1b[97;5u", "\x01"},
        {"\x1b[122;5u", "\x1a"},
        {"\x1b[96;5u", "`"},
        {"\x1b[123;5u", "{"},
        // Malformed: no character, a modifier of 0, too many numbers, or
        // the form's first number wrong.
        {"\x1b[27;2;55296~", ""},
        {"\x1b[27;2;57343~", ""},
        {"\x1b[27;2;1114112~", ""},
        {"\x1b[27;0;65~", ""},
        {"\x1b[97;257u", ""},
        {"\x1b[0;2u", ""},
        {"\x1b[65;2;3u", ""},
        {"\x1b[27;5;99u", ""},
        {"\x1b[27;5:99~", ""},
        {"\x1b[27;5;99;1~", ""},
        {"\x1b[28;2;65~", ""},
        {"\x1b[27;2;~", ""},
        {"\x1bO27;2;65~", ""},
        {"\x1b[12345678u", ""},
    };
    for (const auto &c : casi) {
        std::string byte = c.byte;
        chiavi::Lettura l = chiavi::decodifica(byte, false, true);
        ASSERT_EQ(l.esito, Esito::tasto) << byte.substr(1);
        EXPECT_EQ(l.tasto.lunghezza, byte.size()) << byte.substr(1);
        EXPECT_EQ(l.tasto.tipo, c.semplice.empty() ? Tipo::ignoto : Tipo::altra) << byte.substr(1);
        EXPECT_EQ(chiavi::come_tasto(l.tasto), c.semplice) << byte.substr(1);
        // Every start of it waits for the rest.
        for (std::size_t n = 1; n < byte.size(); ++n)
            EXPECT_EQ(chiavi::decodifica(byte.substr(0, n), false, true).esito, Esito::parziale)
                << byte.substr(1, n);
    }
}

TEST(Chiavi, PasteEndMarkFoundAcrossPieces) {
    chiavi::FineIncollato fine;
    EXPECT_EQ(fine.cerca("abc\x1b[201~def"), 9U);
    EXPECT_EQ(fine.cerca("[201~ \x1b\x1b[20"), 0U);
    EXPECT_EQ(fine.cerca("1"), 0U);
    EXPECT_EQ(fine.cerca("~x"), 1U);
    // Found, the mark is forgotten: a zero byte and a mark after it are
    // looked at afresh.
    EXPECT_EQ(fine.cerca(std::string("\x1b[201~", 6)), 6U);
    EXPECT_EQ(fine.cerca(std::string("\0\0\x1b[201~", 8)), 8U);
    chiavi::FineIncollato altra;
    EXPECT_EQ(altra.cerca("\x1b[201"), 0U);
    EXPECT_EQ(altra.cerca("x~"), 0U);
    EXPECT_EQ(altra.cerca("\x1b[200~"), 0U);
}

} // namespace
