#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "codifica.h"
#include "console/console.h"
#include "disco.h"
#include "menu/menu.h"
#include "wordfile.h"

namespace {

// The block starts on a page. The kernel copies a file into a buffer off a
// page more slowly, and the count's 32-byte loads would then straddle cache
// lines: where malloc put it (16 bytes past a page) the whole screen took 20%
// longer on a 512 MiB file.
constexpr std::align_val_t allineamento{4096};

struct Libera {
    void operator()(unsigned char *p) const {
        ::operator delete[](p, allineamento);
    }
};
using Blocco = std::unique_ptr<unsigned char[], Libera>;

// The words that end within `testo`, a block of bytes or of decoded text.
std::int64_t conta_testo(std::string_view testo, Confine &confine) {
    return contablocco(reinterpret_cast<const unsigned char *>(testo.data()), testo.size(),
                       confine);
}

// Windows of the word file mapped from the page cache: counted and written
// from there, without the copy that a read makes. Each starts and ends on a
// 2 MiB boundary, where the kernel's large folios start and end, and is
// 4 MiB: the pages mapped stay few, whatever the file's size. Each step
// counts and then writes a stretch small enough to stay in the cache
// between the two.
constexpr std::size_t finestra_massima = std::size_t{4} << 20;
constexpr std::size_t confine_finestre = std::size_t{2} << 20;
constexpr std::size_t passo_finestra = std::size_t{512} << 10;

// Where the count stands with mapped windows: whether they are to be tried,
// at what place in the file next, and how many in a row were found lenta.
// After such a window the count reads as much as a window holds, twice as
// much after two, and so on up to eight windows' worth: a file all in small
// pages is read with few looks, one read back from the disk (small folios
// first, larger ones further on) is mapped soon after its folios grow, and
// a look made slow by a busy machine costs at most those 32 MiB.
struct Finestre {
    bool provare = false;
    long long dove = 0;
    long long prossima = 0;
    int lente = 0;
};

// A window whose pages cost more to map than to copy (4 KiB at about
// 20 GB/s) is better read: so is a file in small pages, each a piece of its
// own in the page cache, as one written a little at a time. Its first pages
// are mapped first, and timed: enough of them for the cost of a page to
// stand out from that of the call. A file in small pages costs about twice
// a copy to map; one in large folios, a tenth.
constexpr auto copia_pagina = std::chrono::nanoseconds(200);
constexpr std::size_t assaggio = std::size_t{256} << 10;

// Maps the window from `dove`, or none: where it cannot be mapped, or with
// `lenta` where mapping it would not pay. The last few pages of a file are
// too few to tell, and cost little either way.
Finestra apri_finestra(int fd, long long dove, bool &lenta) {
    Finestra finestra = mappa(fd, dove, finestra_massima);
    std::size_t primi = finestra.n > assaggio ? assaggio : 0;
    auto prima = std::chrono::steady_clock::now();
    popola(finestra, 0, primi);
    lenta = primi > 0 && std::chrono::steady_clock::now() - prima > copia_pagina * (primi / 4096);
    if (lenta) {
        smappa(finestra);
        return {};
    }
    popola(finestra, primi, finestra.n - primi);
    return finestra;
}

// A step's count, on a copy of where the count stood, so that a step cut
// short by the file being cut leaves the count as it was before it.
struct Passo {
    Confine confine;
    std::int64_t parole = 0;
};

void conta_passo(const unsigned char *dati, std::size_t n, void *stato) {
    auto *passo = static_cast<Passo *>(stato);
    passo->parole += contablocco(dati, n, passo->confine);
}

// Counts, then writes, the stretch [da, da + n) of a window mapped from
// `dove` in the file. Gives how many of its bytes went out: all n, unless
// the file was cut under them; the count then holds just those.
std::size_t un_passo(const Lettura &file, Finestra finestra, long long dove, std::size_t da,
                     std::size_t n, std::int64_t &parole, Confine &confine) {
    Passo contato{confine};
    if (!al_riparo(finestra, da, n, conta_passo, &contato))
        return 0;
    // A file cut to the middle of a page leaves that page mapped, with zeros
    // past the cut and no fault: what the file holds is asked after the
    // count, and a stretch it no longer holds whole is read instead, so
    // that no byte past its end is counted or shown. (A cut between this
    // and the write can still show such zeros, where a read would have
    // copied the bytes before it.)
    if (lunghezza(file.fd) < dove + static_cast<long long>(da + n))
        return 0;
    std::size_t usciti = scrivi_mappato({reinterpret_cast<const char *>(finestra.dati + da), n});
    // Cut between the count and the write: only what went out is counted.
    if (usciti < n) {
        contato = {confine};
        if (!al_riparo(finestra, da, usciti, conta_passo, &contato))
            return usciti;
    }
    parole += contato.parole;
    confine = contato.confine;
    return usciti;
}

// Counts and writes the word file through mapped windows from where
// `finestre` stands, to its end or to where it must go on by reading: a
// window that cannot be mapped, a file cut under one, or a window lenta.
// Moves `finestre` to where it got to: what it counted and wrote are exactly
// the bytes before that.
void dalle_finestre(Lettura &file, Finestre &finestre, std::int64_t &parole, Confine &confine) {
    // Mapping costs more than reading where little is left.
    if (lunghezza(file.fd) - finestre.dove < static_cast<long long>(confine_finestre)) {
        finestre.provare = false;
        return;
    }
    for (;;) {
        long long dove = finestre.dove;
        bool lenta = false;
        Finestra finestra = apri_finestra(file.fd, dove, lenta);
        if (lenta) {
            finestre.prossima =
                dove + (static_cast<long long>(finestra_massima) << std::min(finestre.lente++, 3));
            return;
        }
        finestre.lente = 0;
        if (finestra.n == 0) {
            finestre.provare = false;
            return;
        }
        for (std::size_t da = 0; da < finestra.n;) {
            std::size_t n = std::min(passo_finestra, finestra.n - da);
            std::size_t fatti = un_passo(file, finestra, dove, da, n, parole, confine);
            da += fatti;
            finestre.dove = dove + static_cast<long long>(da);
            if (fatti < n || contenuto_fermato()) {
                finestre.provare = false;
                file.fermata = fatti == n;
                smappa(finestra);
                return;
            }
        }
        smappa(finestra);
    }
}

} // namespace

void parole() {
    inizio();
    scrivi("\n\tConteggio delle parole nel file\n\n");
    Lettura file{apri_in_lettura()};
    if (file.fd < 0) {
        // Only a file that is not there is called missing: one that is there
        // but cannot be read (no permission, a directory, in use elsewhere)
        // is no reason to create it anew.
        scrivi(presenza() == Presenza::manca ? "\n\tFile inesistente!!!\n"
                                             : "\n\tImpossibile leggere il file!!!\n");
    } else {
        std::int64_t totale = conto(file);
        if (file.fermata) {
            // Ctrl-C stopped the listing: straight back to the menu, with no
            // total, which would count only part of the file.
            chiudi(file.fd);
            return;
        }
        scrivi("\n\n\tTotale parole : ");
        scrivi(totale);
        // A count cut short by a read error must not pass for the whole.
        if (file.errore)
            scrivi("\n\n\tErrore di lettura del file!!!");
        chiudi(file.fd);
    }
    scrivi("\n\n\t");
    pausa_elenco();
}

std::int64_t conto(Lettura &file) {
    scrivi("\n\tContenuto del file : \n\n");
    Blocco dati(static_cast<unsigned char *>(::operator new[](blocco_conto, allineamento)));
    std::int64_t parole = 0;
    Confine confine;
    std::optional<Da16> da16;
    std::string testo; // a UTF-16 block, decoded
    // Past the first block, a file whose bytes go out as they are is counted
    // from the page cache, as far as that goes; then by reading.
    Finestre finestre;
    for (bool primo = true;; primo = false) {
        std::size_t voluti = blocco_conto;
        if (finestre.provare && finestre.dove >= finestre.prossima) {
            long long prima = finestre.dove;
            dalle_finestre(file, finestre, parole, confine);
            if (file.fermata) {
                fine_contenuto();
                return parole;
            }
            if (finestre.dove != prima && !riposiziona(file.fd, finestre.dove)) {
                file.errore = true;
                fine_contenuto();
                return parole;
            }
        }
        // Reading up to where the next window starts.
        if (finestre.provare)
            voluti = static_cast<std::size_t>(
                std::min<long long>(voluti, finestre.prossima - finestre.dove));
        std::ptrdiff_t n = leggi(file.fd, dati.get(), voluti);
        if (n <= 0) {
            file.errore = n < 0;
            if (da16) {
                testo.clear();
                da16->fine(testo);
                scrivi_contenuto({}, testo);
                parole += conta_testo(testo, confine);
            }
            fine_contenuto();
            return parole;
        }
        finestre.dove += n;
        std::string_view byte(reinterpret_cast<const char *>(dati.get()),
                              static_cast<std::size_t>(n));
        // A byte-order mark is no text: it is not shown at a terminal and
        // counts no word. Looked for once, not in the loop.
        std::size_t segna = 0;
        if (primo) {
            Codifica codice = codifica(byte);
            segna = segno(codice);
            if (codice == Codifica::utf16le || codice == Codifica::utf16be) {
                da16.emplace(codice == Codifica::utf16be);
            } else if (segna > 0) {
                scrivi_contenuto(byte.substr(0, segna), {});
                byte.remove_prefix(segna);
            }
            // Bytes of an old code page show as that page's characters.
            contenuto_ansi(codice == Codifica::byte &&
                           pagina(byte.substr(0, campione_pagina)) == Pagina::ansi);
            finestre.provare = !da16 && !contenuto_al_terminale();
            finestre.prossima = static_cast<long long>(confine_finestre);
        }
        if (da16) {
            // At a terminal UTF-16 shows as the text it is; the words are
            // counted in that text, by the same rule.
            testo.clear();
            da16->decodifica(byte.substr(segna), testo);
            scrivi_contenuto(byte, testo);
            parole += conta_testo(testo, confine);
            if (contenuto_fermato()) {
                file.fermata = true;
                fine_contenuto();
                return parole;
            }
            continue;
        }
        scrivi_contenuto(byte);
        parole += conta_testo(byte, confine);
        if (contenuto_fermato()) {
            file.fermata = true;
            fine_contenuto();
            return parole;
        }
    }
}
