// A test driver for the console's input: runs the reads named by its argument,
// one letter each, and writes what each returned.
//   k  a key read: its code as two hex digits, or FINE
//   p  a pause
//   l  a line read of at most 199 bytes: <length:bytes>, or <FINE>
#include <cstdio>
#include <string_view>

#include "console/console.h"

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    for (std::string_view passi = argv[1]; char passo : passi) {
        if (passo == 'k') {
            int c = tasto();
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", c);
            scrivi(c == FINE ? "FINE" : hex);
        } else if (passo == 'p') {
            pausa();
        } else if (passo == 'l') {
            auto testo = riga(199);
            scrivi("<");
            if (testo) {
                scrivi(static_cast<std::int64_t>(testo->size()));
                scrivi(":");
                scrivi(*testo);
            } else {
                scrivi("FINE");
            }
            scrivi(">");
        }
        scrivi(" ");
    }
    svuota();
    return 0;
}
