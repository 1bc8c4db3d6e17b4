// How the console tells keys from pastes and answers from keys typed too
// soon, by when input arrives: the same rules at a POSIX terminal and at the
// Windows console. Private to the console layer.
#pragma once

namespace tempi {

// A terminal writes a paste all at once; a person's keys come 30 ms or more
// apart, however fast they type. A key followed within this much by more
// input is the start of a paste, and a paste goes on while its bytes keep
// coming this close together.
constexpr int incollato_ms = 10;

// A question whose answer may destroy something takes no key that comes
// sooner than this after it shows: nobody reads it that fast, so such a key
// was meant for something else.
constexpr int domanda_ms = 250;

// Escape alone is known after this much silence; once ESC [ or ESC O has
// come, the rest of the sequence may take longer, as over a slow link.
constexpr int escape_ms = 100;
constexpr int sequenza_ms = 500;

// How long the rest of a UTF-8 character, or of a marked paste, may take to
// arrive: a terminal sends them at once. A paste whose end mark never comes
// is over after this much silence.
constexpr int resto_ms = 50;

// After a key, whether input goes on arriving at once: then the key was the
// start of a paste, and everything that keeps coming without a pause is
// taken with it. `prendi(ms)` takes the next piece of input if it comes
// within `ms` milliseconds, and tells whether it did.
template <typename Prendi> bool incollato(Prendi prendi) {
    if (!prendi(incollato_ms))
        return false;
    while (prendi(incollato_ms)) {
    }
    return true;
}

// The scan code that the Windows console gives, after a 0, for Alt and the
// key of `c` on a US keyboard: so that Alt and a letter is a key of its own
// and never the letter. 0 for a character without a key of its own there.
inline int scansione(int c) {
    constexpr char righe[][14] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
    constexpr int prima[] = {0x02, 0x10, 0x1E, 0x2C};
    if (c >= 'A' && c <= 'Z')
        c += 'a' - 'A';
    if (c == ' ')
        return 0x39;
    for (int r = 0; r < 4; ++r) {
        for (int i = 0; righe[r][i] != '\0'; ++i) {
            if (righe[r][i] == c)
                return prima[r] + i;
        }
    }
    return 0;
}

} // namespace tempi
