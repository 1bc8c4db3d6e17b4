// For tests/windows_smoke.sh: puts key events into the console's input, as
// the keyboard would, and then starts a program in the same console, which
// finds them waiting. Keys that no terminal can send under wine (Pause, the
// browser keys) can be tried this way.
//
//   tasti_windows.exe VK:SCAN[:CHAR] ... -- PROGRAM
//
// Each key is a press and a release: its virtual-key code and scan code in
// hex, and the character it types, if any, as a hex code; a scan code of
// 0x100 or more marks an extended key. With a + before it, the press alone:
// the two halves of a character past U+FFFF come so, one right after the
// other.

#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

int main(int argc, char **argv) {
    HANDLE ingresso = GetStdHandle(STD_INPUT_HANDLE);
    std::vector<INPUT_RECORD> eventi;
    int i = 1;
    for (; i < argc && std::string(argv[i]) != "--"; ++i) {
        char *resto = argv[i];
        bool solo_giu = *resto == '+';
        if (solo_giu)
            ++resto;
        auto virtuale = static_cast<WORD>(std::strtoul(resto, &resto, 16));
        unsigned long scansione = *resto == ':' ? std::strtoul(resto + 1, &resto, 16) : 0;
        unsigned long carattere = *resto == ':' ? std::strtoul(resto + 1, &resto, 16) : 0;
        for (BOOL giu : {TRUE, FALSE}) {
            if (!giu && solo_giu)
                break;
            INPUT_RECORD e{};
            e.EventType = KEY_EVENT;
            e.Event.KeyEvent.bKeyDown = giu;
            e.Event.KeyEvent.wRepeatCount = 1;
            e.Event.KeyEvent.wVirtualKeyCode = virtuale;
            e.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(scansione & 0xFF);
            e.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(carattere);
            e.Event.KeyEvent.dwControlKeyState = scansione >= 0x100 ? ENHANCED_KEY : 0;
            eventi.push_back(e);
        }
    }
    if (i + 1 >= argc)
        return 2;
    DWORD scritti = 0;
    if (!eventi.empty() &&
        !WriteConsoleInputW(ingresso, eventi.data(), static_cast<DWORD>(eventi.size()), &scritti))
        return 3;
    STARTUPINFOA avvio{};
    avvio.cb = sizeof avvio;
    PROCESS_INFORMATION processo{};
    std::string comando = std::string("\"") + argv[i + 1] + "\"";
    if (!CreateProcessA(nullptr, comando.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &avvio, &processo))
        return 4;
    WaitForSingleObject(processo.hProcess, INFINITE);
    DWORD stato = 0;
    GetExitCodeProcess(processo.hProcess, &stato);
    return static_cast<int>(stato);
}
