// How the console tells keys from pastes and answers from keys typed too
// soon, by when input arrives: the same rules at a POSIX terminal and at the
// Windows console. Private to the console layer.
#pragma once

#include <cstddef>
#include <string_view>

#include "chiavi.h"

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

// How long the rest of a key may take once its start has come.
constexpr int attesa_ms(chiavi::Attesa attesa) {
    switch (attesa) {
    case chiavi::Attesa::escape:
        return escape_ms;
    case chiavi::Attesa::sequenza:
        return sequenza_ms;
    default:
        return resto_ms;
    }
}

// The next whole key in the input, read if need be; its bytes are left for
// the caller to take. `avanti()` gives the bytes waiting; `riempi(ms)` waits
// at most `ms` milliseconds (-1: for as long as it takes) for more, and
// tells whether any came. At a terminal the rest of a key begun is waited
// for as long as the rule for it says, and then the start is taken alone;
// piped bytes are all meant, and only the end of the input cuts a key short.
// A character key in another form (modifyOtherKeys, CSI u) is put back into
// the input as the plain bytes of that key, by `riscrivi(n, byte)`, which
// puts `byte` (never longer) in place of the first n bytes waiting; every
// reader then takes it as it takes those bytes. A key of length 0: the input
// has ended.
template <typename Avanti, typename Riempi, typename Riscrivi>
chiavi::Tasto prossimo(Avanti avanti, Riempi riempi, Riscrivi riscrivi, bool terminale) {
    bool scaduto = false;
    for (;;) {
        chiavi::Lettura l = chiavi::decodifica(avanti(), scaduto, terminale);
        if (l.esito == chiavi::Esito::tasto && l.tasto.tipo == chiavi::Tipo::altra) {
            riscrivi(l.tasto.lunghezza, chiavi::come_tasto(l.tasto));
            scaduto = false;
            continue;
        }
        if (l.esito == chiavi::Esito::tasto)
            return l.tasto;
        bool vuoto = l.esito == chiavi::Esito::vuoto;
        if (!riempi(vuoto || !terminale ? -1 : attesa_ms(l.attesa))) {
            if (vuoto)
                return {};
            scaduto = true;
        }
    }
}

// Takes the next whole key from the input, as the codes the Windows console
// gives for it (chiavi::codici); {-1, -1} once the input has ended.
// `riscrivi` as for prossimo.
// `prendi(n)` takes n bytes. A marked paste is one key, taken whole, up to its
// end mark: at a terminal one whose end mark never comes ends at the first
// silence, piped at the end of the input.
template <typename Avanti, typename Riempi, typename Riscrivi, typename Prendi>
chiavi::Codici codici(Avanti avanti, Riempi riempi, Riscrivi riscrivi, Prendi prendi,
                      bool terminale) {
    chiavi::Tasto k = prossimo(avanti, riempi, riscrivi, terminale);
    if (k.lunghezza == 0)
        return {-1, -1};
    chiavi::Codici c = chiavi::codici(k, avanti());
    prendi(k.lunghezza);
    if (k.tipo != chiavi::Tipo::incolla)
        return c;
    chiavi::FineIncollato fine;
    for (;;) {
        std::string_view ora = avanti();
        if (ora.empty()) {
            if (!riempi(terminale ? resto_ms : -1))
                return c;
            continue;
        }
        std::size_t n = fine.cerca(ora);
        prendi(n > 0 ? n : ora.size());
        if (n > 0)
            return c;
    }
}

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

// A line end in a bunch of input that nothing marks (a paste, or keys sent
// together): whether it is the paste's, and goes into the line as a
// newline, rather than ending the line as Enter does. It is the paste's when
// the bunch has brought another line end before it (`dopo_altro`: a paste of
// lines), or when more input comes at once after it (`segue()`, asked only
// then). So keys sent together with their Enter are a line ended there, and
// a paste of lines stays one text until Enter.
template <typename Segue> bool a_capo_incollato(bool dopo_altro, Segue segue) {
    return dopo_altro || segue();
}

} // namespace tempi
