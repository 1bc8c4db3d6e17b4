#include <memory>
#include <string_view>

#include "console/console.h"
#include "disco.h"
#include "menu/menu.h"
#include "wordfile.h"

namespace {

// Large enough that reading and writing cost one system call per 256 KiB,
// small enough to stay in the processor's cache while it is counted. Measured
// on a 1 GiB file in the page cache: 128 KiB blocks took 12% longer, 512 KiB
// and 1 MiB no less.
constexpr std::size_t blocco = std::size_t{256} * 1024;

} // namespace

void parole() {
    inizio();
    scrivi("\n\tConteggio delle parole nel file\n\n");
    Lettura file{apri_in_lettura()};
    if (file.fd < 0) {
        scrivi("\n\tFile inesistente!!!\n");
    } else {
        std::int64_t totale = conto(file);
        scrivi("\n\n\tTotale parole : ");
        scrivi(totale);
        // A count cut short by a read error must not pass for the whole.
        if (file.errore)
            scrivi("\n\n\tErrore di lettura del file!!!");
        chiudi(file.fd);
    }
    scrivi("\n\n\t");
    pausa();
}

std::int64_t conto(Lettura &file) {
    scrivi("\n\tContenuto del file : \n\n");
    auto dati = std::make_unique_for_overwrite<unsigned char[]>(blocco);
    std::int64_t parole = 0;
    Confine confine;
    for (;;) {
        std::ptrdiff_t n = leggi(file.fd, dati.get(), blocco);
        if (n <= 0) {
            file.errore = n < 0;
            fine_contenuto();
            return parole;
        }
        auto letti = static_cast<std::size_t>(n);
        scrivi_contenuto(std::string_view(reinterpret_cast<const char *>(dati.get()), letti));
        parole += contablocco(dati.get(), letti, confine);
    }
}
