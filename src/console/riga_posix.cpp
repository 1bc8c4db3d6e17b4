// Reading one typed line on POSIX systems.
//
// At a terminal that can show it, GNU readline or libedit edits the line,
// where the build found one: the keys of bash's line editing (with GNU
// readline, the user's ~/.inputrc too), and the lines added earlier in this
// run under Up and Down. Elsewhere the
// terminal's own line editing reads it (Backspace, Ctrl-U, Ctrl-W), and the
// escape sequences of cursor and function keys are dropped from it. With
// piped input the line is the bytes up to the next newline.
//
// Every way reads its bytes from the console's one input, so keys typed
// along with the menu key that opened the add screen belong to the line.

#include <algorithm>
#include <string>
#include <utility>

#include <termios.h>
#include <unistd.h>

#include "console.h"
#include "ingresso.h"
#include "tempi.h"

#ifdef QUILLOMARA_READLINE
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <langinfo.h>

#include <readline/history.h>
#include <readline/readline.h>
#endif

namespace {

// A line that may hold a paste: its line ends (newlines by now) stay, but a
// paste that ends with one adds no empty line after it. `massimo` bytes are
// kept; `tagliata` tells whether there were more.
std::string righe_incollate(std::string riga, std::size_t massimo, bool &tagliata) {
    if (!riga.empty() && riga.back() == '\n')
        riga.pop_back();
    tagliata = taglia_utf8(riga, massimo);
    return riga;
}

// Piped input: the bytes up to the next newline, as they are.
std::optional<std::string> dal_tubo(std::size_t massimo, bool &tagliata) {
    svuota();
    std::string testo;
    int b = ingresso::byte();
    if (b < 0)
        return std::nullopt;
    // Past what the cut looks at, bytes are dropped; the cut then still has
    // more than `massimo` bytes, and says so.
    for (; b >= 0 && b != '\n'; b = ingresso::byte()) {
        if (testo.size() < massimo + oltre_utf8)
            testo.push_back(static_cast<char>(b));
    }
    tagliata = taglia_utf8(testo, massimo);
    return testo;
}

// The terminal's own line editing, with UTF-8 characters erased whole where
// the system can tell the terminal so.
void imposta_canonica() {
    termios modo{};
    if (::tcgetattr(STDIN_FILENO, &modo) != 0)
        return;
#ifdef IUTF8
    modo.c_iflag |= IUTF8;
#endif
    ::tcsetattr(STDIN_FILENO, TCSANOW, &modo);
}

// The terminal's own line editing. It echoes what is typed, but not what
// was typed along with the menu key and read with it, so that is shown
// first. Escape sequences are dropped: those of keys (ESC [ ... final byte,
// ESC O x), and the marks around a paste.
//
// A paste, marked or not, comes as lines that follow each other at once: a
// line end followed at once by more is the paste's, and so is the last line
// end that came with it, after which Enter ends the line. (A paste of one
// line with its line end and no mark cannot be told from typing: it is
// stored.) The terminal turns a pasted CR into a newline, so a CR LF is two
// here.
std::optional<std::string> canonica(std::size_t massimo, bool &tagliata) {
    std::string_view avanti = ingresso::avanti();
    scrivi_contenuto(avanti.substr(0, std::min(avanti.find('\n'), avanti.size())));
    fine_contenuto();
    ingresso::tasti_si(imposta_canonica);
    ingresso::interrompibile(true);
    svuota();
    std::string testo;
    bool letto = false;
    std::size_t raffica = 0; // bytes still to take of an unmarked paste
    enum { testo_, esc, csi, ss3 } stato = testo_;
    for (;;) {
        int b = ingresso::byte();
        if (b < 0 || ingresso::interrotto())
            break;
        letto = true;
        bool della_raffica = raffica > 0;
        if (raffica > 0)
            --raffica;
        if (stato == esc) {
            stato = b == '[' ? csi : b == 'O' ? ss3 : testo_;
            if (stato != testo_)
                continue; // a lone ESC is dropped, the byte after it kept
        } else if (stato == ss3) {
            stato = testo_;
            continue;
        } else if (stato == csi) {
            if (b >= 0x20 && b <= 0x3F)
                continue;
            stato = testo_;
            if (b >= 0x40 && b <= 0x7E)
                continue;
        }
        if (b == 0x1B) {
            stato = esc;
            continue;
        }
        // A line end that came with a paste is the paste's. After one that
        // did not, more that comes at once is a paste that it started, or
        // the rest of a marked one (the terminal hands over whole lines only,
        // so the end mark of a paste that ends with a line end waits in the
        // terminal's line). Nothing more: Enter, which also ends a marked
        // paste whose end mark never came.
        if (b == '\n' && !della_raffica) {
            raffica = ingresso::seguito();
            if (raffica == 0)
                break;
        }
        testo.push_back(static_cast<char>(b));
    }
    bool interrotto = ingresso::interrotto();
    ingresso::interrompibile(false);
    ingresso::tasti_no();
    if (!letto || interrotto)
        return std::nullopt;
    return righe_incollate(std::move(testo), massimo, tagliata);
}

#ifdef QUILLOMARA_READLINE

// Bytes given to the line editor before any more input: the rest of a key,
// and with GNU readline the marks around a paste that nothing marked, or the
// end mark of one whose own never came, so that readline takes it as one.
std::string finti;

// The bytes of the input's next key, as the key reader takes them; empty at
// the end of the input.
std::string tasto() {
    std::string byte;
    for (std::size_t n = ingresso::tasto(); n > 0; --n)
        byte.push_back(static_cast<char>(ingresso::byte()));
    return byte;
}

// After a key, what comes on with it at once: the rest of a paste that
// nothing marks, or nothing when the key was typed.
std::string di_seguito() {
    std::string testo;
    tempi::incollato([&testo](int attesa_ms) {
        if (!ingresso::di_seguito(attesa_ms))
            return false;
        do
            testo.push_back(static_cast<char>(ingresso::byte()));
        while (ingresso::di_seguito(0));
        return true;
    });
    return testo;
}

// Follows the marks around a paste in the bytes that pass, and drops the LF
// of a CR LF inside a paste: readline makes every pasted CR a newline (as
// terminals send a pasted line end as CR), so the LF after it would be a
// second one.
class Incollato {
  public:
    // Inside a marked paste.
    bool aperto() const {
        return dentro;
    }

    // Whether `b` is to be dropped.
    bool salta(int b) {
        bool lf_dopo_cr = dentro && ultimo == '\r' && b == '\n';
        ultimo = b;
        dentro = segue(inizio, b) ? true : segue(fine, b) ? false : dentro;
        return lf_dopo_cr;
    }

  private:
    struct Segno {
        std::string_view testo;
        std::size_t presi = 0;
    };
    // Whether `b` completes the mark.
    static bool segue(Segno &s, int b) {
        s.presi = b == s.testo[s.presi] ? s.presi + 1 : b == s.testo[0] ? 1 : 0;
        if (s.presi < s.testo.size())
            return false;
        s.presi = 0;
        return true;
    }
    Segno inizio{"\x1b[200~"}, fine{"\x1b[201~"};
    bool dentro = false;
    int ultimo = -1;
};

// Ctrl-C while a line is edited: the line is dropped, and the add screen
// goes back to the menu without storing anything.
bool annullata = false;

// Ctrl-L draws the whole add screen again, not only the line: the console
// draws what the screen showed, and then the editor's line.
int ridisegna_tutto(int, int) {
    ingresso::ridisegna();
    return 0;
}

#ifdef QUILLOMARA_GNU_READLINE

// Ctrl-C reaches the line editor as a key, not as SIGINT: the terminal's
// interrupt character is turned off while a line is edited (the console
// gives the settings back on every way out).
void senza_intr() {
    termios modo{};
    if (::tcgetattr(STDIN_FILENO, &modo) != 0)
        return;
    modo.c_cc[VINTR] = _POSIX_VDISABLE;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &modo);
}

Incollato incollato;

// Holds the line to its limit as it is typed or pasted: a byte that would
// put a character past it is not given to readline (a typed one rings the
// bell), so that what the screen shows is what is stored. Bytes of escape
// sequences and paste marks pass, and count nothing.
class Limite {
  public:
    void inizia(std::size_t n) {
        massimo = n;
        stato = testo;
        resto = 0;
        incollati = 0;
        pieno = false;
    }

    // Whether `b`, on its way to readline, is to be dropped; `dentro`:
    // inside a marked paste, whose text readline inserts at its end.
    bool oltre(int b, bool dentro) {
        if (!dentro) {
            incollati = 0;
            pieno = false;
        }
        if (resto > 0 && b >= 0x80 && b <= 0xBF) {
            --resto; // the rest of a character already dropped
            return true;
        }
        resto = 0;
        if (stato != testo) {
            // After ESC: [ or O starts a sequence, which a final byte ends.
            bool finito = stato == esc ? b != '[' && b != 'O' : b >= 0x40 && b <= 0x7E;
            stato = finito ? testo : sequenza;
            return false;
        }
        if (b == 0x1B) {
            stato = esc;
            return false;
        }
        // Inside a paste readline puts every byte into the line, DEL too;
        // typed, a control byte or DEL is an editing key.
        bool carattere = dentro || (b >= 0x20 && b != 0x7F);
        if (!carattere || (b >= 0x80 && b <= 0xBF))
            return false;
        std::size_t n = b >= 0xC2 && b <= 0xF4 ? lunghezza_utf8(static_cast<unsigned char>(b)) : 1;
        // A paste goes in up to the limit: nothing of it after the first
        // character that does not fit.
        if (pieno || static_cast<std::size_t>(rl_end) + incollati + n > massimo) {
            pieno = dentro;
            resto = n - 1;
            if (!dentro)
                rl_ding();
            return true;
        }
        if (dentro)
            incollati += n;
        return false;
    }

  private:
    enum { testo, esc, sequenza } stato = testo;
    std::size_t massimo = 0, resto = 0, incollati = 0;
    bool pieno = false; // the paste has reached the limit
};

Limite limite;

int prendi(std::FILE *) {
    constexpr std::string_view inizio = "\x1b[200~", fine = "\x1b[201~";
    for (;;) {
        int b;
        if (!finti.empty()) {
            b = static_cast<unsigned char>(finti.front());
            finti.erase(0, 1);
        } else if (incollato.aperto() && !ingresso::pronto(tempi::resto_ms)) {
            // A paste fallen silent without its end mark is over.
            finti = fine;
            continue;
        } else {
            std::string byte = tasto();
            // Escape alone makes readline take the next key with Alt, and it
            // waits for that key anyway. So the Escape waits here for it: a
            // key of the terminal's own (a cursor key, a paste's mark) or a
            // paste is no key to take with Alt, and the Escape goes, so that
            // none of their bytes goes into the line as text.
            bool solo_esc = byte == "\x1b" && !incollato.aperto();
            if (solo_esc)
                byte = tasto();
            if (byte.empty())
                return EOF;
            if (byte[0] != 0x1B && !incollato.aperto()) {
                std::string resto = di_seguito();
                if (!resto.empty()) {
                    finti.append(inizio).append(byte).append(resto).append(fine);
                    continue;
                }
            }
            if (solo_esc && byte[0] != 0x1B)
                byte.insert(0, 1, '\x1b');
            b = static_cast<unsigned char>(byte[0]);
            finti = byte.substr(1);
        }
        if (b == 0x03 && !incollato.aperto()) {
            annullata = true;
            return '\n';
        }
        if (!incollato.salta(b) && !limite.oltre(b, incollato.aperto()))
            return b;
    }
}

// Whether a byte is there to read, within readline's own wait (it waits a
// little after an ESC to tell the Escape key from the start of a sequence).
int pronto() {
    int attesa_us = rl_set_keyboard_input_timeout(-1);
    return ingresso::pronto(attesa_us / 1000);
}

#else

// libedit takes each code that its input function gives as one character:
// a UTF-8 character is given whole, as its code point, so that it is edited
// as one and stored as UTF-8 again. Bytes that are no UTF-8 go as they are.
int codice(const std::string &tasto) {
    auto primo = static_cast<unsigned char>(tasto[0]);
    if (tasto.size() > 1 && carattere_utf8(tasto) == tasto.size())
        return static_cast<int>(punto_utf8(tasto));
    return primo;
}

// A paste's line ends as newlines: a CR LF is one, and so is a lone CR.
std::string a_capo(std::string_view testo) {
    std::string righe;
    for (std::size_t i = 0; i < testo.size(); ++i) {
        if (testo[i] == '\r' && i + 1 < testo.size() && testo[i + 1] == '\n')
            continue;
        righe.push_back(testo[i] == '\r' ? '\n' : testo[i]);
    }
    return righe;
}

// libedit knows no bracketed paste: the text between the marks is taken
// here, its line ends made newlines (a CR LF is one), and put into the line
// whole, so that its newlines do not end it. A paste whose end mark never
// comes ends at the first silence.
std::string incollato() {
    constexpr std::string_view fine = "\x1b[201~";
    std::string testo;
    std::size_t presi = 0;
    while (presi < fine.size()) {
        int b = ingresso::byte(tempi::resto_ms);
        if (b < 0)
            break;
        presi = b == fine[presi] ? presi + 1 : b == fine[0] ? 1 : 0;
        testo.push_back(static_cast<char>(b));
    }
    testo.resize(testo.size() - presi);
    return a_capo(testo);
}

// A key that the program binds to drawing the line again (libedit's
// ed-redisplay), given to libedit once a paste has gone into the line:
// Ctrl-], which libedit binds to nothing a line of text needs.
constexpr int ridisegna_codice = 0x1D;

int prendi(std::FILE *) {
    if (!finti.empty()) {
        int b = static_cast<unsigned char>(finti.front());
        finti.erase(0, 1);
        return b;
    }
    std::string byte = tasto();
    if (byte.empty())
        return EOF;
    if (byte == "\x0c") {
        ridisegna_tutto(0, 0);
        return ridisegna_codice;
    }
    // A paste, marked or not, goes into the line whole.
    std::string testo;
    if (byte == "\x1b[200~")
        testo = incollato();
    else if (byte[0] != 0x1B)
        testo = di_seguito();
    if (!testo.empty() || byte == "\x1b[200~") {
        if (byte[0] != 0x1B)
            testo = a_capo(byte + testo);
        rl_insert_text(testo.c_str());
        return ridisegna_codice;
    }
    // The rest of an escape sequence goes byte by byte after its ESC.
    if (byte[0] == 0x1B) {
        finti = byte.substr(1);
        return 0x1B;
    }
    return codice(byte);
}

#endif

#ifdef QUILLOMARA_GNU_READLINE
// readline sets the terminal itself (and knows then that what is typed is
// to be shown), through the console, which saves the terminal's settings
// first and gives them back on every signal.
int meta_readline = 0;

void prepara(int meta) {
    meta_readline = meta;
    ingresso::tasti_si([] {
        rl_prep_terminal(meta_readline);
        senza_intr();
    });
    svuota();
}

void ridai() {
    ingresso::tasti_no(rl_deprep_terminal);
}
#endif

// After a stop and fg the console has drawn the screen again, up to the
// line; readline draws the line.
void ridisegna_riga() {
    rl_on_new_line();
    rl_redisplay();
}

// The character type from the environment where it is UTF-8, and else the
// first UTF-8 one the system has. GNU readline takes it from the environment
// again whenever it starts, so the environment is told too (the program
// starts no other program that it could mislead).
void utf8() {
    const char *tipo = std::setlocale(LC_CTYPE, "");
    if (tipo && std::string_view(nl_langinfo(CODESET)) == "UTF-8")
        return;
    for (const char *nome : {"C.UTF-8", "UTF-8", "en_US.UTF-8"}) {
        if (std::setlocale(LC_CTYPE, nome)) {
            ::setenv("LC_ALL", nome, 1);
            return;
        }
    }
}

void avvia_readline() {
    static bool avviato = false;
    if (avviato)
        return;
    avviato = true;
    // readline reads UTF-8 as characters only under a UTF-8 character type:
    // it is taken from the environment, or, where that is not UTF-8 (LANG=C,
    // a locale not installed), C.UTF-8, since the word file is UTF-8
    // whatever the locale. Nothing else in the program depends on it.
    utf8();
    rl_readline_name = "quillomara";
    rl_instream = stdin;
    rl_outstream = stdout;
    rl_getc_function = prendi;
    // Signals are the console's: it gives the terminal back and ends, or
    // stops and draws the screen again.
    rl_catch_signals = 0;
    // Tab types a tab: file names have no place in a line of text.
    rl_inhibit_completion = 1;
#ifdef QUILLOMARA_GNU_READLINE
    rl_input_available_hook = pronto;
    rl_prep_term_function = prepara;
    rl_deprep_term_function = ridai;
    rl_change_environment = 0;
    using_history();
    rl_initialize();
    // The console marks pastes (and stops marking them on every way out);
    // readline still takes a marked paste as one.
    rl_variable_bind("enable-bracketed-paste", "off");
    rl_bind_key(0x0C, ridisegna_tutto);
#else
    using_history();
    rl_initialize();
    rl_parse_and_bind("bind ^] ed-redisplay");
#endif
}

std::optional<std::string> con_readline(std::size_t massimo, bool &tagliata) {
    avvia_readline();
    // The screen stays in the buffer until the terminal is set for the line
    // (in prepara, or below): a Ctrl-C typed the moment the screen shows
    // must find the line editor ready, and not end the program.
    ingresso::al_ripreso(ridisegna_riga);
    // The window may have changed size since the last line.
    rl_resize_terminal();
    annullata = false;
#ifdef QUILLOMARA_GNU_READLINE
    limite.inizia(massimo);
    char *letta = readline("");
#else
    // libedit sets the terminal itself, from the settings it finds and back
    // to them: the console's key mode, which it gives back on every signal.
    // It leaves the terminal making each CR a newline, so a pasted CR LF
    // is two line ends there, as with the terminal's own editing, and it
    // puts the terminal's interrupt character back: Ctrl-C comes as a
    // signal, which ends the wait for input.
    ingresso::tasti_si();
    ingresso::interrompibile(true);
    svuota();
    char *letta = readline("");
    annullata = ingresso::interrotto();
    ingresso::interrompibile(false);
    ingresso::tasti_no();
#endif
    ingresso::al_ripreso(nullptr);
    if (annullata) {
        std::free(letta);
        return std::nullopt;
    }
    if (!letta)
        return std::nullopt;
    std::string testo = righe_incollate(letta, massimo, tagliata);
    std::free(letta);
    // What is stored is what Up brings back, kept in memory only.
    if (!testo.empty())
        add_history(testo.c_str());
    return testo;
}

#endif

} // namespace

std::optional<std::string> riga(std::size_t massimo, bool &tagliata) {
    tagliata = false;
    if (!ingresso::terminale())
        return dal_tubo(massimo, tagliata);
#ifdef QUILLOMARA_READLINE
    if (ingresso::editor())
        return con_readline(massimo, tagliata);
#endif
    return canonica(massimo, tagliata);
}
