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
    std::FILE *file = apri_in_lettura();
    if (!file) {
        scrivi("\n\tFile inesistente!!!\n");
    } else {
        std::int64_t totale = conto(file);
        scrivi("\n\n\tTotale parole : ");
        scrivi(totale);
        // A count cut short by a read error must not pass for the whole.
        if (std::ferror(file))
            scrivi("\n\n\tErrore di lettura del file!!!");
        std::fclose(file);
    }
    scrivi("\n\n\t");
    pausa();
}

std::int64_t conto(std::FILE *file) {
    scrivi("\n\tContenuto del file : \n\n");
    auto dati = std::make_unique_for_overwrite<unsigned char[]>(blocco);
    std::int64_t parole = 0;
    bool separatore = true; // the file starts as if after a space
    for (;;) {
        std::size_t n = std::fread(dati.get(), 1, blocco, file);
        scrivi_contenuto(std::string_view(reinterpret_cast<const char *>(dati.get()), n));
        parole += contablocco(dati.get(), n, separatore);
        // fread comes back short only at the end of the file or on an error.
        if (n < blocco)
            return parole;
    }
}
