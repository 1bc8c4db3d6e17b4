// UTF-16 word files, both ways: the text a count shows (UTF-16 decoded into
// UTF-8) and the bytes a typed line becomes (UTF-8 encoded into UTF-16).

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "wordfile/codifica.h"

namespace {

// A string of all the bytes of a literal, zero bytes too.
template <std::size_t N> std::string b(const char (&s)[N]) {
    return std::string(s, N - 1);
}

// The same UTF-16 text, big-endian.
std::string grande(std::string piccola) {
    for (std::size_t i = 0; i + 1 < piccola.size(); i += 2)
        std::swap(piccola[i], piccola[i + 1]);
    return piccola;
}

// UTF-16 bytes decoded, cut into two blocks after `taglio` bytes.
std::string decodificato(const std::string &byte, bool big_endian, std::size_t taglio) {
    Da16 da16(big_endian);
    std::string testo;
    da16.decodifica(std::string_view(byte).substr(0, taglio), testo);
    da16.decodifica(std::string_view(byte).substr(taglio), testo);
    da16.fine(testo);
    return testo;
}

struct Carattere {
    const char *nome;
    std::string utf8;
    std::string utf16le;
};

// The edges of each UTF-8 length and of the surrogates, and characters with
// bits set all across them.
const Carattere caratteri[] = {
    {"U+0041", b("\x41"), b("\x41\x00")},
    {"U+007F", b("\x7F"), b("\x7F\x00")},
    {"U+0080", b("\xC2\x80"), b("\x80\x00")},
    {"U+00E8", b("\xC3\xA8"), b("\xE8\x00")},
    {"U+07FF", b("\xDF\xBF"), b("\xFF\x07")},
    {"U+0800", b("\xE0\xA0\x80"), b("\x00\x08")},
    {"U+20AC", b("\xE2\x82\xAC"), b("\xAC\x20")},
    {"U+D7FF", b("\xED\x9F\xBF"), b("\xFF\xD7")},
    {"U+E000", b("\xEE\x80\x80"), b("\x00\xE0")},
    {"U+FFFD", b("\xEF\xBF\xBD"), b("\xFD\xFF")},
    {"U+FFFF", b("\xEF\xBF\xBF"), b("\xFF\xFF")},
    {"U+10000", b("\xF0\x90\x80\x80"), b("\x00\xD8\x00\xDC")},
    {"U+1F600", b("\xF0\x9F\x98\x80"), b("\x3D\xD8\x00\xDE")},
    {"U+5A5A5", b("\xF1\x9A\x96\xA5"), b("\x29\xD9\xA5\xDD")},
    {"U+10FFFF", b("\xF4\x8F\xBF\xBF"), b("\xFF\xDB\xFF\xDF")},
};

// Each character, alone and all in one text: decoded from both byte orders
// at every cut into two blocks, and encoded as a line of its own (after the
// mark only, so with no line end before it).
TEST(Codifica, EveryCharacterBothWays) {
    Carattere tutti{"all", "", ""};
    for (const Carattere &c : caratteri) {
        tutti.utf8 += c.utf8;
        tutti.utf16le += c.utf16le;
    }
    std::vector<Carattere> prove(std::begin(caratteri), std::end(caratteri));
    prove.push_back(tutti);
    for (const Carattere &c : prove) {
        SCOPED_TRACE(c.nome);
        for (std::size_t taglio = 0; taglio <= c.utf16le.size(); ++taglio) {
            EXPECT_EQ(decodificato(c.utf16le, false, taglio), c.utf8) << "LE cut at " << taglio;
            EXPECT_EQ(decodificato(grande(c.utf16le), true, taglio), c.utf8)
                << "BE cut at " << taglio;
        }
        EXPECT_EQ(da_accodare(c.utf8, Codifica::utf16le, Coda{}, "\n"), c.utf16le + b("\n\x00"));
        EXPECT_EQ(da_accodare(c.utf8, Codifica::utf16be, Coda{}, "\n"),
                  grande(c.utf16le + b("\n\x00")));
    }
}

// What is no character becomes U+FFFD, one for each: a typed byte from an
// old code page, or a lead byte with no character after it, on the way in;
// a surrogate without its other half, or an odd byte at the file's end, on
// the way out.
TEST(Codifica, WhatIsNoCharacterBecomesTheReplacement) {
    const std::pair<std::string, std::string> scritti[] = {
        {b("\x80"), b("\xFD\xFF")},
        {b("\xFF"), b("\xFD\xFF")},
        {b("\xC3"
           "A"),
         b("\xFD\xFF\x41\x00")},
        {b("a\xE8"), b("\x61\x00\xFD\xFF")},
        // Just past what UTF-8 allows: C1 and F5 lead nothing, E0 9F BF is
        // an overlong form of U+07FF, and 7F and C0 follow no lead byte.
        {b("\xC1\xBF"), b("\xFD\xFF\xFD\xFF")},
        {b("\xF5\x80\x80\x80"), b("\xFD\xFF\xFD\xFF\xFD\xFF\xFD\xFF")},
        {b("\xE0\x9F\xBF"), b("\xFD\xFF\xFD\xFF\xFD\xFF")},
        {b("\xC3\xC0"), b("\xFD\xFF\xFD\xFF")},
        {b("\xE2\x82\x7F"), b("\xFD\xFF\xFD\xFF\x7F\x00")},
        {b("\xE2\x82\xC0"), b("\xFD\xFF\xFD\xFF\xFD\xFF")},
    };
    for (const auto &[utf8, utf16le] : scritti)
        EXPECT_EQ(da_accodare(utf8, Codifica::utf16le, Coda{}, "\n"), utf16le + b("\n\x00"))
            << utf8;
    const std::string sostituto = b("\xEF\xBF\xBD");
    const std::pair<std::string, std::string> letti[] = {
        {b("\x00\xD8\x41\x00"), sostituto + "A"},
        {b("\x00\xDC\x41\x00"), sostituto + "A"},
        {b("\x00\xD8"), sostituto},
        {b("\x00\xD8\x00\xD8\x00\xDC"), sostituto + b("\xF0\x90\x80\x80")},
        {b("\x41\x00\x42"), "A" + sostituto},
        {b("\x41\x00\x00"), "A" + sostituto},
        // A high half before a unit past the low halves, or before another
        // high half; two low halves; the last low half alone.
        {b("\x00\xD8\x00\xE0"), sostituto + b("\xEE\x80\x80")},
        {b("\x00\xD8\xFF\xDB\x00\xDC"), sostituto + b("\xF4\x8F\xB0\x80")},
        {b("\x00\xDC\x00\xDC"), sostituto + sostituto},
        {b("\xFF\xDF"), sostituto},
    };
    for (const auto &[utf16le, utf8] : letti) {
        for (std::size_t taglio = 0; taglio <= utf16le.size(); ++taglio)
            EXPECT_EQ(decodificato(utf16le, false, taglio), utf8) << "cut at " << taglio;
    }
}

// UTF-16 little-endian of ASCII text, and its mark.
std::string u16(std::string_view ascii) {
    std::string byte;
    for (char c : ascii) {
        byte += c;
        byte += '\0';
    }
    return byte;
}
const std::string le = "\xFF\xFE", be = "\xFE\xFF";

// The word file `file` after the typed line `testo` is added to it on a
// platform whose line end is `a_capo`.
std::string dopo(const std::string &file, std::string_view testo, std::string_view a_capo) {
    std::optional<std::string> riga =
        da_accodare_al_file(testo, static_cast<long long>(file.size()), a_capo,
                            [&file](char *dati, std::size_t n, long long dove) {
                                if (dove < 0 || static_cast<std::size_t>(dove) + n > file.size())
                                    return false;
                                file.copy(dati, n, static_cast<std::size_t>(dove));
                                return true;
                            });
    if (!riga) {
        ADD_FAILURE() << "a read outside the file";
        return file;
    }
    return file + *riga;
}

// A line added to a file goes in as the file's own lines: after a line end
// where its last line has none, with the line end of the file's last line
// (CR LF or LF) after it and in place of the newlines of a paste, in the
// file's encoding; where the file has no line end at all, with the
// platform's. A UTF-16 file left with a byte over is first made whole
// again, so that the new line starts on a code unit.
TEST(Codifica, AddedLineFollowsTheFile) {
    const std::string lunga(5000, 'x');
    const struct {
        const char *nome;
        std::string prima;
        std::string testo;
        std::string a_capo; // the platform's
        std::string dopo;
    } casi[] = {
        {"NewFile", "", "tre", "\n", "tre\n"},
        {"NewFileOnWindows", "", "tre", "\r\n", "tre\r\n"},
        {"LfLines", "uno\ndue\n", "tre", "\r\n", "uno\ndue\ntre\n"},
        {"CrLfLines", "uno\r\ndue\r\n", "tre", "\n", "uno\r\ndue\r\ntre\r\n"},
        {"CrLfLastLineWithoutItsEnd", "uno\r\ndue", "tre", "\n", "uno\r\ndue\r\ntre\r\n"},
        {"LfLastLineWithoutItsEnd", "uno\ndue", "tre", "\r\n", "uno\ndue\ntre\n"},
        {"NoLineEndAtAll", "uno", "tre", "\n", "uno\ntre\n"},
        {"NoLineEndAtAllOnWindows", "uno", "tre", "\r\n", "uno\r\ntre\r\n"},
        {"LoneCrIsNoLineEnd", "uno\rdue", "tre", "\n", "uno\rdue\ntre\n"},
        {"TheLastLineEndDecides", "a\r\nb\nc", "tre", "\r\n", "a\r\nb\nc\ntre\n"},
        {"TheLastLineEndDecidesToo", "a\nb\r\nc", "tre", "\n", "a\nb\r\nc\r\ntre\r\n"},
        {"PasteTakesTheFileLineEnds", "uno\r\n", "a\nb", "\n", "uno\r\na\r\nb\r\n"},
        {"LineEndFarBack", "uno\r\n" + lunga, "tre", "\n", "uno\r\n" + lunga + "\r\ntre\r\n"},
        {"Utf8MarkAndCrLf", "\xEF\xBB\xBFuno\r\n", "tre", "\n", "\xEF\xBB\xBFuno\r\ntre\r\n"},
        {"Utf8MarkOnly", "\xEF\xBB\xBF", "tre", "\r\n", "\xEF\xBB\xBFtre\r\n"},
        {"Utf16MarkOnly", le, "tre", "\n", le + u16("tre\n")},
        {"Utf16CrLf", le + u16("uno\r\n"), "tre", "\n", le + u16("uno\r\ntre\r\n")},
        {"Utf16Lf", le + u16("uno\n"), "tre", "\r\n", le + u16("uno\ntre\n")},
        {"Utf16CrLfWithoutItsEnd", le + u16("uno\r\ndue"), "tre", "\n",
         le + u16("uno\r\ndue\r\ntre\r\n")},
        {"Utf16NoLineEnd", le + u16("uno"), "tre", "\r\n", le + u16("uno\r\ntre\r\n")},
        {"Utf16BigEndianCrLf", be + grande(u16("uno\r\n")), "tre", "\n",
         be + grande(u16("uno\r\ntre\r\n"))},
        {"Utf16LineEndFarBack", le + u16("uno\r\n" + lunga), "tre", "\n",
         le + u16("uno\r\n" + lunga + "\r\ntre\r\n")},
        // bash's `echo >> prova.txt`: a lone LF byte, which the zero byte
        // makes U+000A, the file's last line end.
        {"Utf16OddByAnLf", le + u16("uno\r\n") + "\n", "tre", "\r\n",
         le + u16("uno\r\n") + "\n" + b("\0") + u16("tre\n")},
        // The same after a CR unit: the pair is a CR LF.
        {"Utf16OddByAnLfAfterACr", le + u16("uno\r") + "\n", "tre", "\n",
         le + u16("uno\r") + "\n" + b("\0") + u16("tre\r\n")},
        // cmd's `echo x>>prova.txt`: x, CR and LF as bytes.
        {"Utf16OddByCmdEcho", le + u16("uno\r\n") + "x\r\n", "tre", "\r\n",
         le + u16("uno\r\n") + "x\r\n" + b("\0") + u16("tre\n")},
        {"Utf16OddByALetter", le + u16("uno\r\n") + "x", "tre", "\n",
         le + u16("uno\r\n") + "x" + b("\0") + u16("\r\ntre\r\n")},
        {"Utf16OddRightAfterTheMark", le + "\n", "tre", "\r\n", le + "\n" + b("\0") + u16("tre\n")},
        // Big-endian, the byte over is a unit's high byte: never a line end.
        {"Utf16BigEndianOdd", be + grande(u16("uno\n")) + "\n", "tre", "\r\n",
         be + grande(u16("uno\n")) + "\n" + b("\0") + grande(u16("\ntre\n"))},
    };
    for (const auto &c : casi) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(testing::PrintToString(dopo(c.prima, c.testo, c.a_capo)),
                  testing::PrintToString(c.dopo));
    }
    // A CR LF at every place around the edge between two of the blocks that
    // the file is read back in, before a last line without its line end.
    for (std::size_t n = 4090; n <= 4100; ++n) {
        SCOPED_TRACE(n);
        std::string ultima(n, 'y');
        EXPECT_EQ(dopo("a\r\n" + ultima, "z", "\n"), "a\r\n" + ultima + "\r\nz\r\n");
        EXPECT_EQ(dopo("a\n" + ultima, "z", "\r\n"), "a\n" + ultima + "\nz\n");
        EXPECT_EQ(dopo(le + u16("a\r\n" + ultima), "z", "\n"),
                  le + u16("a\r\n" + ultima + "\r\nz\r\n"));
        EXPECT_EQ(dopo(le + u16("a\n" + ultima), "z", "\r\n"), le + u16("a\n" + ultima + "\nz\n"));
    }
}

// A read that fails while the file is looked at gives nothing to write.
TEST(Codifica, AReadThatFailsGivesNothing) {
    const std::string file = "uno\r\n" + std::string(9000, 'x');
    for (int fallisce = 1; fallisce <= 4; ++fallisce) {
        int letture = 0;
        std::optional<std::string> riga =
            da_accodare_al_file("tre", static_cast<long long>(file.size()), "\n",
                                [&](char *dati, std::size_t n, long long dove) {
                                    if (++letture == fallisce)
                                        return false;
                                    file.copy(dati, n, static_cast<std::size_t>(dove));
                                    return true;
                                });
        EXPECT_EQ(riga, std::nullopt) << "read " << fallisce << " of " << letture;
    }
}

// The code page of a file with no byte-order mark, by its bytes that are no
// UTF-8: "perché è già" as the old program stored it from the console (OEM
// 850 or 437), as Notepad saved it ("ANSI", 1252), and as UTF-8.
TEST(Codifica, CodePageByTheBytes) {
    const struct {
        const char *nome;
        std::string campione;
        Pagina pagina;
    } casi[] = {
        {"Empty", "", Pagina::utf8},
        {"Ascii", "uno due\r\n", Pagina::utf8},
        {"AsciiUpToDelete", "uno\x7F due", Pagina::utf8},
        {"Utf8", "perch\xC3\xA9 \xC3\xA8 gi\xC3\xA0\n", Pagina::utf8},
        {"Oem", "perch\x82 \x8A gi\x85\r\n", Pagina::oem},
        {"Ansi", "perch\xE9 \xE8 gi\xE0\r\n", Pagina::ansi},
        // A letter of OEM's that ANSI has no character for decides at once.
        {"OemIGrave", "cos\x8D\xE0\xE0\xE0", Pagina::oem},
        {"OemCapitalEAcute", "\x90\xE9\xE9", Pagina::oem},
        {"OemUUmlaut", "\x81\xE9\xE9", Pagina::oem},
        // ANSI's quotes and dashes are few beside its letters.
        {"AnsiWithAQuote", "l\x92\xE8 gi\xE0 perch\xE9", Pagina::ansi},
        {"AnsiCapitals", "\xC8 \xC0", Pagina::ansi},
        // As many votes each, or none: OEM, as the program's own old files.
        {"Even", "\x8A\xE0", Pagina::oem},
        {"EvenWithMarks", "gi\x85 \x93x", Pagina::oem},
        {"NoVotes", "\x9C\xFF\xD7", Pagina::oem},
        // Box pieces two by two, at either end of their range (shades, upper
        // halves): OEM, against one ANSI letter.
        {"OemShadesAtTheEdge", "\xB0\xB0 \xE0", Pagina::oem},
        {"OemHalfBlocksAtTheEdge", "\xDF\xDF \xE0", Pagina::oem},
        // Just past either end, two by two, they are no box: ANSI's macron
        // (no vote), its a grave (two votes).
        {"MacronsAreNoBox", "\xAF\xAF \xE0", Pagina::ansi},
        {"AGravesAreNoBox", "\xE0\xE0", Pagina::ansi},
        // OEM's no-break space is ANSI's y with diaeresis: no vote.
        {"OemWithANoBreakSpace", "perch\x82\xFFsi", Pagina::oem},
        // UTF-8 in the same file is no vote; a lone UTF-8 lead byte is one.
        {"Utf8AndAnsi", "citt\xC3\xA0 perch\xE9", Pagina::ansi},
        {"Utf8AndOem", "citt\xC3\xA0 perch\x82", Pagina::oem},
        {"LoneLeadByte", "citt\xC3 x", Pagina::ansi},
        // A lead byte at the file's end is a byte of a code page; a UTF-8
        // letter cut where the sample of a longer file ends is none, but one
        // followed by what cannot continue it is.
        {"LeadByteAtTheEnd", "citt\xC3", Pagina::ansi},
        {"OemThenLeadByteAtTheEnd", "perch\x82 fine \xC3", Pagina::oem},
        {"Utf8CutAtTheSampleEnd", std::string(campione_pagina - 1, 'x') + "\xC3", Pagina::utf8},
        {"Utf8ThreeBytesCutAtTheSampleEnd", std::string(campione_pagina - 2, 'x') + "\xE2\x82",
         Pagina::utf8},
        {"LeadByteNotCutButWrong", std::string(campione_pagina - 2, 'x') + "\xE2\x41",
         Pagina::ansi},
        // The first and last lead bytes, cut; bytes that lead nothing, or a
        // whole sequence that is no UTF-8, at the end are foreign bytes.
        {"FirstLeadCut", std::string(campione_pagina - 1, 'x') + "\xC2", Pagina::utf8},
        {"LastLeadCut", std::string(campione_pagina - 2, 'x') + "\xF4\x8F", Pagina::utf8},
        {"ContinuationWithItsLowBitCut", std::string(campione_pagina - 2, 'x') + "\xE2\x81",
         Pagina::utf8},
        {"NoLeadAtTheEnd", std::string(campione_pagina - 1, 'x') + "\xC1", Pagina::ansi},
        {"NoLeadPastF4AtTheEnd", std::string(campione_pagina - 1, 'x') + "\xF5", Pagina::ansi},
        {"WholeButOverlongAtTheEnd", std::string(campione_pagina - 3, 'x') + "\xE0\x80\x80",
         Pagina::oem},
    };
    for (const auto &c : casi)
        EXPECT_EQ(pagina(c.campione), c.pagina) << c.nome;
    // How each byte past ASCII votes where no letter, digit or space stands
    // beside it, told apart by what it does alone, beside one ANSI letter
    // and beside two: one that means OEM at once (OEM, OEM, OEM), an OEM
    // letter (OEM, OEM, ANSI), no vote (OEM, ANSI, ANSI), an ANSI letter or
    // mark (ANSI, ANSI, ANSI).
    for (int v = 0x80; v <= 0xFF; ++v) {
        const std::string b(1, static_cast<char>(v));
        bool subito = v == 0x81 || v == 0x8D || v == 0x8F || v == 0x90 || v == 0x9D;
        bool segno_ansi = v == 0x82 || v == 0x84 || v == 0x85 || (v >= 0x91 && v <= 0x97);
        bool lettera_oem = (v <= 0x9A || (v >= 0xA0 && v <= 0xA5)) && !subito && !segno_ansi;
        bool lettera_ansi = (v >= 0xC0 && v != 0xD7 && v != 0xF7 && v != 0xFF) || segno_ansi;
        const Pagina attese[3] = {
            lettera_ansi ? Pagina::ansi : Pagina::oem,
            subito || lettera_oem ? Pagina::oem : Pagina::ansi,
            subito ? Pagina::oem : Pagina::ansi,
        };
        EXPECT_EQ(pagina(b), attese[0]) << std::hex << v << " alone";
        EXPECT_EQ(pagina(b + "\xE9"), attese[1]) << std::hex << v << " and one ANSI letter";
        EXPECT_EQ(pagina(b + "\xE9\xE9"), attese[2]) << std::hex << v << " and two";
    }
    // Italian text as Notepad's "ANSI" (1252) holds it, with its typographic
    // marks, alone and beside accented letters; the old program's OEM
    // files; 850's box pieces and accented capitals; and the ties.
    const struct {
        const char *nome;
        std::string campione;
        Pagina pagina;
    } segni[] = {
        {"Euro", "costa 10 \x80.", Pagina::ansi},
        {"EuroBefore", "\x80 5", Pagina::ansi},
        {"Apostrophe",
         "l\x92"
         "anno",
         Pagina::ansi},
        {"Quotes",
         "\x93"
         "ciao\x94",
         Pagina::ansi},
        {"SingleQuotes",
         "\x91"
         "ciao\x92",
         Pagina::ansi},
        {"EnDash", "uno \x96 due", Pagina::ansi},
        {"EmDash", "uno \x97 due", Pagina::ansi},
        {"EllipsisAlone", "\x85", Pagina::ansi},
        {"EllipsisAfterASpace", "e poi \x85", Pagina::ansi},
        {"TheCaseOfTheIssue",
         "L\x92"
         "anno \xe8 finito, costa 10 \x80.\r\nPerch\xe9 no.\r\n",
         Pagina::ansi},
        {"EuroAndAnAccent", "costa 5 \x80, perch\xe9", Pagina::ansi},
        {"QuotesAndAccents", "\x93S\xec\x94, disse. \x93Perch\xe9 no?\x94", Pagina::ansi},
        {"MarksBeatOemLetters",
         "\x93"
         "citt\x85\x94 \x96 \x80 10",
         Pagina::ansi},
        // The old program's files: Italian letters in OEM, right after a
        // letter, where ANSI would have marks.
        {"OemWordEnds", "perch\x82 citt\x85 pu\x95 pi\x97\r\n", Pagina::oem},
        {"OemPiuAndEllipsis", "pi\x97 cos\x85", Pagina::oem},
        {"OemCedilla",
         "\x80"
         "a",
         Pagina::oem},
        // 850: box pieces side by side, and its E grave alone as a word.
        {"Box", "\xDA\xC4\xC4\xBF\r\n\xC0\xC4\xC4\xD9", Pagina::oem},
        {"BoxCornerFirst", "\xDA\xC4 perch\xE9", Pagina::oem},
        {"BoxAndAnsiLetter", "\xC4\xC4\xC4 \xE9", Pagina::oem},
        {"CapitalEGrave", "\xD4 vero", Pagina::oem},
        {"CapitalEGraveAndAnsi", "\xD4 vero, perch\xE9", Pagina::oem},
        {"AnsiOCircumflexInAWord", "h\xD4tel", Pagina::ansi},
        {"AnsiCapitalsApart", "\xC8 \xC0 \xC9", Pagina::ansi},
        // A mark against a letter: as many votes, OEM.
        {"TieMarkAndOemLetter", "\x92 gi\x85", Pagina::oem},
        // The letters at each end of both cases are letters; the marks
        // beside them in ASCII are not.
        {"OemAfterLowA", "la\x85", Pagina::oem},
        {"OemAfterLowZ", "z\x85", Pagina::oem},
        {"OemAfterCapitalA", "LA\x85", Pagina::oem},
        {"OemAfterCapitalZ", "Z\x85", Pagina::oem},
        {"AnsiAfterABackquote", "`\x85", Pagina::ansi},
        {"AnsiAfterABrace", "{\x85", Pagina::ansi},
        {"AnsiAfterAnAt", "@\x85", Pagina::ansi},
        {"AnsiAfterABracket", "[\x85", Pagina::ansi},
        // So are the digits at each end, before or after the euro sign, and
        // the marks beside them are not.
        {"EuroAfterZero", "10\x80.", Pagina::ansi},
        {"EuroAfterNine", "9\x80.", Pagina::ansi},
        {"EuroBeforeZero",
         ".\x80"
         "0",
         Pagina::ansi},
        {"EuroBeforeNine",
         ".\x80"
         "9",
         Pagina::ansi},
        {"CedillaAfterASlash", "/\x80.", Pagina::oem},
        {"CedillaBeforeAColon", ".\x80:", Pagina::oem},
    };
    for (const auto &c : segni)
        EXPECT_EQ(pagina(c.campione), c.pagina) << c.nome;
    // Only the sample's own bytes count, not one that follows it in memory
    // (the count screen's sample is the start of a larger block).
    const std::string blocco = "abc\xE9";
    EXPECT_EQ(pagina(std::string_view(blocco).substr(0, 3)), Pagina::utf8);
}

} // namespace
