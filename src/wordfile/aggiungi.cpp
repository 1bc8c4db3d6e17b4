#include <string>

#include "console/console.h"
#include "menu/menu.h"
#include "wordfile.h"

namespace {

// The longest text taken from one typed line; the newline added to it makes
// a stored line of at most 200 bytes.
constexpr std::size_t testo_massimo = 199;

// Appends one line to the word file, creating it if need be. The line is far
// smaller than the stream's buffer, so it reaches the file in one append
// write, and lines added at the same time by two copies never mix.
bool accoda(const std::string &linea) {
    std::FILE *file = std::fopen(NOMEFILE, "a");
    if (!file)
        return false;
    bool scritto = std::fwrite(linea.data(), 1, linea.size(), file) == linea.size();
    // The write happens at the close, so only the close tells whether it did.
    return (std::fclose(file) == 0) && scritto;
}

} // namespace

void aggiungi() {
    inizio();
    scrivi("\n\tAggiunta di parole nel file\n\n");
    scrivi(" Inserisci un testo libero (invio per terminare)\n\n");
    std::optional<std::string> testo = riga(testo_massimo);
    if (!testo)
        return; // the input ended before a line began: there is nothing to store
    testo->push_back('\n');
    if (!accoda(*testo)) {
        scrivi("\n\tImpossibile scrivere nel file!!!\n\n\t");
        pausa();
    }
}
