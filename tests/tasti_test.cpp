// The console's input as the program reads it, with piped input: keys,
// escape sequences, pauses and lines, all from one stream.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "programma.h"

namespace {

const std::string pausa = "Premere un tasto per continuare . . . \n";

std::string leggi(const std::string &ingresso, const char *passi) {
    prova::Cartella c;
    prova::Esito esito = prova::esegui(TASTI, c.lavoro, ingresso, {.argomenti = {passi}});
    EXPECT_EQ(esito.stato, 0);
    return esito.schermo;
}

struct Sequenza {
    const char *tasto;
    const char *byte;
    const char *codici;
};

// Every cursor and function key in every form that terminals send, and the
// two codes the Windows console gives for it.
const Sequenza sequenze[] = {
    {"Up", "\x1b[A", "e0 48"},       {"UpApp", "\x1bOA", "e0 48"},
    {"Down", "\x1b[B", "e0 50"},     {"DownApp", "\x1bOB", "e0 50"},
    {"Right", "\x1b[C", "e0 4d"},    {"RightApp", "\x1bOC", "e0 4d"},
    {"Left", "\x1b[D", "e0 4b"},     {"LeftApp", "\x1bOD", "e0 4b"},
    {"Home", "\x1b[H", "e0 47"},     {"HomeApp", "\x1bOH", "e0 47"},
    {"Home1", "\x1b[1~", "e0 47"},   {"Home7", "\x1b[7~", "e0 47"},
    {"End", "\x1b[F", "e0 4f"},      {"EndApp", "\x1bOF", "e0 4f"},
    {"End4", "\x1b[4~", "e0 4f"},    {"End8", "\x1b[8~", "e0 4f"},
    {"Insert", "\x1b[2~", "e0 52"},  {"Delete", "\x1b[3~", "e0 53"},
    {"PageUp", "\x1b[5~", "e0 49"},  {"PageDown", "\x1b[6~", "e0 51"},
    {"F1", "\x1bOP", "00 3b"},       {"F2", "\x1bOQ", "00 3c"},
    {"F3", "\x1bOR", "00 3d"},       {"F4", "\x1bOS", "00 3e"},
    {"F1Vt", "\x1b[11~", "00 3b"},   {"F2Vt", "\x1b[12~", "00 3c"},
    {"F3Vt", "\x1b[13~", "00 3d"},   {"F4Vt", "\x1b[14~", "00 3e"},
    {"F1Linux", "\x1b[[A", "00 3b"}, {"F2Linux", "\x1b[[B", "00 3c"},
    {"F3Linux", "\x1b[[C", "00 3d"}, {"F4Linux", "\x1b[[D", "00 3e"},
    {"F5Linux", "\x1b[[E", "00 3f"}, {"F5", "\x1b[15~", "00 3f"},
    {"F6", "\x1b[17~", "00 40"},     {"F7", "\x1b[18~", "00 41"},
    {"F8", "\x1b[19~", "00 42"},     {"F9", "\x1b[20~", "00 43"},
    {"F10", "\x1b[21~", "00 44"},    {"F11", "\x1b[23~", "e0 85"},
    {"F12", "\x1b[24~", "e0 86"},
};

void PrintTo(const Sequenza &s, std::ostream *os) {
    *os << s.tasto;
}

class Sequenze : public testing::TestWithParam<Sequenza> {};

// Each key gives its two codes, and the byte after it is a key of its own.
TEST_P(Sequenze, GiveTwoCodes) {
    const Sequenza &s = GetParam();
    EXPECT_EQ(leggi(std::string(s.byte) + "x", "kkkk"), std::string(s.codici) + " 78 FINE ");
}

INSTANTIATE_TEST_SUITE_P(Tasti, Sequenze, testing::ValuesIn(sequenze),
                         [](const auto &info) { return std::string(info.param.tasto); });

struct Caso {
    const char *nome;
    std::string ingresso;
    const char *passi;
    std::string letto;
};

const Caso casi[] = {
    {"PlainBytesAreTheirOwnCodes", std::string("aZ\x01\x04\0\xff\n", 7), "kkkkkkkk",
     "61 5a 01 04 00 ff 0a FINE "},
    {"EndOfInputIsNotSticky", "", "kkl", "FINE FINE <FINE> "},
    {"EscapeAloneAtEndOfInput", "\x1b", "kk", "1b FINE "},
    {"EscapeThenLetter", "\x1bx", "kkk", "1b 78 FINE "},
    {"EscapeThenEscapeSequence", "\x1b\x1b[A", "kkk", "1b e0 48 "},
    {"UnknownSequenceIsOneEscape", "\x1b[99~x", "kkk", "1b 78 FINE "},
    {"ModifiedCursorKeyIsTheKey", "\x1b[1;5Ax", "kkk", "e0 48 78 "},
    {"UnknownSs3IsOneEscape", "\x1bOzx", "kk", "1b 78 "},
    {"LinuxPrefixWithoutFunctionKey", "\x1b[[Zx", "kkk", "1b 5a 78 "},
    // A sequence cut short is one key, and so is what came of one broken by
    // a byte that belongs to none; that byte is a key of its own.
    {"SequenceCutShortByEndOfInput", "\x1b[12", "kk", "1b FINE "},
    {"Ss3CutShort", "\x1bO", "kk", "1b FINE "},
    {"BadByteInsideSequence", "\x1b[1\nx", "kkk", "1b 0a 78 "},
    {"OverlongParametersAreKeys", "\x1b[" + std::string(20, '1') + "~", "kkk", "1b 5b 31 "},
    {"SixteenParametersAreOneSequence", "\x1b[" + std::string(16, '1') + "~x", "kk", "1b 78 "},
    {"SeventeenParametersAreKeys", "\x1b[" + std::string(17, '1') + "~", "kkk", "1b 5b 31 "},
    // Parameters are 0 to ?, as in ESC [ ? 1 ~; space to / are intermediate
    // bytes after them; @ to ~ end a sequence, after ESC O too.
    {"QuestionMarkIsAParameter", "\x1b[?1~x", "kk", "1b 78 "},
    {"SlashIsAnIntermediate", "\x1b[/~x", "kk", "1b 78 "},
    {"AtSignEndsTheSequence", "\x1b[@x", "kk", "1b 78 "},
    {"DelEndsNoSequence", "\x1b[1\x7fx", "kkk", "1b 7f 78 "},
    {"QuestionMarkIsAParameterAfterSs3", "\x1bO?x", "kk", "1b FINE "},
    {"PauseTakesAWholeCursorKey", "\x1b[Bx", "pk", pausa + " 78 "},
    // As on Windows: the second code waits through the pause for the next read.
    {"PauseLeavesTheSecondCodeOwed", "\x1b[Ayz", "kpkk", "e0 " + pausa + " 48 7a "},
    {"PauseAtEndOfInputReturns", "", "pk", pausa + " FINE "},
    // A UTF-8 character is one key, its first byte the code.
    {"Utf8TwoBytes", "\xc3\xa9x", "kkk", "c3 78 FINE "},
    {"Utf8LowestLeadByte", "\xc2\xa0x", "kkk", "c2 78 FINE "},
    {"Utf8ThreeBytes", "\xe2\x82\xacx", "kkk", "e2 78 FINE "},
    {"Utf8FourBytes", "\xf0\x9f\x98\x80x", "kkk", "f0 78 FINE "},
    {"Utf8HighestCodePoint", "\xf4\x8f\xbf\xbfx", "kk", "f4 78 "},
    {"LeadByteAloneIsItsOwnKey", "\xc3x", "kkk", "c3 78 FINE "},
    {"LeadByteAtEndOfInput", "\xe2\x82", "kkk", "e2 82 FINE "},
    {"LeadByteBeforeAnotherCharacter", "\xc3\xc3\xa9", "kkk", "c3 c3 FINE "},
    {"ContinuationByteAloneIsItsOwnKey", "\xa9\x80", "kk", "a9 80 "},
    {"OverlongFormIsNoCharacter", "\xe0\x80\x80", "kkk", "e0 80 80 "},
    {"SurrogateIsNoCharacter", "\xed\xa0\x80", "kkk", "ed a0 80 "},
    {"PastU10ffffIsNoCharacter", "\xf4\x90\x80\x80", "kkkk", "f4 90 80 80 "},
    {"C0AndF5AreNoLeadBytes", "\xc0\xaf\xf5\x80", "kkkk", "c0 af f5 80 "},
    {"PauseTakesAUtf8KeyWhole", "\xf0\x9f\x98\x80x", "pk", pausa + " 78 "},
    {"KeysAndLinesShareOneInput", "aciao\nc", "klk", "61 <4:ciao> 63 "},
    // A marked paste is one key, Escape, that chooses nothing.
    {"PasteIsOneEscape", "\x1b[200~a\x1b[2nc\x1b[201~x", "kkk", "1b 78 FINE "},
    {"PasteCutShortByEndOfInput", "\x1b[200~abc\x1b[20", "kk", "1b FINE "},
    {"PasteEndMarkAloneIsOneEscape", "\x1b[201~x", "kk", "1b 78 "},
    // Only the whole end mark ends a paste: not its text without ESC, not a
    // zero byte; an ESC right before the mark starts it over.
    {"PasteTextLikeTheEndMark", "\x1b[200~[201~a[201~\x1b[201~x", "kk", "1b 78 "},
    {"PasteWithAZeroByte", std::string("\x1b[200~a\0b\x1b[201~x", 17), "kk", "1b 78 "},
    {"PasteWithEscapeBeforeTheEndMark", "\x1b[200~a\x1b\x1b[201~x", "kk", "1b 78 "},
    {"EmptyLine", "\n\n", "ll", "<0:> <0:> "},
    {"LastLineWithoutNewline", "abc", "ll", "<3:abc> <FINE> "},
    {"LineKeepsNulBytes", std::string("a\0b\n", 4), "l", std::string("<3:a\0b> ", 8)},
    {"Line199Whole", std::string(199, 'x') + "\nz", "lk",
     "<199:" + std::string(199, 'x') + "> 7a "},
    {"LongLineRestIsDropped", std::string(199, 'x') + "yyyy\nz", "lk",
     "<199:" + std::string(199, 'x') + "> 7a "},
    {"VeryLongLineRestIsDropped", std::string(200000, 'y') + "\nz", "lk",
     "<199:" + std::string(199, 'y') + "> 7a "},
};

void PrintTo(const Caso &c, std::ostream *os) {
    *os << c.nome;
}

class Ingresso : public testing::TestWithParam<Caso> {};

TEST_P(Ingresso, ReadsAsExpected) {
    const Caso &c = GetParam();
    EXPECT_EQ(leggi(c.ingresso, c.passi), c.letto);
}

INSTANTIATE_TEST_SUITE_P(Tasti, Ingresso, testing::ValuesIn(casi),
                         [](const auto &info) { return std::string(info.param.nome); });

// Piped input that arrives in pieces: a key whose bytes come in two writes is
// one key, however long the gap; piped bytes are all meant, and nothing but
// the end of the input cuts a key short.
struct Pezzi {
    const char *nome;
    std::vector<std::pair<int, std::string>> pezzi; // milliseconds to wait, then bytes
    const char *passi;
    std::string letto;
};

const Pezzi pezzi[] = {
    {"CursorKeySplitAfterEscape", {{0, "\x1b"}, {20, "[Ax"}}, "kkkk", "e0 48 78 FINE "},
    {"CursorKeySplitAfterBracket", {{0, "\x1b["}, {20, "Ax"}}, "kkkk", "e0 48 78 FINE "},
    {"FunctionKeySplitInItsParameters", {{0, "\x1b[2"}, {20, "0~x"}}, "kkkk", "00 43 78 FINE "},
    {"EscapeThenBracketLater", {{0, "\x1b"}, {150, "[Ax"}}, "kkkk", "e0 48 78 FINE "},
    {"Utf8SplitWithinTheLimit", {{0, "\xe2\x82"}, {20, "\xacx"}}, "kkk", "e2 78 FINE "},
    {"Utf8SplitLater", {{0, "\xc3"}, {150, "\xa9x"}}, "kkk", "c3 78 FINE "},
    {"PasteSplitWithinTheLimit", {{0, "\x1b[200~ab"}, {20, "c\x1b[201~x"}}, "kkk", "1b 78 FINE "},
    {"PasteGoesOnAfterASilence", {{0, "\x1b[200~abc"}, {150, "x\x1b[201~y"}}, "kk", "1b 79 "},
};

void PrintTo(const Pezzi &p, std::ostream *os) {
    *os << p.nome;
}

class APezzi : public testing::TestWithParam<Pezzi> {};

TEST_P(APezzi, ReadAsOneKey) {
    const Pezzi &p = GetParam();
    prova::Cartella c;
    prova::Processo processo(TASTI, c.lavoro, {.argomenti = {p.passi}});
    for (const auto &[attesa, byte] : p.pezzi) {
        std::this_thread::sleep_for(std::chrono::milliseconds(attesa));
        ASSERT_TRUE(processo.digita(byte));
    }
    EXPECT_EQ(processo.fine(), 0);
    EXPECT_EQ(prova::leggi(processo.schermo), p.letto);
}

INSTANTIATE_TEST_SUITE_P(Tasti, APezzi, testing::ValuesIn(pezzi),
                         [](const auto &info) { return std::string(info.param.nome); });

} // namespace
