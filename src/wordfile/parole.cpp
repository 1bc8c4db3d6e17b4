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
    for (bool primo = true;; primo = false) {
        std::ptrdiff_t n = leggi(file.fd, dati.get(), blocco_conto);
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
