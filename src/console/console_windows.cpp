// The console's mechanism on Windows (sistema.h); the rules over it are in
// console.cpp.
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

#include "chiavi.h"
#include "console.h"
#include "sistema.h"
#include "tempi.h"
#include "visibile.h"

namespace {

// What the console found at the start, and what it keeps between calls.
struct Console {
    HANDLE ingresso = INVALID_HANDLE_VALUE;
    HANDLE uscita = INVALID_HANDLE_VALUE;
    bool in = false;  // standard input is a console
    bool out = false; // so is standard output
    // The code page of the word file's bytes that are no UTF-8
    // (contenuto_ansi).
    UINT pagina_contenuto = CP_OEMCP;
    // The start of a UTF-8 character whose rest the next write brings.
    std::string resto;
    bool ctrl_c_preso = false; // al_ctrl_c stands
};
Console console;

// Ctrl-C while Ctrl-C is the program's: the console tells it to al_ctrl_c,
// on a thread of its own, instead of ending the program.
volatile LONG interrotta = 0;
volatile LONG in_lettura = 0; // the console's line editing is reading a line
volatile LONG in_tasto = 0;   // a key press is awaited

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
    WriteConsoleInputW(console.ingresso, tasto, 2, &scritti);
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
    // A wait for a key ends with an Escape, which answers a question no (a
    // Ctrl-C put into the input would be one more Ctrl-C).
    if (InterlockedCompareExchange(&in_tasto, 0, 0) != 0)
        metti_tasto(VK_ESCAPE, 0x01, L'\x1b', 0);
    return TRUE;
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
chiavi::Codici tasto_dalla_console() {
    for (;;) {
        INPUT_RECORD evento;
        DWORD letti = 0;
        if (!ReadConsoleInputW(console.ingresso, &evento, 1, &letti) || letti == 0)
            return {FINE, FINE};
        if (evento.EventType != KEY_EVENT || !evento.Event.KeyEvent.bKeyDown)
            continue;
        const KEY_EVENT_RECORD &tasto = evento.Event.KeyEvent;
        wchar_t c = tasto.uChar.UnicodeChar;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // Past U+FFFF: the first UTF-8 byte depends on the high half alone,
            // and the low half that follows is part of the same key.
            unsigned long punto = 0x10000 + (static_cast<unsigned long>(c - 0xD800) << 10);
            INPUT_RECORD basso{};
            DWORD n = 0;
            if (PeekConsoleInputW(console.ingresso, &basso, 1, &n) && n == 1 &&
                basso.EventType == KEY_EVENT && basso.Event.KeyEvent.uChar.UnicodeChar >= 0xDC00 &&
                basso.Event.KeyEvent.uChar.UnicodeChar <= 0xDFFF)
                ReadConsoleInputW(console.ingresso, &basso, 1, &n);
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

// Whether a key press comes within `attesa_ms`; it is left in the input.
// What is no key press (a key let go, the mouse, the focus) is dropped on
// the way.
bool tasto_in_arrivo(int attesa_ms) {
    for (;;) {
        if (WaitForSingleObject(console.ingresso, static_cast<DWORD>(attesa_ms)) != WAIT_OBJECT_0)
            return false;
        INPUT_RECORD evento;
        DWORD letti = 0;
        if (!PeekConsoleInputW(console.ingresso, &evento, 1, &letti) || letti == 0)
            return false;
        if (evento.EventType == KEY_EVENT && evento.Event.KeyEvent.bKeyDown)
            return true;
        ReadConsoleInputW(console.ingresso, &evento, 1, &letti);
    }
}

// The input records waiting in the console now, left there.
std::vector<INPUT_RECORD> in_attesa() {
    DWORD n = 0;
    if (!GetNumberOfConsoleInputEvents(console.ingresso, &n) || n == 0)
        return {};
    std::vector<INPUT_RECORD> eventi(n);
    if (!PeekConsoleInputW(console.ingresso, eventi.data(), n, &n))
        return {};
    eventi.resize(n);
    return eventi;
}

// Whether an Enter is among the key presses waiting in the input, as when a
// paste of lines is being typed into the line.
bool invio_in_attesa() {
    std::vector<INPUT_RECORD> eventi = in_attesa();
    return std::any_of(eventi.begin(), eventi.end(), [](const INPUT_RECORD &e) {
        return e.EventType == KEY_EVENT && e.Event.KeyEvent.bKeyDown &&
               e.Event.KeyEvent.uChar.UnicodeChar == L'\r';
    });
}

// Piped bytes are UTF-8 where they are well-formed UTF-8; otherwise they
// come from a program that writes the console's code page (cmd's echo), and
// are taken in that code page, every byte, so that the word file stays
// UTF-8. `intera`: `byte` is the whole line, not the start of a longer one.
std::string utf8_o_pagina(std::string byte, bool intera) {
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

// UTF-8 text to the console, as UTF-16.
bool alla_console(std::string_view testo) {
    std::string tutto = console.resto;
    tutto.append(testo);
    std::size_t intero = fino_a_intero(tutto);
    console.resto = tutto.substr(intero);
    tutto.resize(intero);
    if (tutto.empty())
        return true;
    int n =
        MultiByteToWideChar(CP_UTF8, 0, tutto.data(), static_cast<int>(tutto.size()), nullptr, 0);
    std::wstring largo(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, tutto.data(), static_cast<int>(tutto.size()), largo.data(), n);
    const wchar_t *p = largo.data();
    std::size_t resta = largo.size();
    while (resta > 0) {
        DWORD scritti = 0;
        DWORD k = static_cast<DWORD>(resta < 8192 ? resta : 8192);
        if (!WriteConsoleW(console.uscita, p, k, &scritti, nullptr) || scritti == 0)
            return false;
        p += scritti;
        resta -= scritti;
    }
    return true;
}

} // namespace

sistema::Flussi sistema::avvia() {
    SetConsoleCtrlHandler(fine_ctrl_c, TRUE);
    console.ingresso = GetStdHandle(STD_INPUT_HANDLE);
    console.uscita = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD modo = 0;
    console.in = GetConsoleMode(console.ingresso, &modo) != 0;
    console.out = GetConsoleMode(console.uscita, &modo) != 0;
    // Bytes as they are: no CR LF translation, and 0x1A is a byte like any
    // other, not the end of the input.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    Flussi f;
    f.terminale_in = console.in;
    f.terminale_out = console.out;
    f.tasti_a_codici = console.in;
    return f;
}

// ---------------------------------------------------------------- output

sistema::Scritto sistema::scrivi(const char *p, std::size_t n, std::size_t &fatti, bool) {
    fatti = 0;
    if (console.out) {
        if (!alla_console(std::string_view(p, n)))
            return Scritto::guasto;
        fatti = n;
        return Scritto::fatto;
    }
    int k = _write(_fileno(stdout), p, static_cast<unsigned>(n < 65536 ? n : 65536));
    if (k <= 0)
        return Scritto::guasto;
    fatti = static_cast<std::size_t>(k);
    return Scritto::fatto;
}

bool sistema::uscita_al_terminale() {
    return console.out;
}

// Standard error stays in text mode: a newline goes out as CR LF.
void sistema::errore(std::string_view riga) {
    _write(_fileno(stderr), riga.data(), static_cast<unsigned>(riga.size()));
}

std::string_view sistema::a_capo() {
    return "\r\n";
}

// The whole buffer blank, in the colours it has, and the cursor at the top
// left corner, as cls leaves it.
bool sistema::pulisci_console() {
    if (!console.out)
        return false;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console.uscita, &info))
        return true;
    DWORD celle = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD fatte = 0;
    COORD origine{0, 0};
    FillConsoleOutputCharacterW(console.uscita, L' ', celle, origine, &fatte);
    FillConsoleOutputAttribute(console.uscita, info.wAttributes, celle, origine, &fatte);
    SetConsoleCursorPosition(console.uscita, origine);
    return true;
}

// The byte's character in the word file's code page: the console's own, as
// a file stored by the old program in that code page reads, or the ANSI one,
// as Notepad saved it. A control of the code page would act: it is shown as
// unknown.
std::string sistema::estraneo(unsigned char b) {
    const char byte = static_cast<char>(b);
    wchar_t lettera = L'?';
    MultiByteToWideChar(console.pagina_contenuto, 0, &byte, 1, &lettera, 1);
    bool controllo = lettera < 0x20 || (lettera >= 0x7F && lettera < 0xA0);
    if (controllo)
        lettera = L'\uFFFD';
    char utf8[4];
    int n = WideCharToMultiByte(CP_UTF8, 0, &lettera, 1, utf8, sizeof utf8, nullptr, nullptr);
    return std::string(utf8, n > 0 ? static_cast<std::size_t>(n) : 0);
}

void sistema::pagina_ansi(bool ansi) {
    console.pagina_contenuto = ansi ? CP_ACP : CP_OEMCP;
}

// ----------------------------------------------------------------- input

// Standard input's bytes, when it is no console: a pipe or a file, read as
// long as it takes.
sistema::Letto sistema::leggi(unsigned char *p, std::size_t n, std::size_t &letti, int) {
    letti = 0;
    int k = _read(_fileno(stdin), p, static_cast<unsigned>(n < 65536 ? n : 65536));
    if (k <= 0)
        return Letto::fine;
    letti = static_cast<std::size_t>(k);
    return Letto::dati;
}

void sistema::scarta_digitati() {
    FlushConsoleInputBuffer(console.ingresso);
}

bool sistema::ctrl_c_come_segnale() {
    return false;
}

chiavi::Codici sistema::tasto() {
    InterlockedExchange(&in_tasto, 1);
    chiavi::Codici c = ctrl_c_venuto() ? chiavi::Codici{FINE, FINE} : tasto_dalla_console();
    InterlockedExchange(&in_tasto, 0);
    return c;
}

bool sistema::altro_tasto(int attesa_ms) {
    if (!tasto_in_arrivo(attesa_ms))
        return false;
    INPUT_RECORD evento;
    DWORD letti = 0;
    return ReadConsoleInputW(console.ingresso, &evento, 1, &letti) && letti == 1;
}

int sistema::tasti_in_attesa() {
    std::vector<INPUT_RECORD> eventi = in_attesa();
    return static_cast<int>(std::count_if(eventi.begin(), eventi.end(), [](const INPUT_RECORD &e) {
        const KEY_EVENT_RECORD &tasto = e.Event.KeyEvent;
        bool funzione = tasto.wVirtualKeyCode >= VK_F1 && tasto.wVirtualKeyCode <= VK_F12;
        bool cursore = tasto.wVirtualKeyCode >= VK_PRIOR && tasto.wVirtualKeyCode <= VK_DOWN;
        bool modifica = tasto.wVirtualKeyCode == VK_INSERT || tasto.wVirtualKeyCode == VK_DELETE;
        return e.EventType == KEY_EVENT && tasto.bKeyDown &&
               (tasto.uChar.UnicodeChar != 0 || funzione || cursore || modifica);
    }));
}

void sistema::aspetta(int ms) {
    Sleep(static_cast<DWORD>(ms));
}

// ------------------------------------------------------------------- modes

// A key press is read whole and not echoed whatever the console's mode.
void sistema::modo_tasti(bool) {}

void sistema::prendi_ctrl_c(bool si) {
    InterlockedExchange(&interrotta, 0);
    if (si != console.ctrl_c_preso) {
        SetConsoleCtrlHandler(al_ctrl_c, si ? TRUE : FALSE);
        console.ctrl_c_preso = si;
    }
}

bool sistema::ctrl_c_venuto() {
    return InterlockedCompareExchange(&interrotta, 0, 0) != 0;
}

// The console's own line editing cannot hold a line to a limit: a longer
// one is cut, and the caller tells the user.
std::optional<std::string> sistema::riga_al_terminale(std::size_t massimo, bool &tagliata) {
    std::string testo;
    // The console's own line editing; the line comes as UTF-16, up to the
    // CR LF of Enter, and is kept as UTF-8. A paste of lines comes as key
    // presses all at once: a line end followed at once by more is the
    // paste's, and so is the last one that came with it, after which Enter
    // ends the line.
    std::wstring linea;
    sistema::prendi_ctrl_c(true);
    bool annullata = false, della_raffica = false;
    InterlockedExchange(&in_lettura, 1);
    // The screen goes out once Ctrl-C is ours: typed the moment the screen
    // shows, it drops the line, and does not end the program.
    svuota();
    for (;;) {
        wchar_t blocco[256];
        DWORD letti = 0;
        if (!ReadConsoleW(console.ingresso, blocco, 256, &letti, nullptr) || letti == 0) {
            annullata = GetLastError() == ERROR_OPERATION_ABORTED;
            break;
        }
        linea.append(blocco, letti);
        if (linea.back() != L'\n')
            continue;
        if (!tempi::a_capo_incollato(della_raffica,
                                     [] { return tasto_in_arrivo(tempi::incollato_ms); }))
            break;
        della_raffica = invio_in_attesa();
    }
    InterlockedExchange(&in_lettura, 0);
    annullata = annullata || sistema::ctrl_c_venuto();
    sistema::prendi_ctrl_c(false);
    // Ctrl-C: back to the menu, nothing stored.
    if (annullata)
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
    int n = WideCharToMultiByte(CP_UTF8, 0, linea.data(), static_cast<int>(linea.size()), nullptr,
                                0, nullptr, nullptr);
    testo.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, linea.data(), static_cast<int>(linea.size()), testo.data(), n,
                        nullptr, nullptr);
    tagliata = taglia_righe(testo, massimo);
    return testo;
}

std::string sistema::in_utf8(std::string byte, bool intera) {
    return utf8_o_pagina(std::move(byte), intera);
}
