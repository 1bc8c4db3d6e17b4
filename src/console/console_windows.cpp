// The console on Windows.
//
// Text is UTF-8 everywhere in the program, as on every other system. At a
// console window it goes out as UTF-16 through WriteConsoleW, which shows it
// exactly on every Windows and changes no code page (so nothing is left to
// restore); keys come in as Unicode through ReadConsoleInputW, and typed lines
// through ReadConsoleW, with the console's own line editing. Into a pipe or a
// file the bytes go out unchanged, but for the program's own newlines, which
// are CR LF there as Windows text has them. With standard input redirected,
// keys and lines are the input's bytes, as on POSIX systems, so that a script
// drives the program the same way on both.
//
// The screen is cleared and the pause waits by the console's own means, with
// the same prompt as on POSIX systems: no command interpreter is started, so
// nothing of its own (its language, its messages, a policy that disables it)
// gets into the screens.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "avviso.h"
#include "chiavi.h"
#include "console.h"
#include "tempi.h"
#include "tubo.h"
#include "visibile.h"

namespace {

HANDLE ingresso_h = INVALID_HANDLE_VALUE;
HANDLE uscita_h = INVALID_HANDLE_VALUE;
bool console_in = false;
bool console_out = false;
bool avviato = false;

// Ctrl-C where nothing else takes it (at the menu, at a pause) ends the
// program as an interrupted console program ends, with
// STATUS_CONTROL_C_EXIT, as Windows' own handler does; a console that would
// end it with 0 (wine's) must not make it pass for a run that went well.
// The handlers that take Ctrl-C for themselves are asked first.
BOOL WINAPI fine_ctrl_c(DWORD evento) {
    if (evento != CTRL_C_EVENT)
        return FALSE;
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

void avvia() {
    if (avviato)
        return;
    avviato = true;
    SetConsoleCtrlHandler(fine_ctrl_c, TRUE);
    ingresso_h = GetStdHandle(STD_INPUT_HANDLE);
    uscita_h = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD modo = 0;
    console_in = GetConsoleMode(ingresso_h, &modo) != 0;
    console_out = GetConsoleMode(uscita_h, &modo) != 0;
    // Bytes as they are: no CR LF translation, and 0x1A is a byte like any
    // other, not the end of the input.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

// ---------------------------------------------------------------- output

std::wstring largo;  // for the console, as UTF-16
std::string stretto; // for a pipe or a file, as bytes

constexpr std::size_t pieno = 16 * 1024;

void aggiungi_utf8(std::string_view testo) {
    if (testo.empty())
        return;
    int n =
        MultiByteToWideChar(CP_UTF8, 0, testo.data(), static_cast<int>(testo.size()), nullptr, 0);
    std::size_t prima = largo.size();
    largo.resize(prima + static_cast<std::size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, testo.data(), static_cast<int>(testo.size()),
                        largo.data() + prima, n);
}

void manda_largo() {
    const wchar_t *p = largo.data();
    std::size_t resta = largo.size();
    while (resta > 0) {
        DWORD scritti = 0;
        DWORD n = static_cast<DWORD>(resta < 8192 ? resta : 8192);
        if (!WriteConsoleW(uscita_h, p, n, &scritti, nullptr) || scritti == 0)
            break;
        p += scritti;
        resta -= scritti;
    }
    largo.clear();
}

bool perso = false; // a write to standard output, no console, failed

// Bytes straight to standard output, when it is no console. The first
// failure is told on standard error (in text mode: its newline goes out as
// CR LF); the text is lost.
void manda_byte(std::string_view byte) {
    while (!byte.empty()) {
        int n = _write(_fileno(stdout), byte.data(),
                       static_cast<unsigned>(byte.size() < 65536 ? byte.size() : 65536));
        if (n <= 0) {
            if (!perso) {
                perso = true;
                std::string riga = avviso_per_errori(schermo_perso_avviso, "\n");
                _write(_fileno(stderr), riga.data(), static_cast<unsigned>(riga.size()));
            }
            break;
        }
        byte.remove_prefix(static_cast<std::size_t>(n));
    }
}

void manda_stretto() {
    manda_byte(stretto);
    stretto.clear();
}

// The code page of the word file's bytes that are no UTF-8 (contenuto_ansi).
UINT pagina_contenuto = CP_OEMCP;

// What the echo of the word file shows at a console: the same notation as
// at a POSIX terminal, and bytes that are no UTF-8 through the file's code
// page: the console's own, as a file stored by the old program in that code
// page reads, or the ANSI one, as Notepad saved it.
struct Mostra {
    void testo(std::string_view t) {
        aggiungi_utf8(t);
    }
    void controllo(unsigned char b) {
        largo += L'^';
        largo += static_cast<wchar_t>(b ^ 0x40);
    }
    void c1(unsigned char b) {
        largo += L"M-^";
        largo += static_cast<wchar_t>((b - 0x80) ^ 0x40);
    }
    void estraneo(unsigned char b) {
        const char byte = static_cast<char>(b);
        wchar_t lettera = L'?';
        MultiByteToWideChar(pagina_contenuto, 0, &byte, 1, &lettera, 1);
        // A control of the code page would act: it is shown as unknown.
        bool controllo = lettera < 0x20 || (lettera >= 0x7F && lettera < 0xA0);
        largo += controllo ? L'\uFFFD' : lettera;
    }
};

visibile::Contenuto contenuto;

// ----------------------------------------------------------------- input

// Standard input's bytes, when it is no console.
std::string dentro;
std::size_t testa = 0;

std::string_view avanti() {
    return std::string_view(dentro).substr(testa);
}

// Reads more of standard input, waiting as long as it takes; false at its
// end.
bool riempi(int) {
    if (testa > 0) {
        dentro.erase(0, testa);
        testa = 0;
    }
    char blocco[4096];
    int n = _read(_fileno(stdin), blocco, sizeof blocco);
    if (n <= 0)
        return false;
    dentro.append(blocco, static_cast<std::size_t>(n));
    return true;
}

int prendi() {
    if (testa == dentro.size() && !riempi(-1))
        return -1;
    return static_cast<unsigned char>(dentro[testa++]);
}

struct Tasto {
    int primo;
    int secondo; // FINE for a key of one code
};

// A key from piped bytes, read by the same decoder and to the same codes as
// on POSIX systems: the same script drives the program the same way on both.
Tasto tasto_dal_tubo() {
    chiavi::Codici c = tempi::codici(
        avanti, riempi,
        [](std::size_t n, std::string_view nuovo) {
            if (nuovo.size() > n)
                nuovo = {};
            testa += n - nuovo.size();
            dentro.replace(testa, nuovo.size(), nuovo);
        },
        [](std::size_t n) { testa += n; }, false);
    return {c.primo, c.secondo};
}

// The first byte of the UTF-8 form of a code point.
int primo_byte(unsigned long punto) {
    return static_cast<int>(punto < 0x80      ? punto
                            : punto < 0x800   ? 0xC0 | punto >> 6
                            : punto < 0x10000 ? 0xE0 | punto >> 12
                                              : 0xF0 | punto >> 18);
}

// A key from the console, as Unicode. A character's code is the first byte
// of its UTF-8 form; a key with no character (cursor and function keys)
// gives the two codes _getch gives for it.
Tasto tasto_dalla_console() {
    for (;;) {
        INPUT_RECORD evento;
        DWORD letti = 0;
        if (!ReadConsoleInputW(ingresso_h, &evento, 1, &letti) || letti == 0)
            return {FINE, FINE};
        if (evento.EventType != KEY_EVENT || !evento.Event.KeyEvent.bKeyDown)
            continue;
        const KEY_EVENT_RECORD &tasto = evento.Event.KeyEvent;
        wchar_t c = tasto.uChar.UnicodeChar;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // Past U+FFFF: the first UTF-8 byte depends on the high half alone,
            // and the low half that follows is part of the same key.
            unsigned long punto = 0x10000 + (static_cast<unsigned long>(c - 0xD800) << 10);
            INPUT_RECORD basso;
            DWORD n = 0;
            if (PeekConsoleInputW(ingresso_h, &basso, 1, &n) && n == 1 &&
                basso.EventType == KEY_EVENT && basso.Event.KeyEvent.uChar.UnicodeChar >= 0xDC00 &&
                basso.Event.KeyEvent.uChar.UnicodeChar <= 0xDFFF)
                ReadConsoleInputW(ingresso_h, &basso, 1, &n);
            return {primo_byte(punto), FINE};
        }
        // Alt and a key (not AltGr, which is Ctrl and Alt and types a
        // character): the two codes _getch gives, 0 and the scan code, so
        // that it never acts as the key alone.
        DWORD stato = tasto.dwControlKeyState;
        bool altgr = (stato & RIGHT_ALT_PRESSED) && (stato & LEFT_CTRL_PRESSED);
        if (c != 0 && (stato & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) && !altgr)
            return {0, tasto.wVirtualScanCode & 0xFF};
        if (c != 0)
            return {primo_byte(c), FINE};
        // _getch gives two codes only for the function keys and the cursor
        // and editing block; 0xE0 first for the grey keys, 0 for those of
        // the number pad. Other keys without a character (Pause, the
        // browser and media keys, a modifier alone) give nothing.
        switch (tasto.wVirtualKeyCode) {
        case VK_F11:
            return {0xE0, 0x85};
        case VK_F12:
            return {0xE0, 0x86};
        case VK_UP:
        case VK_DOWN:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_INSERT:
        case VK_DELETE: {
            int prefisso = (tasto.dwControlKeyState & ENHANCED_KEY) ? 0xE0 : 0x00;
            return {prefisso, tasto.wVirtualScanCode & 0xFF};
        }
        default:
            if (tasto.wVirtualKeyCode >= VK_F1 && tasto.wVirtualKeyCode <= VK_F10)
                return {0x00, tasto.wVirtualScanCode & 0xFF};
            continue;
        }
    }
}

// Piped bytes are UTF-8 where they are well-formed UTF-8; otherwise they
// come from a program that writes the console's code page (cmd's echo), and
// are taken in that code page, every byte, so that the word file stays
// UTF-8. `intera`: `byte` is the whole line, not the start of a longer one.
std::string in_utf8(const std::string &byte, bool intera) {
    bool utf8 = true;
    for (std::size_t i = 0; i < byte.size() && utf8;) {
        std::string_view resto = std::string_view(byte).substr(i);
        std::size_t n = static_cast<unsigned char>(byte[i]) < 0x80 ? 1 : carattere_utf8(resto);
        // A character cut where reading the line stopped is still UTF-8, and
        // the cut to the limit drops it; a line that truly ends inside one
        // (cmd's "citt\xe0") is no UTF-8.
        utf8 = n > 0 || (!intera && visibile::inizio_utf8(resto));
        i += n > 0 ? n : resto.size();
    }
    if (utf8)
        return byte;
    UINT pagina = GetConsoleCP();
    if (pagina == 0)
        pagina = GetOEMCP();
    int n = MultiByteToWideChar(pagina, 0, byte.data(), static_cast<int>(byte.size()), nullptr, 0);
    if (n <= 0)
        return byte;
    std::wstring largo_in(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(pagina, 0, byte.data(), static_cast<int>(byte.size()), largo_in.data(), n);
    int m = WideCharToMultiByte(CP_UTF8, 0, largo_in.data(), n, nullptr, 0, nullptr, nullptr);
    std::string testo(static_cast<std::size_t>(m), '\0');
    WideCharToMultiByte(CP_UTF8, 0, largo_in.data(), n, testo.data(), m, nullptr, nullptr);
    return testo;
}

// Whether a key press comes within `attesa_ms`; it is left in the input.
// What is no key press (a key let go, the mouse, the focus) is dropped on
// the way.
bool tasto_in_arrivo(int attesa_ms) {
    for (;;) {
        if (WaitForSingleObject(ingresso_h, static_cast<DWORD>(attesa_ms)) != WAIT_OBJECT_0)
            return false;
        INPUT_RECORD evento;
        DWORD letti = 0;
        if (!PeekConsoleInputW(ingresso_h, &evento, 1, &letti) || letti == 0)
            return false;
        if (evento.EventType == KEY_EVENT && evento.Event.KeyEvent.bKeyDown)
            return true;
        ReadConsoleInputW(ingresso_h, &evento, 1, &letti);
    }
}

// Whether an Enter is among the key presses waiting in the input, as when a
// paste of lines is being typed into the line.
bool invio_in_attesa() {
    DWORD n = 0;
    if (!GetNumberOfConsoleInputEvents(ingresso_h, &n) || n == 0)
        return false;
    std::vector<INPUT_RECORD> eventi(n);
    if (!PeekConsoleInputW(ingresso_h, eventi.data(), n, &n))
        return false;
    return std::any_of(eventi.begin(), eventi.begin() + n, [](const INPUT_RECORD &e) {
        return e.EventType == KEY_EVENT && e.Event.KeyEvent.bKeyDown &&
               e.Event.KeyEvent.uChar.UnicodeChar == L'\r';
    });
}

// Key presses that were waiting when the program began to wait for a key,
// typed while it was busy: keys typed one by one, never a paste.
DWORD anticipati = 0;

// Counts the key presses waiting now that give a key.
void segna_anticipo() {
    anticipati = 0;
    DWORD n = 0;
    if (!GetNumberOfConsoleInputEvents(ingresso_h, &n) || n == 0)
        return;
    std::vector<INPUT_RECORD> eventi(n);
    if (!PeekConsoleInputW(ingresso_h, eventi.data(), n, &n))
        return;
    for (DWORD i = 0; i < n; ++i) {
        const KEY_EVENT_RECORD &tasto = eventi[i].Event.KeyEvent;
        bool funzione = tasto.wVirtualKeyCode >= VK_F1 && tasto.wVirtualKeyCode <= VK_F12;
        bool cursore = tasto.wVirtualKeyCode >= VK_PRIOR && tasto.wVirtualKeyCode <= VK_DOWN;
        bool modifica = tasto.wVirtualKeyCode == VK_INSERT || tasto.wVirtualKeyCode == VK_DELETE;
        if (eventi[i].EventType == KEY_EVENT && tasto.bKeyDown &&
            (tasto.uChar.UnicodeChar != 0 || funzione || cursore || modifica))
            ++anticipati;
    }
}

// A key from the console, or a paste: the console delivers a paste as key
// presses that come all at once, and a key followed at once by more is one
// key, Escape, that chooses nothing. Keys typed ahead are keys each.
Tasto tasto_o_incollato() {
    bool anticipato = anticipati > 0;
    if (anticipato)
        --anticipati;
    Tasto t = tasto_dalla_console();
    if (t.primo == FINE || anticipato)
        return t;
    bool incollato = tempi::incollato([](int attesa_ms) {
        if (!tasto_in_arrivo(attesa_ms))
            return false;
        INPUT_RECORD evento;
        DWORD letti = 0;
        return ReadConsoleInputW(ingresso_h, &evento, 1, &letti) && letti == 1;
    });
    return incollato ? Tasto{27, FINE} : t;
}

int dovuto = FINE; // second code of the last key, not yet returned

// Ctrl-C while a line is typed drops the line: the console tells it to this
// handler, on a thread of its own, instead of ending the program.
volatile LONG interrotta = 0;
volatile LONG in_lettura = 0; // the console's line editing is reading a line
volatile LONG in_domanda = 0; // a question waits for its answer

// A key press, then its release, put into the console's input.
void metti_tasto(WORD virtuale, WORD scansione, wchar_t carattere, DWORD stato) {
    INPUT_RECORD tasto[2] = {};
    for (int i = 0; i < 2; ++i) {
        tasto[i].EventType = KEY_EVENT;
        tasto[i].Event.KeyEvent.bKeyDown = i == 0;
        tasto[i].Event.KeyEvent.wRepeatCount = 1;
        tasto[i].Event.KeyEvent.wVirtualKeyCode = virtuale;
        tasto[i].Event.KeyEvent.wVirtualScanCode = scansione;
        tasto[i].Event.KeyEvent.uChar.UnicodeChar = carattere;
        tasto[i].Event.KeyEvent.dwControlKeyState = stato;
    }
    DWORD scritti = 0;
    WriteConsoleInputW(ingresso_h, tasto, 2, &scritti);
}

BOOL WINAPI al_ctrl_c(DWORD evento) {
    if (evento != CTRL_C_EVENT)
        return FALSE;
    InterlockedExchange(&interrotta, 1);
    // Windows ends the line's read at once. Where the console does not
    // (wine), an Enter ends it, and the line is dropped all the same.
    Sleep(50);
    if (InterlockedCompareExchange(&in_lettura, 0, 0) != 0)
        metti_tasto(VK_RETURN, 0x1C, L'\r', 0);
    // The question's wait for a key ends with an Escape, which answers it no
    // (a Ctrl-C put into the input would be one more Ctrl-C).
    if (InterlockedCompareExchange(&in_domanda, 0, 0) != 0)
        metti_tasto(VK_ESCAPE, 0x01, L'\x1b', 0);
    return TRUE;
}

// Keys typed before a question or a pause showed are no answer to it.
void scarta() {
    if (!console_in)
        return;
    FlushConsoleInputBuffer(ingresso_h);
    dovuto = FINE;
    anticipati = 0;
}

} // namespace

void scrivi(std::string_view testo) {
    avvia();
    if (console_out) {
        aggiungi_utf8(testo);
        if (largo.size() > pieno)
            svuota();
        return;
    }
    // The program's own newlines are Windows line ends in a file or a pipe.
    for (char c : testo) {
        if (c == '\n')
            stretto += '\r';
        stretto += c;
    }
    if (stretto.size() > pieno)
        svuota();
}

void scrivi_contenuto(std::string_view testo) {
    scrivi_contenuto(testo, testo);
}

// Ctrl-C stops the listing of the word file's content at a console.
bool in_contenuto = false;

void scrivi_contenuto(std::string_view byte, std::string_view testo) {
    avvia();
    if (console_in && !in_contenuto) {
        InterlockedExchange(&interrotta, 0);
        SetConsoleCtrlHandler(al_ctrl_c, TRUE);
        in_contenuto = true;
    }
    if (console_out) {
        Mostra mostra;
        contenuto.mostra(testo, false, mostra);
        if (largo.size() > pieno)
            svuota();
        return;
    }
    svuota();
    manda_byte(byte);
}

bool contenuto_al_terminale() {
    avvia();
    return console_out;
}

std::size_t scrivi_mappato(std::string_view byte) {
    scrivi_contenuto(byte);
    return byte.size();
}

void fine_contenuto() {
    Mostra mostra;
    if (contenuto.trattiene())
        contenuto.mostra({}, true, mostra);
    if (in_contenuto) {
        SetConsoleCtrlHandler(al_ctrl_c, FALSE);
        in_contenuto = false;
    }
}

bool contenuto_fermato() {
    return in_contenuto && InterlockedCompareExchange(&interrotta, 0, 0) != 0;
}

void svuota() {
    avvia();
    if (!largo.empty())
        manda_largo();
    if (!stretto.empty())
        manda_stretto();
}

void contenuto_ansi(bool ansi) {
    pagina_contenuto = ansi ? CP_ACP : CP_OEMCP;
}

bool schermo_perso() {
    svuota();
    return perso;
}

void pulisci() {
    avvia();
    svuota();
    if (!console_out) {
        // Into a file or a pipe a form feed marks where each screen begins,
        // as on POSIX systems.
        manda_byte("\f");
        return;
    }
    // The whole buffer blank, in the colours it has, and the cursor at the
    // top left corner, as cls leaves it.
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(uscita_h, &info))
        return;
    DWORD celle = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD fatte = 0;
    COORD origine{0, 0};
    FillConsoleOutputCharacterW(uscita_h, L' ', celle, origine, &fatte);
    FillConsoleOutputAttribute(uscita_h, info.wAttributes, celle, origine, &fatte);
    SetConsoleCursorPosition(uscita_h, origine);
}

void pausa() {
    avvia();
    scrivi("Premere un tasto per continuare . . . ");
    svuota();
    // One key pressed once the prompt shows, whole and not echoed.
    if (console_in) {
        scarta();
        tasto_o_incollato();
    } else {
        tasto_dal_tubo();
    }
    scrivi("\n");
    svuota();
}

// Ctrl-C at the count screen's pause ends it as a key does: the handler
// puts an Escape into the input, as at the question.
void pausa_elenco() {
    avvia();
    if (!console_in) {
        pausa();
        return;
    }
    InterlockedExchange(&in_domanda, 1);
    SetConsoleCtrlHandler(al_ctrl_c, TRUE);
    pausa();
    SetConsoleCtrlHandler(al_ctrl_c, FALSE);
    InterlockedExchange(&in_domanda, 0);
}

int tasto() {
    avvia();
    // What was typed ahead is counted before the screen goes out: a key
    // pressed once the screen shows is no key typed ahead.
    if (console_in && dovuto == FINE)
        segna_anticipo();
    svuota();
    if (dovuto != FINE) {
        int c = dovuto;
        dovuto = FINE;
        return c;
    }
    Tasto t = console_in ? tasto_o_incollato() : tasto_dal_tubo();
    dovuto = t.secondo;
    return t.primo;
}

int risposta() {
    avvia();
    svuota();
    if (!console_in)
        return tasto();
    // Only a key pressed once the question could be read answers it; Ctrl-C
    // answers no, and does not end the program.
    InterlockedExchange(&interrotta, 0);
    InterlockedExchange(&in_domanda, 1);
    SetConsoleCtrlHandler(al_ctrl_c, TRUE);
    Sleep(tempi::domanda_ms);
    scarta();
    int c = InterlockedCompareExchange(&interrotta, 0, 0) != 0 ? FINE : tasto();
    SetConsoleCtrlHandler(al_ctrl_c, FALSE);
    InterlockedExchange(&in_domanda, 0);
    return InterlockedCompareExchange(&interrotta, 0, 0) != 0 ? FINE : c;
}

void avvisa(std::string_view testo) {
    avvia();
    if (console_in) {
        scrivi(testo);
        pausa();
        return;
    }
    svuota();
    // Piped: one line on standard error, which stays in text mode, so its
    // newline goes out as CR LF.
    std::string riga = avviso_per_errori(testo, "\n");
    _write(_fileno(stderr), riga.data(), static_cast<unsigned>(riga.size()));
}

// The console's own line editing cannot hold a line to a limit: a longer
// one is cut, and the caller tells the user.
std::optional<std::string> riga(std::size_t massimo, bool &tagliata) {
    avvia();
    tagliata = false;
    std::string testo;
    if (console_in) {
        // The console's own line editing; the line comes as UTF-16, up to
        // the CR LF of Enter, and is kept as UTF-8.
        // A paste of lines comes as key presses all at once: a line end
        // followed at once by more is the paste's, and so is the last one
        // that came with it, after which Enter ends the line.
        std::wstring linea;
        InterlockedExchange(&interrotta, 0);
        SetConsoleCtrlHandler(al_ctrl_c, TRUE);
        bool annullata = false, della_raffica = false;
        InterlockedExchange(&in_lettura, 1);
        // The screen goes out once Ctrl-C is ours: typed the moment the
        // screen shows, it drops the line, and does not end the program.
        svuota();
        for (;;) {
            wchar_t blocco[256];
            DWORD letti = 0;
            if (!ReadConsoleW(ingresso_h, blocco, 256, &letti, nullptr) || letti == 0) {
                annullata = GetLastError() == ERROR_OPERATION_ABORTED;
                break;
            }
            linea.append(blocco, letti);
            if (linea.back() != L'\n')
                continue;
            if (!della_raffica && !tasto_in_arrivo(tempi::incollato_ms))
                break;
            della_raffica = invio_in_attesa();
        }
        InterlockedExchange(&in_lettura, 0);
        SetConsoleCtrlHandler(al_ctrl_c, FALSE);
        // Ctrl-C: back to the menu, nothing stored.
        if (annullata || InterlockedCompareExchange(&interrotta, 0, 0) != 0)
            return std::nullopt;
        if (linea.empty())
            return std::nullopt;
        while (!linea.empty() && (linea.back() == L'\n' || linea.back() == L'\r'))
            linea.pop_back();
        // The paste's line ends, CR LF from the console, as newlines.
        std::wstring righe;
        for (std::size_t i = 0; i < linea.size(); ++i) {
            if (linea[i] != L'\r' || i + 1 == linea.size() || linea[i + 1] != L'\n')
                righe.push_back(linea[i]);
        }
        linea = righe;
        // Ctrl-Z and Enter end the input, as they always did here.
        if (linea == L"\x1a")
            return std::nullopt;
        int n = WideCharToMultiByte(CP_UTF8, 0, linea.data(), static_cast<int>(linea.size()),
                                    nullptr, 0, nullptr, nullptr);
        testo.resize(static_cast<std::size_t>(n));
        WideCharToMultiByte(CP_UTF8, 0, linea.data(), static_cast<int>(linea.size()), testo.data(),
                            n, nullptr, nullptr);
        tagliata = taglia_righe(testo, massimo);
        return testo;
    }
    // Piped bytes, up to a newline; a CR LF is one line end.
    svuota();
    std::optional<tubo::Riga> letta = tubo::riga(prendi, massimo);
    if (!letta)
        return std::nullopt;
    testo = in_utf8(letta->byte, letta->intera);
    tagliata = taglia_utf8(testo, massimo);
    return testo;
}
