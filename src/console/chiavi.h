// The keys in the bytes a terminal sends: one decoder for every way the
// console reads input (the menu, the question, the pause, each line editor,
// piped keys on POSIX and on Windows), so that the same bytes are the same
// keys everywhere.
//
// The decoder is a pure function: it looks at the bytes waiting and at
// whether the wait for more has run out, and says whether they begin with a
// whole key, the start of one, or nothing. How long to wait is tempi.h's
// business, in its caller.
//
// It knows:
// - the ECMA-48 sequences, CSI (ESC [) and SS3 (ESC O) with any parameter
//   and intermediate bytes, and the Linux console's F1 to F5, ESC [ [ A to E;
//   a well-formed sequence of no key it knows is one key that does nothing,
//   never text;
// - Alt and a key, at a terminal: ESC right before a printable byte, or
//   before DEL or ^H (Alt+Backspace);
// - a character key in xterm's modifyOtherKeys form, ESC [ 27 ; m ; c ~,
//   and in the CSI u form, ESC [ c ; m u or ESC [ c u (kitty, foot,
//   WezTerm, xterm's formatOtherKeys), which terminals send for keys that
//   would otherwise be plain bytes;
// - the marks that a terminal puts around a paste (bracketed paste);
// - UTF-8 characters, whole when their bytes are well-formed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace chiavi {

enum class Tipo {
    testo,     // a character: a printable byte, a whole UTF-8 character, or a byte that is no UTF-8
    controllo, // a C0 control byte, or DEL
    escape,    // Escape alone
    alt,       // Alt and a printable key: ESC and that byte
    cursore,   // a cursor, editing or function key
    ignoto,    // a sequence of no key known, or one cut short: does nothing
    incolla,   // the mark that starts a paste
    incollato, // the mark that ends it
    altra,     // a character key in another form: come_tasto() gives its plain bytes
};

// The cursor, editing and function keys.
enum class Nome {
    nessuno,
    su,
    giu,
    destra,
    sinistra,
    inizio,
    fine,
    ins,
    canc,
    pagina_su,
    pagina_giu,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
};

// xterm's modifier parameter, less one: a sum of these.
inline constexpr int maiuscolo = 1, alt = 2, ctrl = 4;

struct Tasto {
    Tipo tipo = Tipo::testo;
    std::size_t lunghezza = 0; // how many bytes it takes
    Nome nome = Nome::nessuno; // for a cursor, editing or function key
    int modifica = 0;          // the modifiers held with it
    unsigned punto = 0;        // for Tipo::altra: the key's character, a code point
};

enum class Esito {
    tasto,    // the bytes begin with a whole key
    parziale, // with the start of one: more may come to finish it
    vuoto,    // there are no bytes
};

// How long the rest of a key may take, once its start has come.
enum class Attesa {
    escape,   // after ESC alone: it may be the Escape key
    sequenza, // once ESC [ or ESC O has come
    resto,    // the rest of a UTF-8 character
};

struct Lettura {
    Esito esito = Esito::vuoto;
    Tasto tasto;
    Attesa attesa = Attesa::resto; // when parziale
};

// The key that `byte` begins with. `scaduto`: no more bytes will come to
// finish a key begun (the wait has run out, or the input has ended), so a
// start is taken as what it is alone. `terminale`: the bytes come from a
// terminal's keyboard, where ESC right before a printable byte is Alt and
// that key; piped, they are two keys.
Lettura decodifica(std::string_view byte, bool scaduto, bool terminale);

// The bytes a terminal sends for a key of Tipo::altra where no such form is
// asked for: its character c (as UTF-8) with Shift or no modifier; with
// Ctrl, c's control code (Ctrl+C is 0x03, Ctrl+? DEL, Ctrl+Space NUL), or c
// where it has none; with Alt or Meta too, ESC before that. Nothing for a
// code point that is no character.
std::string come_tasto(const Tasto &tasto);

// The codes of a key as the Windows console's _getch gives them: a
// character's first byte; for a cursor, editing or function key two codes,
// 0 or 0xE0 and then a scan code, whatever modifiers are held; for Alt and
// a key, 0 and the key's scan code, so that it never acts as the key alone.
// A key of no use as a choice (a paste, a sequence of no key known) is
// Escape. `byte` are the key's bytes; `secondo` is -1 for a key of one code.
struct Codici {
    int primo, secondo;
};
Codici codici(const Tasto &tasto, std::string_view byte);

// The scan code that the Windows console gives, after a 0, for Alt and the
// key of `c` on a US keyboard: so that Alt and a letter is a key of its own
// and never the letter. 0 for a character without a key of its own there.
int scansione(int c);

// Finds the mark that ends a paste in its text: the position after it, or 0
// while it has not come. Fed the text in pieces, it keeps what it has seen
// of a mark cut by a piece's end.
class FineIncollato {
  public:
    std::size_t cerca(std::string_view testo);

  private:
    std::size_t visti = 0;
};

inline constexpr std::string_view segno_incolla = "\x1b[200~", segno_incollato = "\x1b[201~";

} // namespace chiavi
