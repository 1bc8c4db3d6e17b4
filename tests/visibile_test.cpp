// How the word file's bytes are shown at a terminal, whatever the blocks they
// come in: every way of cutting a text into three blocks shows it as the text
// whole does, and nothing is left over for the next file.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "console/avviso.h"
#include "console/console.h"
#include "console/visibile.h"

namespace {

// Writes down what percorri asks to show: text as it is, and each byte to be
// shown in a notation of its own as <kind hex>.
struct Registro {
    std::string visto;
    void testo(std::string_view t) {
        visto += t;
    }
    void segno(const char *tipo, unsigned char b) {
        char s[16];
        std::snprintf(s, sizeof s, "<%s %02x>", tipo, b);
        visto += s;
    }
    void controllo(unsigned char b) {
        segno("C", b);
    }
    void c1(unsigned char b) {
        segno("c1", b);
    }
    void estraneo(unsigned char b) {
        segno("x", b);
    }
};

// The text cut at `a` and `b`, shown block by block as the count screen
// shows a file, then ended.
std::string mostrato(std::string_view testo, std::size_t a, std::size_t b, bool &avanzo) {
    visibile::Contenuto contenuto;
    Registro r;
    for (std::string_view blocco : {testo.substr(0, a), testo.substr(a, b - a), testo.substr(b)})
        contenuto.mostra(blocco, false, r);
    if (contenuto.trattiene())
        contenuto.mostra({}, true, r);
    avanzo = contenuto.trattiene();
    return r.visto;
}

struct Caso {
    const char *nome;
    std::string testo, visto;
};

void PrintTo(const Caso &c, std::ostream *os) {
    *os << c.nome;
}

class Visibile : public testing::TestWithParam<Caso> {};

TEST_P(Visibile, AnyBlocksShowTheTextAsAWhole) {
    const Caso &c = GetParam();
    for (std::size_t a = 0; a <= c.testo.size(); ++a) {
        for (std::size_t b = a; b <= c.testo.size(); ++b) {
            bool avanzo = false;
            EXPECT_EQ(mostrato(c.testo, a, b, avanzo), c.visto)
                << "blocks cut at " << a << ", " << b;
            EXPECT_FALSE(avanzo) << "blocks cut at " << a << ", " << b;
        }
    }
}

const Caso casi[] = {
    {"Ascii", " uno~due\ttre\n", " uno~due\ttre\n"},
    {"LoneLeadByteAtTheEnd", "fine\xc3", "fine<x c3>"},
    {"FourByteCharacter", "x\xf0\x9f\x98\x80 fine", "x\xf0\x9f\x98\x80 fine"},
    {"FourByteCharacterCutShort", "\xf0\x9f\x98 x", "<x f0><x 9f><x 98> x"},
    {"ThreeByteCharacterCutShortAtTheEnd", "a\xe2\x82", "a<x e2><x 82>"},
    // Characters at the edges of the second byte's ranges, each held whole
    // when a block ends inside it.
    {"LowestOfEachLength", "\xe0\xa0\x80\xf0\x90\x80\x80", "\xe0\xa0\x80\xf0\x90\x80\x80"},
    {"AroundTheSurrogates", "\xec\xbf\xbf\xee\x80\x80", "\xec\xbf\xbf\xee\x80\x80"},
    // Past the surrogates, a second byte above 0x9F is a character's.
    {"AboveTheSurrogates", "\xee\xa0\x80\xef\xbf\xbd", "\xee\xa0\x80\xef\xbf\xbd"},
    {"OtherPlanes", "\xe1\x80\x80\xf1\x80\x80\x80\xf3\xbf\xbf\xbf",
     "\xe1\x80\x80\xf1\x80\x80\x80\xf3\xbf\xbf\xbf"},
    {"RawNoBreakSpace",
     "a\xa0"
     "b",
     "a<x a0>b"},
    {"Utf8NoBreakSpace",
     "a\xc2\xa0"
     "b",
     "a\xc2\xa0"
     "b"},
    {"C1InUtf8",
     "a\xc2\x9b"
     "6n\xc2\x9f\xc2\x80",
     "a<c1 9b>6n<c1 9f><c1 80>"},
    {"RawC1",
     "\x9b"
     "6n",
     "<x 9b>6n"},
    {"Overlong", "\xe0\x80\xaf", "<x e0><x 80><x af>"},
    {"OverlongOfFour", "\xf0\x8f\xbf\xbf", "<x f0><x 8f><x bf><x bf>"},
    {"LeadThenDel", "\xc2\x7f", "<x c2><C 7f>"},
    {"Surrogate", "\xed\xa0\x80", "<x ed><x a0><x 80>"},
    {"PastU10FFFF", "\xf4\x90\x80\x80", "<x f4><x 90><x 80><x 80>"},
    {"LastCharacters", "\xf4\x8f\xbf\xbf\xed\x9f\xbf", "\xf4\x8f\xbf\xbf\xed\x9f\xbf"},
    {"CrLfAndLoneCr", "a\r\nb\rc\r", "a\r\nb<C 0d>c<C 0d>"},
    // A CR held at a block's end, then a character that the next block's
    // first bytes do not finish: the rest of that block still shows.
    {"LoneCrThenFourByteCharacter", "a\r\xf0\x9f\x98\x80 fine", "a<C 0d>\xf0\x9f\x98\x80 fine"},
    {"Controls", std::string("\x1b[31m\x7f\x00\x1f!", 9), "<C 1b>[31m<C 7f><C 00><C 1f>!"},
    // Runs of bytes that no character can hold: none is held back for long.
    {"StrayContinuationBytes", "\xa0\x80\x80\x80\x80x", "<x a0><x 80><x 80><x 80><x 80>x"},
    {"C1ThenContinuationBytes", "\xc2\x9b\x80\x80\x80x", "<c1 9b><x 80><x 80><x 80>x"},
    {"LeadByteThenAscii",
     "\xc3"
     "a\xc3\xa8",
     "<x c3>a\xc3\xa8"},
};

INSTANTIATE_TEST_SUITE_P(Testo, Visibile, testing::ValuesIn(casi),
                         [](const auto &info) { return std::string(info.param.nome); });

// A typed line held to its limit: cut before a UTF-8 character that the
// limit would split, and never before one that ends at it.
TEST(TagliaUtf8, CutsOnlyBetweenCharacters) {
    struct {
        std::string testo;
        std::size_t massimo;
        std::string resta;
        bool tagliato;
    } const casi_taglio[] = {
        {"abc", 3, "abc", false},
        {"abcd", 3, "abc", true},
        {"ab\xc3\xa8x", 4, "ab\xc3\xa8", true},
        {"ab\xc3\xa8", 3, "ab", true},
        {"a\xf0\x9f\x98\x80", 2, "a", true},
        {"a\xf0\x9f\x98\x80", 4, "a", true},
        {"a\xf0\x9f\x98\x80"
         "b",
         5, "a\xf0\x9f\x98\x80", true},
        // The character to cut is the first one in the text.
        {"\xe2\x82\xac", 2, "", true},
        // Bytes that are no UTF-8 are cut where the limit falls.
        {"\x80\x80\x80", 2, "\x80\x80", true},
        {"ab\xc3\xc3", 3, "ab\xc3", true},
    };
    for (const auto &c : casi_taglio) {
        std::string testo = c.testo;
        EXPECT_EQ(taglia_utf8(testo, c.massimo), c.tagliato) << c.testo << " " << c.massimo;
        EXPECT_EQ(testo, c.resta) << c.testo << " " << c.massimo;
    }
}

// Text for the Windows console goes out up to its last whole character: a
// character begun at the end waits for the rest, up to three bytes of it;
// bytes that are no UTF-8 go out as they are.
TEST(FinoAIntero, HoldsBackOnlyACharacterBegun) {
    const struct {
        std::string testo;
        std::size_t intero;
    } casi_fine[] = {
        {"", 0},
        {"abc", 3},
        {"\xc3", 0},
        {"a\xc3", 1},
        {"a\xc3\xa8", 3},
        {"a\xe2\x82", 1},
        {"a\xe2\x81", 1},
        {"a\xe2\x82\xac", 4},
        {"\xf0\x9f\x98", 0},
        {"a\xf0\x9f\x98", 1},
        {"a\xf0\x9f\x98\x80", 5},
        {"a\xbf\xbf\xbf", 4},
        {"\x80", 1},
        {"\x80\x80", 2},
        // Each lead byte's length at the edges of its range.
        {"a\xc0", 1},
        {"a\xdf\xbf", 3},
        {"a\xe0\xa4", 1},
        {"a\xef\xbf\xbd", 4},
    };
    for (const auto &c : casi_fine)
        EXPECT_EQ(fino_a_intero(c.testo), c.intero) << c.testo;
}

// A screen message on standard error: one line, without the newlines and
// tabs that place it on the screen, however many there are.
TEST(Avviso, IsOneLineWithoutTheScreensSpacing) {
    const std::pair<std::string, std::string> casi_avviso[] = {
        {"\n\tTesto troppo lungo!!!\n\n\t", "quillomara: Testo troppo lungo!!!\n"},
        {"\n\n\tdue a capo\t\n", "quillomara: due a capo\n"},
        {"\tuna\tsola riga", "quillomara: una\tsola riga\n"},
        {"\n\t\n", "quillomara: \n"},
    };
    for (const auto &[testo, atteso] : casi_avviso)
        EXPECT_EQ(avviso_per_errori(testo, "\n"), atteso) << testo;
    EXPECT_EQ(avviso_per_errori("\tx\n", "\r\n"), "quillomara: x\r\n");
}

} // namespace
