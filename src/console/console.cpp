// The console's rules, the same on every system: the output buffer and what
// a lost screen does, the screen kept to be drawn again, the input read ahead
// and its timing, a key's second code owed to the next read, a paste taken
// as one key, the pause, the question, Ctrl-C at a question or a listing,
// and the piped line. What they need of the system, and only that, is in
// sistema.h: console_posix.cpp and console_windows.cpp.
//
// The state is in four records, each changed only here: what goes out
// (`uscita`, with `schermo`, what the terminal shows), what came in
// (`dentro`), and what the console found at the start (`stato`).

#include "console.h"
#include "avviso.h"
#include "chiavi.h"
#include "ingresso.h"
#include "sistema.h"
#include "tempi.h"
#include "tubo.h"
#include "visibile.h"

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

namespace {

struct Stato {
    bool avviato = false;
    sistema::Flussi flussi;
    bool in_contenuto = false; // the word file is being shown: Ctrl-C stops it
    // The listing has ended, and Ctrl-C is still the program's: the screen
    // goes on to its pause (or its line), which takes it over with what came
    // meanwhile, or back to the menu, which gives it back.
    bool ctrl_c_tenuto = false;
    visibile::Contenuto contenuto;
};
Stato stato;

// Ctrl-C taken by the program, or given back. Taken while the listing still
// holds it, a Ctrl-C that came meanwhile is kept.
void prendi_ctrl_c(bool si) {
    bool tenuto = std::exchange(stato.ctrl_c_tenuto, false);
    if (!si || !tenuto)
        sistema::prendi_ctrl_c(si);
}

const sistema::Flussi &avvia() {
    if (!stato.avviato) {
        stato.avviato = true;
        stato.flussi = sistema::avvia();
    }
    return stato.flussi;
}

// ---------------------------------------------------------------- output

struct Uscita {
    char fuori[4096];
    std::size_t usati = 0;
    bool rotta = false; // once a write fails, later text is dropped
    bool persa = false; // and where that was no terminal's hang-up, the screen was lost
};
Uscita uscita;

// What the terminal shows since the screen was last cleared, to draw it
// again when the program is continued after a stop: the whole screen while it
// is short, and always its last line, where a prompt stands. And what the
// line editor draws after it, then or when the window changes size.
struct Schermo {
    static constexpr std::size_t massimo = std::size_t{64} * 1024;
    static constexpr std::size_t riga_massima = 1024;
    std::string tutto;
    bool intero = true;
    std::string ultima_riga;
    void (*dopo_ripresa)() = nullptr;
    void (*al_ridimensionamento)() = nullptr;
};
Schermo schermo;

// Writes n bytes straight out, and gives how many went out: all of them, or
// where the output is lost, as many as it takes. The first loss where it is
// no terminal's hang-up is told where it can still be read.
std::size_t fuori(const char *p, std::size_t n, bool mappati = false) {
    std::size_t scritti = 0;
    while (scritti < n && !uscita.rotta) {
        std::size_t k = 0;
        switch (sistema::scrivi(p + scritti, n - scritti, k, mappati)) {
        case sistema::Scritto::fatto:
            scritti += k;
            break;
        case sistema::Scritto::ancora:
            break;
        case sistema::Scritto::spariti:
            // A write that finds the mapped bytes gone stops there, and is no
            // lost screen.
            return scritti;
        case sistema::Scritto::guasto:
            uscita.rotta = true;
            uscita.persa = !sistema::uscita_al_terminale();
            if (uscita.persa)
                sistema::errore(avviso_per_errori(schermo_perso_avviso, "\n"));
            break;
        }
    }
    return n;
}

void ricorda(const char *p, std::size_t n) {
    if (!stato.flussi.terminale_out)
        return;
    if (schermo.intero && schermo.tutto.size() + n <= Schermo::massimo) {
        schermo.tutto.append(p, n);
    } else {
        schermo.intero = false;
        schermo.tutto.clear();
    }
    std::string_view testo(p, n);
    std::size_t a_capo = testo.rfind('\n');
    if (a_capo != std::string_view::npos) {
        schermo.ultima_riga.clear();
        testo.remove_prefix(a_capo + 1);
    }
    if (schermo.ultima_riga.size() + testo.size() > Schermo::riga_massima)
        schermo.ultima_riga.clear();
    if (testo.size() <= Schermo::riga_massima)
        schermo.ultima_riga.append(testo);
}

void manda(const char *p, std::size_t n) {
    ricorda(p, n);
    fuori(p, n);
}

// Bytes into the buffer as they are; a large block (the word file's
// content) goes out in one write.
void metti(std::string_view byte) {
    if (byte.size() > sizeof uscita.fuori - uscita.usati) {
        svuota();
        if (byte.size() > sizeof uscita.fuori) {
            manda(byte.data(), byte.size());
            return;
        }
    }
    // An empty view may have no data at all, which memcpy must not get.
    if (!byte.empty())
        std::memcpy(uscita.fuori + uscita.usati, byte.data(), byte.size());
    uscita.usati += byte.size();
}

// Draws the screen again after a stop and fg, or for Ctrl-L: all of it when
// it is short, or else its last line, where the prompt or the question
// stands; then the line being edited, if any.
void ridisegna() {
    if (stato.flussi.sequenze && schermo.intero) {
        fuori(schermo.tutto.data(), schermo.tutto.size());
    } else {
        fuori("\r\n", 2);
        fuori(schermo.ultima_riga.data(), schermo.ultima_riga.size());
    }
    if (schermo.dopo_ripresa)
        schermo.dopo_ripresa();
}

// What the echo of the word file writes at a terminal, straight into the
// output buffer, which goes out whenever it is full.
struct Mostra {
    void testo(std::string_view t) {
        while (!t.empty()) {
            std::size_t n = std::min(t.size(), sizeof uscita.fuori / 2);
            metti(t.substr(0, n));
            t.remove_prefix(n);
        }
    }
    void controllo(unsigned char b) {
        const char caret[] = {'^', static_cast<char>(b ^ 0x40)}; // 0x1B: ^[, 0x7F: ^?
        metti(std::string_view(caret, 2));
    }
    // As cat -v shows them: M- and the caret notation of the byte less 0x80.
    void c1(unsigned char b) {
        const char meta[] = {'M', '-', '^', static_cast<char>((b - 0x80) ^ 0x40)};
        metti(std::string_view(meta, 4));
    }
    // A byte that is no UTF-8, as the system shows it, or as cat -v does: M-
    // and the byte less 0x80, itself in caret notation where that is a
    // control (0x9B: M-^[, 0xE8: M-h, 0xFF: M-^?).
    void estraneo(unsigned char b) {
        std::string lettera = sistema::estraneo(b);
        if (!lettera.empty()) {
            metti(lettera);
            return;
        }
        auto basso = static_cast<unsigned char>(b - 0x80);
        if (basso < 0x20 || basso == 0x7F) {
            c1(b);
            return;
        }
        const char meta[] = {'M', '-', static_cast<char>(basso)};
        metti(std::string_view(meta, 3));
    }
};

// ----------------------------------------------------------------- input

struct Dentro {
    unsigned char byte[1 << 16];
    std::size_t testa = 0; // next byte not yet taken
    std::size_t coda = 0;  // end of the bytes read so far
    // Where, in the bytes read ahead (to tell a key's sequence or character
    // whole), a read begins that came after a pause: the byte marked, and
    // those after it, came apart from the bytes before it, not with them.
    std::bitset<sizeof byte> dopo_pausa;
    std::chrono::steady_clock::time_point ultima_lettura;
    // The bytes before this one were typed ahead: they were there already
    // when the program began to wait for a key, typed while it was busy.
    // They are keys typed one by one, never a paste, however close together
    // they came.
    std::size_t anticipo = 0;
    // As many key presses typed ahead, where keys come as key presses.
    int tasti_anticipati = 0;
    int dovuto = FINE; // second code of the last key, not yet returned

    void vuota() {
        testa = coda = anticipo = 0;
    }
};
Dentro dentro;

// Makes more input available. Waits at most `attesa_ms` (-1: for as long as
// it takes). False at end of input, on a read error, after Ctrl-C taken by
// the program, or when the time runs out; end of input is not remembered, so
// a terminal can be read again after Ctrl-D. A stop and fg interrupt the
// wait, and the screen is drawn again.
bool riempi(int attesa_ms) {
    Dentro &d = dentro;
    if (d.testa == d.coda) {
        d.vuota();
        d.dopo_pausa.reset();
    } else if (d.coda == sizeof d.byte) {
        std::memmove(d.byte, d.byte + d.testa, d.coda - d.testa);
        d.dopo_pausa >>= d.testa;
        d.anticipo = d.anticipo > d.testa ? d.anticipo - d.testa : 0;
        d.coda -= d.testa;
        d.testa = 0;
    }
    for (;;) {
        std::size_t k = 0;
        switch (sistema::leggi(d.byte + d.coda, sizeof d.byte - d.coda, k, attesa_ms)) {
        case sistema::Letto::dati: {
            auto ora = std::chrono::steady_clock::now();
            if (ora - d.ultima_lettura >= std::chrono::milliseconds(tempi::incollato_ms))
                d.dopo_pausa.set(d.coda);
            d.ultima_lettura = ora;
            d.coda += k;
            return true;
        }
        case sistema::Letto::ripreso:
            ridisegna();
            continue;
        case sistema::Letto::ridimensionato:
            if (schermo.al_ridimensionamento)
                schermo.al_ridimensionamento();
            continue;
        default:
            return false;
        }
    }
}

// The byte `i` places past the next one, read if need be; -1 when it does
// not come (end of input, or `attesa_ms` of silence).
int guarda(std::size_t i, int attesa_ms) {
    while (dentro.coda - dentro.testa <= i) {
        if (!riempi(attesa_ms))
            return -1;
    }
    return dentro.byte[dentro.testa + i];
}

// Whether the next byte comes at once after those taken: read already with
// them, or arriving within `attesa_ms`. One read ahead after a pause did not.
bool di_seguito(int attesa_ms) {
    if (dentro.testa < dentro.coda)
        return !dentro.dopo_pausa[dentro.testa];
    return guarda(0, attesa_ms) >= 0;
}

std::string_view avanti() {
    return {reinterpret_cast<const char *>(dentro.byte + dentro.testa), dentro.coda - dentro.testa};
}

// Puts `nuovo` in place of the next `n` bytes, a key in another form: the
// plain bytes of that key. They came as the first of those bytes came. Where
// the terminal would have turned the plain Ctrl-C into SIGINT, so does this.
void riscrivi(std::size_t n, std::string_view nuovo) {
    Dentro &d = dentro;
    if (nuovo.size() > n)
        nuovo = {};
    bool pausa = d.dopo_pausa[d.testa];
    d.testa += n - nuovo.size();
    std::memcpy(d.byte + d.testa, nuovo.data(), nuovo.size());
    for (std::size_t i = 0; i < nuovo.size(); ++i)
        d.dopo_pausa[d.testa + i] = i == 0 && pausa;
    if (nuovo == "\x03" && sistema::ctrl_c_come_segnale())
        ++d.testa;
}

// The next whole key, read if need be and not yet taken.
chiavi::Tasto prossimo() {
    return tempi::prossimo(avanti, riempi, riscrivi, stato.flussi.terminale_in);
}

// ------------------------------------------------------------------ keys

// Takes one whole key from the input, as the codes the Windows console
// gives for it: from the console's key presses, or from the bytes by the
// one decoder, so that the same script drives the program the same way on
// every system.
chiavi::Codici leggi_tasto() {
    if (stato.flussi.tasti_a_codici)
        return sistema::tasto();
    return tempi::codici(
        avanti, riempi, riscrivi, [](std::size_t n) { dentro.testa += n; },
        stato.flussi.terminale_in);
}

// Takes what comes of the input within `attesa_ms`: a key press, or a byte.
bool altro(int attesa_ms) {
    if (stato.flussi.tasti_a_codici)
        return sistema::altro_tasto(attesa_ms);
    if (!di_seguito(attesa_ms))
        return false;
    ++dentro.testa;
    return true;
}

// At a terminal, drops what was typed before now: the bytes read ahead, the
// terminal's input queue, and a second code still owed. Called before a
// question or a pause shows, so that only a key pressed once it shows can
// answer it. Piped input keeps every byte: a script's keys are all meant.
void scarta() {
    if (!stato.flussi.terminale_in)
        return;
    sistema::scarta_digitati();
    dentro.vuota();
    dentro.tasti_anticipati = 0;
    dentro.dovuto = FINE;
}

// Marks what was typed ahead: every key that the terminal holds now, read
// without waiting.
void segna_anticipo() {
    if (!stato.flussi.terminale_in)
        return;
    if (stato.flussi.tasti_a_codici) {
        dentro.tasti_anticipati = sistema::tasti_in_attesa();
        return;
    }
    while (riempi(0)) {
    }
    dentro.anticipo = dentro.coda;
}

// At a terminal, a key that starts input that keeps coming at once is a
// paste, marked or not: one key, Escape, that chooses nothing. Keys typed
// ahead are keys each, as typed. Piped input keeps every byte a key.
chiavi::Codici tasto_o_incollato() {
    // Ctrl-C taken by the program has ended the wait already.
    if (sistema::ctrl_c_venuto())
        return {FINE, FINE};
    bool anticipato = dentro.testa < dentro.anticipo;
    if (dentro.tasti_anticipati > 0) {
        anticipato = true;
        --dentro.tasti_anticipati;
    }
    chiavi::Codici t = leggi_tasto();
    if (!stato.flussi.terminale_in || anticipato || t.primo == FINE)
        return t;
    return tempi::incollato(altro) ? chiavi::Codici{27, FINE} : t;
}

// Lets a question be read before a key answers it: at a terminal, what comes
// within the first moments after it shows is dropped.
void lascia_leggere() {
    if (!stato.flussi.terminale_in)
        return;
    if (stato.flussi.tasti_a_codici) {
        sistema::aspetta(tempi::domanda_ms);
    } else {
        using namespace std::chrono;
        auto fine = steady_clock::now() + milliseconds(tempi::domanda_ms);
        for (;;) {
            auto resta = duration_cast<milliseconds>(fine - steady_clock::now()).count();
            if (resta <= 0 || !riempi(static_cast<int>(resta)))
                break;
        }
    }
    scarta();
}

// Reads one whole key in key mode; with `nuovo`, one pressed after the
// prompt shows, and with `domanda` one pressed once it could be read. Key
// mode is entered before the prompt is flushed, so that a key pressed as
// soon as the prompt shows is never echoed.
chiavi::Codici tasto_intero(bool nuovo, bool domanda = false) {
    sistema::modo_tasti(true);
    if (nuovo)
        scarta();
    else
        segna_anticipo();
    svuota();
    if (domanda)
        lascia_leggere();
    chiavi::Codici t = tasto_o_incollato();
    sistema::modo_tasti(false);
    return t;
}

int codice(bool nuovo) {
    avvia();
    // At a terminal a second code owed by a key pressed before the question
    // is no answer to it.
    if (nuovo && stato.flussi.terminale_in)
        dentro.dovuto = FINE;
    if (dentro.dovuto != FINE) {
        svuota();
        return std::exchange(dentro.dovuto, FINE);
    }
    chiavi::Codici t = tasto_intero(nuovo, nuovo);
    dentro.dovuto = t.secondo;
    return t.primo;
}

// Runs `attesa`, a wait for a key, with Ctrl-C ending the wait as the end of
// the input does, instead of ending the program; what was read of the input
// then goes with it. Whether Ctrl-C came.
template <typename Attesa> bool con_ctrl_c_annullato(Attesa attesa) {
    avvia();
    prendi_ctrl_c(stato.flussi.terminale_in);
    attesa();
    bool venuto = sistema::ctrl_c_venuto();
    if (venuto)
        dentro.vuota();
    prendi_ctrl_c(false);
    return venuto;
}

} // namespace

void scrivi(std::string_view testo) {
    avvia();
    // The program's own line ends, as the system's text has them in a file
    // or a pipe.
    std::string_view a_capo = sistema::a_capo();
    if (stato.flussi.terminale_out || a_capo == "\n") {
        metti(testo);
        return;
    }
    for (std::size_t n = testo.find('\n'); n != std::string_view::npos; n = testo.find('\n')) {
        metti(testo.substr(0, n));
        metti(a_capo);
        testo.remove_prefix(n + 1);
    }
    metti(testo);
}

void scrivi_contenuto(std::string_view testo) {
    scrivi_contenuto(testo, testo);
}

void scrivi_contenuto(std::string_view byte, std::string_view testo) {
    const sistema::Flussi &f = avvia();
    // From the first block on, Ctrl-C stops the listing.
    if (f.terminale_in && !stato.in_contenuto) {
        prendi_ctrl_c(true);
        stato.in_contenuto = true;
    }
    if (!f.terminale_out) {
        metti(byte);
        return;
    }
    Mostra mostra;
    stato.contenuto.mostra(testo, false, mostra);
}

bool contenuto_al_terminale() {
    return avvia().terminale_out;
}

// Past the first block, which scrivi_contenuto wrote.
std::size_t scrivi_mappato(std::string_view byte) {
    svuota();
    return fuori(byte.data(), byte.size(), true);
}

void contenuto_ansi(bool ansi) {
    sistema::pagina_ansi(ansi);
}

void fine_contenuto() {
    Mostra mostra;
    if (stato.contenuto.trattiene())
        stato.contenuto.mostra({}, true, mostra);
    if (stato.in_contenuto) {
        stato.in_contenuto = false;
        stato.ctrl_c_tenuto = true;
    }
}

bool contenuto_fermato() {
    return stato.in_contenuto && sistema::ctrl_c_venuto();
}

void svuota() {
    manda(uscita.fuori, uscita.usati);
    uscita.usati = 0;
}

bool schermo_perso() {
    svuota();
    return uscita.persa;
}

void pulisci() {
    const sistema::Flussi &f = avvia();
    svuota();
    schermo.tutto.clear();
    schermo.intero = true;
    schermo.ultima_riga.clear();
    if (sistema::pulisci_console())
        return;
    // At a terminal: cursor home, and the screen blank. What the terminal
    // keeps of earlier output (the shell's, a listing's) stays in its
    // history, as clear -x leaves it. Elsewhere a form feed marks where each
    // screen begins, as the Windows command interpreter does when its
    // output is redirected.
    scrivi(f.sequenze ? std::string_view("\x1b[H\x1b[2J") : std::string_view("\f"));
    svuota();
}

void pausa() {
    scrivi("Premere un tasto per continuare . . . ");
    // A second code still owed by the last key is left for the next key read,
    // but at a terminal only a key pressed once the prompt shows ends it.
    tasto_intero(true);
    scrivi("\n");
    svuota();
}

void pausa_elenco() {
    con_ctrl_c_annullato([] { pausa(); });
}

void avvisa(std::string_view testo) {
    if (avvia().terminale_in) {
        scrivi(testo);
        pausa();
        return;
    }
    svuota();
    // Piped: one line on standard error.
    sistema::errore(avviso_per_errori(testo, "\n"));
}

int tasto() {
    // At the menu Ctrl-C ends the program: a listing that Ctrl-C stopped
    // gives it back here.
    prendi_ctrl_c(false);
    return codice(false);
}

int risposta() {
    // Ctrl-C at the question is no, not the end of the program: no key, no.
    int c = FINE;
    bool venuto = con_ctrl_c_annullato([&c] { c = codice(true); });
    return venuto ? FINE : c;
}

std::optional<std::string> riga(std::size_t massimo, bool &tagliata) {
    tagliata = false;
    if (avvia().terminale_in)
        return sistema::riga_al_terminale(massimo, tagliata);
    // Piped bytes, up to a newline; a CR LF is one line end.
    svuota();
    std::optional<tubo::Riga> letta = tubo::riga([] { return ingresso::byte(); }, massimo);
    if (!letta)
        return std::nullopt;
    std::string testo = sistema::in_utf8(std::move(letta->byte), letta->intera);
    tagliata = taglia_utf8(testo, massimo);
    return testo;
}

// ------------------------------------------------ what the line reader gets

bool ingresso::terminale() {
    return avvia().terminale_in;
}

bool ingresso::editor() {
    const sistema::Flussi &f = avvia();
    return f.terminale_in && f.sequenze;
}

int ingresso::byte(int attesa_ms) {
    int b = guarda(0, attesa_ms);
    if (b >= 0)
        ++dentro.testa;
    return b;
}

bool ingresso::riempi(int attesa_ms) {
    return ::riempi(attesa_ms);
}

ingresso::Chiave ingresso::chiave() {
    chiavi::Tasto k = prossimo();
    const Dentro &d = dentro;
    bool anticipata = d.testa < d.anticipo;
    bool insieme = k.lunghezza > 0 && !d.dopo_pausa[d.testa];
    Chiave c{k, std::string(::avanti().substr(0, k.lunghezza)), anticipata, insieme};
    dentro.testa += k.lunghezza;
    return c;
}

void ingresso::interrompibile(bool si) {
    if (!si && sistema::ctrl_c_venuto())
        dentro.vuota(); // what was read of the dropped line goes with it
    prendi_ctrl_c(si);
}

bool ingresso::interrotto() {
    return sistema::ctrl_c_venuto();
}

bool ingresso::pronto(int attesa_ms) {
    return guarda(0, attesa_ms) >= 0;
}

bool ingresso::di_seguito(int attesa_ms) {
    return ::di_seguito(attesa_ms);
}

std::string_view ingresso::avanti() {
    return ::avanti();
}

void ingresso::ridisegna() {
    ::ridisegna();
}

void ingresso::al_ripreso(void (*ridisegna)()) {
    schermo.dopo_ripresa = ridisegna;
}

void ingresso::al_ridimensionato(void (*ridisegna)()) {
    schermo.al_ridimensionamento = ridisegna;
}
