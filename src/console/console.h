// The console: everything the program needs from the terminal it runs on.
//
// Text goes out through a small buffer that is flushed before every clear,
// pause, key read and line read, so what was written is on the screen before
// the program waits. Keys and lines come from one input, so no byte is lost or
// read twice between a key read and a line read.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

// What tasto() returns once the input has ended.
inline constexpr int FINE = -1;

// Writes text to standard output.
void scrivi(std::string_view testo);

// Writes text that comes from the word file. At a terminal nothing in it can
// act on the terminal, and nothing in it is hidden: control bytes are shown
// in caret notation (^@ to ^_, and ^? for 0x7F), as cat -v and less show
// them, and so is a carriage return that is not right before a newline (^M).
// C1 controls (bytes 0x80 to 0x9F that are no part of a UTF-8 character, and
// the UTF-8 forms of U+0080 to U+009F) are shown in cat -v's M- notation
// (0x9B: M-^[), and so is any other byte that is no part of a UTF-8
// character (0xE8: M-h). Tab, newline, CR LF and UTF-8 text stay as they
// are. A UTF-8 character or a carriage return cut by the end of `testo` is
// shown with the next call. Anywhere else the bytes go out unchanged.
void scrivi_contenuto(std::string_view testo);

// Writes bytes of the word file that a terminal shows as another text: there
// `testo`, UTF-8, is shown as scrivi_contenuto shows text (nothing, for a
// byte-order mark); anywhere else the file's own `byte` go out unchanged.
void scrivi_contenuto(std::string_view byte, std::string_view testo);

// Where the word file is in one of Windows' old 8-bit code pages: whether
// that is the ANSI one (Notepad's) rather than the OEM one (the console's
// own, as the old program stored its bytes). On the Windows console the
// bytes of the content that are no UTF-8 are shown as that code page's
// characters; elsewhere this changes nothing. Holds until the next call.
void contenuto_ansi(bool ansi);

// The word file's content has all been written: shows what scrivi_contenuto
// still held back, a character that never came whole.
void fine_contenuto();

// Writes a number in plain decimal, without leading zeros or spaces.
inline void scrivi(std::int64_t numero) {
    char cifre[24];
    char *fine = std::to_chars(std::begin(cifre), std::end(cifre), numero).ptr;
    scrivi(std::string_view(cifre, static_cast<std::size_t>(fine - cifre)));
}

// Sends everything written so far to standard output.
void svuota();

// Whether text for the screen was lost: a write to standard output failed
// where it is no terminal or console (a full disk, /dev/full, a closed
// descriptor). The first such failure is told at once in one line on
// standard error, and the program goes on: the keys still do their work,
// and the program ends with status 1. A terminal that hangs up is no such
// failure.
bool schermo_perso();

// Blanks the screen; the next text starts at the top left corner.
void pulisci();

// Shows the prompt to press a key and waits for one new key, which is
// consumed whole and not echoed. Returns at once when the input has ended.
void pausa();

// Waits for one key and returns its code (0 to 255) at once, without Enter
// and without echo, or FINE when the input has ended. A cursor or function
// key gives two codes, as the Windows console does: the first now, the second
// on the next call. A UTF-8 character is one key, whose code is its first
// byte. A marked paste (bracketed paste) is one key, Escape, and chooses
// nothing.
int tasto();

// As tasto, for a question whose answer may destroy something: at a terminal
// only a key pressed once the question shows answers it, and keys typed
// before are dropped.
int risposta();

// Reads one typed line and returns at most `massimo` of its bytes, without the
// newline, ending before a UTF-8 character that the limit would split; the
// rest of a longer line is read and dropped. Returns nothing when
// the input ends before a single byte of the line. At a terminal the line can
// be edited before Enter, and no editing key is ever part of it; text pasted
// into it keeps its line ends, as newlines (a paste that ends in one adds no
// empty line at its end).
//
// `tagliata` tells whether the line was longer than `massimo` and cut. A
// line editor that can holds the line to `massimo` bytes as it is typed
// (GNU readline refuses a key past them with the bell), so that what the
// screen shows is what is returned; others cut it.
std::optional<std::string> riga(std::size_t massimo, bool &tagliata);

inline std::optional<std::string> riga(std::size_t massimo) {
    bool tagliata = false;
    return riga(massimo, tagliata);
}

// Tells the user of something that went otherwise than asked: at a terminal
// or console on the screen, with a pause after it so that it can be read;
// with piped input on standard error, so that the screens stay as they are.
void avvisa(std::string_view testo);

// Folds A to Z onto a to z and leaves every other code as it is, whatever
// the locale.
inline int minuscola(int c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// How many bytes a UTF-8 character led by `primo` (0xC2 to 0xF4) has.
inline std::size_t lunghezza_utf8(unsigned char primo) {
    return primo >= 0xF0 ? 4 : primo >= 0xE0 ? 3 : 2;
}

// UTF-8, as key reads and the stored lines take it: the length of the
// well-formed character that starts `testo` (2 to 4 bytes), or 0 when it
// starts none: an ASCII byte, a byte that cannot lead, or a lead byte not
// followed by the right continuation bytes.
inline std::size_t carattere_utf8(std::string_view testo) {
    if (testo.empty())
        return 0;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(testo[i]); };
    unsigned char primo = byte(0);
    if (primo < 0xC2 || primo > 0xF4)
        return 0;
    std::size_t n = lunghezza_utf8(primo);
    if (testo.size() < n)
        return 0;
    // The second byte's range also rules out overlong forms, surrogates and
    // code points past U+10FFFF.
    unsigned char minimo = primo == 0xE0 ? 0xA0 : primo == 0xF0 ? 0x90 : 0x80;
    unsigned char massimo = primo == 0xED ? 0x9F : primo == 0xF4 ? 0x8F : 0xBF;
    if (byte(1) < minimo || byte(1) > massimo)
        return 0;
    for (std::size_t i = 2; i < n; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return n;
}

// The code point of `carattere`, a whole well-formed UTF-8 character (as
// carattere_utf8 measures it).
inline unsigned punto_utf8(std::string_view carattere) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(carattere[i]) & 0x3Fu; };
    unsigned primo = static_cast<unsigned char>(carattere[0]);
    if (carattere.size() == 2)
        return (primo & 0x1F) << 6 | b(1);
    if (carattere.size() == 3)
        return (primo & 0x0F) << 12 | b(1) << 6 | b(2);
    return (primo & 0x07) << 18 | b(1) << 12 | b(2) << 6 | b(3);
}

// A UTF-8 character has at most 4 bytes: 3 bytes past a limit tell whether
// the limit cuts one that the text goes on to complete.
inline constexpr std::size_t oltre_utf8 = 3;

// Cuts `testo` to its first `massimo` bytes. Where that would split a UTF-8
// character, it ends before the character, so that the text is still valid
// UTF-8; bytes that are no UTF-8 are kept as they came. Looks at up to
// oltre_utf8 bytes past the limit; tells whether it cut anything.
inline bool taglia_utf8(std::string &testo, std::size_t massimo) {
    if (testo.size() <= massimo)
        return false;
    std::size_t fine = massimo;
    // The last character that starts before the limit decides.
    for (std::size_t i = massimo; i-- > 0 && i + oltre_utf8 >= massimo;) {
        std::size_t n = carattere_utf8(std::string_view(testo).substr(i));
        if (n > 0) {
            if (i + n > massimo)
                fine = i;
            break;
        }
    }
    testo.resize(fine);
    return true;
}
