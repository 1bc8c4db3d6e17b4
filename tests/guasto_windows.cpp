// For the Windows smoke test: a write to a file (not the console's standard
// handles) that puts the first GUASTO_SCRITTURA bytes in the file and then
// fails with ENOSPC, as a disk that fills up does (with GUASTO_TAGLIA=N,
// another program cuts the file to N bytes just before that failure is
// told); with GUASTO_COMMIT set, a
// _commit of a file that fails with EIO, as a disk that cannot take the data
// does; with GUASTO_APERTI naming a file, the files the program opened
// and never closed, written there at exit; and with GUASTO_TIENI set to an
// ASCII text, a hold of up to 5 s after the first write to the console that
// shows it, until the console has input, so that a key typed the moment the
// text shows comes before the program goes on (with GUASTO_DI_NUOVO set
// too, again after each key the program reads); with GUASTO_LETTURA=N, the
// Nth read of a file fails with EIO, with GUASTO_LETTURA=N:0 it finds
// nothing, as in a file cut since its length was taken, and with
// GUASTO_LETTURA=N:meta it gives half the bytes asked for, as a read may;
// with GUASTO_ENTRATA set, the first read of standard input gives one byte;
// with GUASTO_CONSOLE=N, the Nth write to the console fails (with N:0 it
// succeeds and writes nothing, with N:meta it writes the first half of what
// it is given, as a write may), and with
// GUASTO_COPIA naming a file, what the console showed goes there too;
// with GUASTO_SEEK=N the Nth seek in a file fails, and with GUASTO_FSTAT set
// every _fstat64 of a file; with GUASTO_PEEK=1 every look at the console's
// next input record fails, and with GUASTO_PEEK=molti every look at all the
// records waiting; with GUASTO_SEGUE set to an ASCII text, that text's keys
// come right after the first look at all the records waiting that finds a
// key press among them (the menu counting the keys typed ahead), as keys
// typed a moment after those; with GUASTO_INTRUSO set to a text, another program makes
// the file with that text just before each exclusive create of it; with
// GUASTO_RIGA=N, the Nth read of a line from the console fails with
// ERROR_OPERATION_ABORTED, as Windows ends it on Ctrl-C, before the
// program's Ctrl-C handler has run; with GUASTO_TASTO=N, the Nth read of
// the console's input records succeeds with none; with
// GUASTO_INFO set, every ask for the console's size and colours fails; with
// GUASTO_PAGINA=N, the console's input code page is N (one the system may
// lack); with
// GUASTO_COLORI set, a text in white on red is on the console before the
// program starts, the colours put back after it, as an earlier program may
// leave it. Linked with -Wl,--wrap for __imp__write, __imp__read, _lseeki64,
// __imp__fstat64, __imp__commit, __imp__open, __imp__close,
// __imp_WriteConsoleW, __imp_ReadConsoleW, __imp_ReadConsoleInputW,
// __imp_PeekConsoleInputW, __imp_GetConsoleCP and
// __imp_GetConsoleScreenBufferInfo, so that every such call of the program
// comes here.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

// Whether this call is the one that `variabile` numbers ("N", or "N:" and a
// mode, which `modo` then gets), counting in `volte` the calls made while it
// is set.
static bool ennesima(const char *variabile, unsigned long &volte,
                     std::string_view *modo = nullptr) {
    const char *testo = std::getenv(variabile);
    if (!testo)
        return false;
    char *resto = nullptr;
    unsigned long n = std::strtoul(testo, &resto, 10);
    if (modo)
        *modo = *resto == ':' ? resto + 1 : "";
    return ++volte == n;
}

// Whether `evento` is a key's press.
static bool premuto(const INPUT_RECORD &evento) {
    return evento.EventType == KEY_EVENT && evento.Event.KeyEvent.bKeyDown;
}

// The descriptors that _open gave and _close did not take back.
constexpr int quanti_aperti = 256;
bool aperto[quanti_aperti];

__attribute__((destructor)) void racconta_aperti() {
    const char *percorso = std::getenv("GUASTO_APERTI");
    if (!percorso)
        return;
    std::FILE *f = std::fopen(percorso, "w");
    if (!f)
        return;
    for (int fd = 0; fd < quanti_aperti; ++fd) {
        if (aperto[fd])
            std::fprintf(f, "%d\n", fd);
    }
    std::fclose(f);
}

__attribute__((constructor)) void colora() {
    if (!std::getenv("GUASTO_COLORI"))
        return;
    HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    SetConsoleTextAttribute(console, BACKGROUND_RED | FOREGROUND_RED | FOREGROUND_GREEN |
                                         FOREGROUND_BLUE | FOREGROUND_INTENSITY);
    DWORD scritti = 0;
    WriteConsoleW(console, L"colori di prima", 15, &scritti, nullptr);
    SetConsoleTextAttribute(console, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);
    WriteConsoleW(console, L"\r\n", 2, &scritti, nullptr);
}

} // namespace

extern "C" {

extern int (*__real___imp__write)(int, const void *, unsigned);
extern int (*__real___imp__read)(int, void *, unsigned);
extern int (*__real___imp__commit)(int);
extern int (*__real___imp__open)(const char *, int, ...);
extern int (*__real___imp__close)(int);

static int scrittura_rotta(int fd, const void *dati, unsigned n) {
    const char *passano = std::getenv("GUASTO_SCRITTURA");
    if (fd <= 2 || !passano)
        return __real___imp__write(fd, dati, n);
    auto quanti = static_cast<unsigned>(std::strtoul(passano, nullptr, 10));
    if (quanti > 0)
        __real___imp__write(fd, dati, quanti < n ? quanti : n);
    if (const char *taglio = std::getenv("GUASTO_TAGLIA"))
        _chsize_s(fd, std::strtoll(taglio, nullptr, 10));
    errno = ENOSPC;
    return -1;
}

static int lettura_rotta(int fd, void *dati, unsigned n) {
    static unsigned long fatte = 0;
    static bool prima_entrata = true;
    if (fd == 0 && prima_entrata && std::getenv("GUASTO_ENTRATA")) {
        prima_entrata = false;
        return __real___imp__read(fd, dati, n > 0 ? 1 : 0);
    }
    std::string_view modo;
    if (fd <= 2 || !ennesima("GUASTO_LETTURA", fatte, &modo))
        return __real___imp__read(fd, dati, n);
    if (modo == "0")
        return 0;
    if (modo == "meta")
        return __real___imp__read(fd, dati, (n + 1) / 2);
    errno = EIO;
    return -1;
}

__int64 __real__lseeki64(int, __int64, int);
extern int (*__real___imp__fstat64)(int, struct _stat64 *);

// With GUASTO_SEEK=N, the Nth seek in a file fails. The program calls
// _lseeki64 through the import library's stub, not through its __imp_
// pointer, so the function itself is rerouted.
__int64 __wrap__lseeki64(int fd, __int64 dove, int da) {
    static unsigned long fatti = 0;
    if (fd <= 2 || !ennesima("GUASTO_SEEK", fatti))
        return __real__lseeki64(fd, dove, da);
    errno = EINVAL;
    return -1;
}

// With GUASTO_FSTAT set, asking a file's state fails.
static int stato_rotto(int fd, struct _stat64 *info) {
    if (fd <= 2 || !std::getenv("GUASTO_FSTAT"))
        return __real___imp__fstat64(fd, info);
    errno = EIO;
    return -1;
}

static int commit_rotto(int fd) {
    if (fd <= 2 || !std::getenv("GUASTO_COMMIT"))
        return __real___imp__commit(fd);
    errno = EIO;
    return -1;
}

static int apertura_contata(const char *percorso, int modo, ...) {
    int permessi = 0;
    if (modo & _O_CREAT) {
        va_list argomenti;
        va_start(argomenti, modo);
        permessi = va_arg(argomenti, int);
        va_end(argomenti);
    }
    // GUASTO_INTRUSO: another program makes the file, holding that text,
    // just before the program's own exclusive create of it.
    const char *intruso = std::getenv("GUASTO_INTRUSO");
    if (intruso && (modo & _O_CREAT) && (modo & _O_EXCL)) {
        if (std::FILE *altro = std::fopen(percorso, "wb")) {
            std::fputs(intruso, altro);
            std::fclose(altro);
        }
    }
    int fd = __real___imp__open(percorso, modo, permessi);
    if (fd >= 0 && fd < quanti_aperti)
        aperto[fd] = true;
    return fd;
}

static int chiusura_contata(int fd) {
    if (fd >= 0 && fd < quanti_aperti)
        aperto[fd] = false;
    return __real___imp__close(fd);
}

extern BOOL(WINAPI *__real___imp_WriteConsoleW)(HANDLE, const VOID *, DWORD, LPDWORD, LPVOID);

// With GUASTO_COPIA naming a file, what the console showed, as UTF-8.
static void copia_schermo(const wchar_t *testo, DWORD n) {
    const char *percorso = std::getenv("GUASTO_COPIA");
    if (!percorso || n == 0)
        return;
    int quanti =
        WideCharToMultiByte(CP_UTF8, 0, testo, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(quanti > 0 ? quanti : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, testo, static_cast<int>(n), utf8.data(), quanti, nullptr,
                        nullptr);
    if (std::FILE *f = std::fopen(percorso, "ab")) {
        std::fwrite(utf8.data(), 1, utf8.size(), f);
        std::fclose(f);
    }
}

// GUASTO_TIENI's hold has been made (since the last key read, with
// GUASTO_DI_NUOVO).
static bool tenuta = false;

static BOOL WINAPI scrittura_tenuta(HANDLE console, const VOID *dati, DWORD n, LPDWORD scritti,
                                    LPVOID riservato) {
    static unsigned long volte = 0;
    if (std::string_view modo; ennesima("GUASTO_CONSOLE", volte, &modo)) {
        if (modo == "0") {
            *scritti = 0;
            return TRUE;
        }
        if (modo == "meta") {
            n /= 2;
        } else {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    BOOL riuscita = __real___imp_WriteConsoleW(console, dati, n, scritti, riservato);
    copia_schermo(static_cast<const wchar_t *>(dati), riuscita ? *scritti : 0);
    const char *testo = std::getenv("GUASTO_TIENI");
    if (tenuta || !testo || !riuscita)
        return riuscita;
    std::wstring_view scritto(static_cast<const wchar_t *>(dati), *scritti);
    std::wstring cercato(testo, testo + std::strlen(testo));
    if (scritto.find(cercato) != std::wstring_view::npos) {
        tenuta = true;
        WaitForSingleObject(GetStdHandle(STD_INPUT_HANDLE), 5000);
    }
    return riuscita;
}

extern BOOL(WINAPI *__real___imp_ReadConsoleW)(HANDLE, LPVOID, DWORD, LPDWORD, PVOID);

// GUASTO_RIGA: a read of a line that Ctrl-C ends, as Windows ends it.
static BOOL WINAPI riga_rotta(HANDLE console, LPVOID dati, DWORD n, LPDWORD letti, PVOID fine) {
    static unsigned long volte = 0;
    if (ennesima("GUASTO_RIGA", volte)) {
        *letti = 0;
        SetLastError(ERROR_OPERATION_ABORTED);
        return FALSE;
    }
    return __real___imp_ReadConsoleW(console, dati, n, letti, fine);
}

extern BOOL(WINAPI *__real___imp_ReadConsoleInputW)(HANDLE, PINPUT_RECORD, DWORD, LPDWORD);

// GUASTO_TASTO: a read of the console's input that succeeds with no record.
static BOOL WINAPI tasto_mancato(HANDLE console, PINPUT_RECORD eventi, DWORD n, LPDWORD letti) {
    static unsigned long volte = 0;
    if (ennesima("GUASTO_TASTO", volte)) {
        *letti = 0;
        return TRUE;
    }
    BOOL letto = __real___imp_ReadConsoleInputW(console, eventi, n, letti);
    if (letto && std::getenv("GUASTO_DI_NUOVO") && std::any_of(eventi, eventi + *letti, premuto))
        tenuta = false;
    return letto;
}

extern BOOL(WINAPI *__real___imp_PeekConsoleInputW)(HANDLE, PINPUT_RECORD, DWORD, LPDWORD);

// GUASTO_SEGUE: once `eventi`, the records just looked at, hold a key press,
// the text's keys go into the console's input after them, each pressed and
// let go.
static void segue(HANDLE console, const INPUT_RECORD *eventi, DWORD n) {
    static bool fatto = false;
    const char *testo = std::getenv("GUASTO_SEGUE");
    if (fatto || !testo)
        return;
    if (!std::any_of(eventi, eventi + n, premuto))
        return;
    fatto = true;
    for (const char *c = testo; *c; ++c) {
        for (BOOL giu : {TRUE, FALSE}) {
            INPUT_RECORD e{};
            e.EventType = KEY_EVENT;
            e.Event.KeyEvent.bKeyDown = giu;
            e.Event.KeyEvent.wRepeatCount = 1;
            e.Event.KeyEvent.wVirtualKeyCode = static_cast<WORD>(std::toupper(*c));
            e.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(*c);
            DWORD scritti = 0;
            WriteConsoleInputW(console, &e, 1, &scritti);
        }
    }
}

// A look at the console's input records that fails, as on a handle that is
// no console's input: with GUASTO_PEEK=1 every look at the next record, with
// GUASTO_PEEK=molti every look at all those waiting.
static BOOL WINAPI sguardo_rotto(HANDLE console, PINPUT_RECORD eventi, DWORD n, LPDWORD letti) {
    const char *quale = std::getenv("GUASTO_PEEK");
    std::string_view guasto = quale ? quale : "";
    if ((guasto == "1" && n == 1) || (guasto == "molti" && n > 1)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    BOOL riuscito = __real___imp_PeekConsoleInputW(console, eventi, n, letti);
    if (riuscito && n > 1)
        segue(console, eventi, *letti);
    return riuscito;
}

extern BOOL(WINAPI *__real___imp_GetConsoleScreenBufferInfo)(HANDLE, PCONSOLE_SCREEN_BUFFER_INFO);

// With GUASTO_INFO set, the console's size and colours cannot be had.
static BOOL WINAPI info_rotta(HANDLE console, PCONSOLE_SCREEN_BUFFER_INFO info) {
    if (std::getenv("GUASTO_INFO")) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return __real___imp_GetConsoleScreenBufferInfo(console, info);
}

extern UINT(WINAPI *__real___imp_GetConsoleCP)();

// GUASTO_PAGINA: the console's input code page, as the shim says.
static UINT WINAPI pagina_detta() {
    const char *pagina = std::getenv("GUASTO_PAGINA");
    return pagina ? static_cast<UINT>(std::strtoul(pagina, nullptr, 10))
                  : __real___imp_GetConsoleCP();
}

int (*__wrap___imp__write)(int, const void *, unsigned) = scrittura_rotta;
UINT(WINAPI *__wrap___imp_GetConsoleCP)() = pagina_detta;
BOOL(WINAPI *__wrap___imp_GetConsoleScreenBufferInfo)
(HANDLE, PCONSOLE_SCREEN_BUFFER_INFO) = info_rotta;
BOOL(WINAPI *__wrap___imp_PeekConsoleInputW)
(HANDLE, PINPUT_RECORD, DWORD, LPDWORD) = sguardo_rotto;
BOOL(WINAPI *__wrap___imp_ReadConsoleW)(HANDLE, LPVOID, DWORD, LPDWORD, PVOID) = riga_rotta;
BOOL(WINAPI *__wrap___imp_ReadConsoleInputW)(HANDLE, PINPUT_RECORD, DWORD, LPDWORD) = tasto_mancato;
BOOL(WINAPI *__wrap___imp_WriteConsoleW)
(HANDLE, const VOID *, DWORD, LPDWORD, LPVOID) = scrittura_tenuta;
int (*__wrap___imp__read)(int, void *, unsigned) = lettura_rotta;
int (*__wrap___imp__commit)(int) = commit_rotto;
int (*__wrap___imp__fstat64)(int, struct _stat64 *) = stato_rotto;
int (*__wrap___imp__open)(const char *, int, ...) = apertura_contata;
int (*__wrap___imp__close)(int) = chiusura_contata;
}
