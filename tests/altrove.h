// Word files that other programs wrote (Notepad, PowerShell, editors,
// printf), for the tests of what the program makes of them: through a pipe,
// at a terminal, and when a line is added.
#pragma once

#include <ostream>
#include <string>

namespace altrove {

// ASCII text as UTF-16, little- or big-endian, without a byte-order mark.
inline std::string utf16(const std::string &ascii, bool grande) {
    std::string byte;
    for (char c : ascii) {
        byte += grande ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return byte;
}
inline std::string le(const std::string &ascii) {
    return utf16(ascii, false);
}
inline std::string be(const std::string &ascii) {
    return utf16(ascii, true);
}

const std::string bom8 = "\xEF\xBB\xBF", bom_le = "\xFF\xFE", bom_be = "\xFE\xFF";
// U+1F600 in UTF-16LE: a surrogate pair.
const std::string faccina("\x3D\xD8\x00\xDE", 4);

struct File {
    const char *nome;
    std::string prima;   // the word file
    const char *totale;  // its count
    std::string schermo; // what a terminal shows of it, with \n for a line end
    std::string dopo;    // the word file after the line "otto" is added (on POSIX)
};

inline void PrintTo(const File &f, std::ostream *os) {
    *os << f.nome;
}

inline const File file[] = {
    // A last line without its line end gets one before the new line; the
    // line ends are those of the file's last line end, or the platform's
    // where it has none.
    {"NoFinalNewline", "uno due sette", "2", "uno due sette", "uno due sette\notto\n"},
    {"NoFinalCrLf", "uno\r\ndue sette", "2", "uno\r\ndue sette", "uno\r\ndue sette\r\notto\r\n"},
    {"CrLfLines", "uno\r\ndue\r\n", "2", "uno\r\ndue\r\n", "uno\r\ndue\r\notto\r\n"},
    {"LfThenCrLf", "uno\ndue\r\n", "2", "uno\ndue\r\n", "uno\ndue\r\notto\r\n"},
    {"Empty", "", "0", "", "otto\n"},
    // A UTF-8 byte-order mark is no word, and a terminal does not show it.
    {"Utf8BomAlone", bom8, "0", "", bom8 + "otto\n"},
    {"Utf8BomAndEmptyLine", bom8 + "\n", "0", "\n", bom8 + "\notto\n"},
    {"Utf8BomBeforeWords", bom8 + "BOM uno due\n", "3", "BOM uno due\n",
     bom8 + "BOM uno due\notto\n"},
    // UTF-16: shown as its text, counted by it, added to in its encoding.
    {"Utf16LeCrLf", bom_le + le("uno due\r\ntre"), "2", "uno due\r\ntre",
     bom_le + le("uno due\r\ntre\r\notto\r\n")},
    {"Utf16BeCrLf", bom_be + be("uno\r\n"), "1", "uno\r\n", bom_be + be("uno\r\notto\r\n")},
    {"Utf16BeAccents",
     bom_be + be("citt") + std::string("\0\xE0", 2) + be(" ") + std::string("\0\xE8", 2) + be("\n"),
     "2", "citt\xC3\xA0 \xC3\xA8\n",
     bom_be + be("citt") + std::string("\0\xE0", 2) + be(" ") + std::string("\0\xE8", 2) +
         be("\notto\n")},
    {"Utf16LeSurrogatesAndControls", bom_le + faccina + le(" a\x1b[6n\n"), "2",
     "\xF0\x9F\x98\x80 a^[[6n\n", bom_le + faccina + le(" a\x1b[6n\notto\n")},
    // An unpaired surrogate, and an odd byte at the end, are U+FFFD. A line
    // added after an odd byte starts with a zero byte that makes a code unit
    // of it ("x" becomes U+0078), so that the line is aligned to the units.
    {"Utf16LeBroken", bom_le + "\x3D\xD8" + le(" a\n") + "x", "2", "\xEF\xBF\xBD a\n\xEF\xBF\xBD",
     bom_le + "\x3D\xD8" + le(" a\n") + "x" + std::string(1, '\0') + le("\notto\n")},
    // bash's `echo >> prova.txt` on a PowerShell file: one LF byte, which
    // the zero byte makes U+000A, a line end.
    {"Utf16LeOddByAnLf", bom_le + le("uno\r\n") + "\n", "1", "uno\r\n\xEF\xBF\xBD",
     bom_le + le("uno\r\n") + "\n" + std::string(1, '\0') + le("otto\n")},
    // Big-endian, the byte over is a unit's high byte, never a line end.
    {"Utf16BeOdd", bom_be + be("uno\n") + "\n", "1", "uno\n\xEF\xBF\xBD",
     bom_be + be("uno\n") + "\n" + std::string(1, '\0') + be("\notto\n")},
    {"Utf16LeBomAlone", bom_le, "0", "", bom_le + le("otto\n")},
    // Nothing is hidden: a lone CR, and bytes that are no UTF-8.
    {"LoneCarriageReturn", "cr in mid\rword\n", "3", "cr in mid^Mword\n",
     "cr in mid\rword\notto\n"},
    {"CarriageReturnAtTheEnd", "fine\r", "0", "fine^M", "fine\r\notto\n"},
    {"Latin1Bytes", "perch\xE8 s\xEC\xA0\xFF\n", "2", "perchM-h sM-lM- M-^?\n",
     "perch\xE8 s\xEC\xA0\xFF\notto\n"},
    {"TruncatedUtf8", "citt\xC3 fine\n", "2", "cittM-C fine\n", "citt\xC3 fine\notto\n"},
    {"OverlongUtf8", "\xC0\xAF x\xE0\x80\x80\n", "2", "M-@M-/ xM-`M-^@M-^@\n",
     "\xC0\xAF x\xE0\x80\x80\notto\n"},
    // Byte-order marks count only at the very start.
    {"MarksPastTheStart", "a" + bom8 + bom_le + "\n", "1", "a\xEF\xBB\xBFM-^?M-~\n",
     "a" + bom8 + bom_le + "\notto\n"},
};

} // namespace altrove
