// The program's screens as they come out when standard output is not a
// terminal, for the tests to compare transcripts against.
#pragma once

#include <string>

namespace schermi {

// What the screens look like when standard output is not a terminal: a form
// feed where the screen is cleared.
inline const std::string cls = "\f";
inline const std::string intestazione = cls + "\n\tProgramma Quillomara   Dorsellan Ivrano\n\n"
                                              "\tFennobardi - Ulmestria  6-4-'10\n";
inline const std::string menu = intestazione + "\n\n\tMENU'\n\n"
                                               "\n\t[C] Conta parole\n"
                                               "\n\t[A] Aggiungi\n"
                                               "\n\t[N] Crea file\n"
                                               "\n\t[E] Esci\n"
                                               "\n\tDigita la scelta...";
inline const std::string pausa = "Premere un tasto per continuare . . . \n";
inline const std::string uscita = cls + "\n\tProgramma terminato\n\n\t" + pausa;

// The count screen up to the file's content, and from the total on.
inline const std::string prima_del_contenuto =
    intestazione + "\n\tConteggio delle parole nel file\n\n" + "\n\tContenuto del file : \n\n";
inline const std::string totale_parole = "\n\n\tTotale parole : ";
inline std::string dopo_il_contenuto(const std::string &totale) {
    return totale_parole + totale + "\n\n\t" + pausa;
}
inline std::string conteggio(const std::string &contenuto, const std::string &totale) {
    return prima_del_contenuto + contenuto + dopo_il_contenuto(totale);
}
inline const std::string inesistente =
    intestazione + "\n\tConteggio delle parole nel file\n\n\n\tFile inesistente!!!\n\n\n\t" + pausa;
// A word file that is there but cannot be read.
inline const std::string illeggibile = intestazione + "\n\tConteggio delle parole nel file\n\n" +
                                       "\n\tImpossibile leggere il file!!!\n\n\n\t" + pausa;

inline const std::string aggiunta = intestazione + "\n\tAggiunta di parole nel file\n\n" +
                                    " Inserisci un testo libero (invio per terminare)\n\n";
inline const std::string non_scritto = "\n\tImpossibile scrivere nel file!!!\n\n\t" + pausa;

inline const std::string creazione = cls + "\n\tCreazione del file\n\n";
inline const std::string domanda = "\n\tATTENZIONE!!\n"
                                   "\n\tIl file esiste gia', se si continua con la creazione\n"
                                   "\til contenuto del vecchio file verra cancellatto\n"
                                   "\tcontinuare (s / n) ?";
inline const std::string creato = creazione + "\n\tFile creato correttamente \n\n\t" + pausa;
inline const std::string ricreato =
    creazione + domanda + "\n\tIl file e' stato ricreato \n\n\t" + pausa;
inline const std::string annullato =
    creazione + domanda + "\n\tCreazione annullata...\n\n\t" + pausa;
inline const std::string da_controllare =
    "\n\tErrore del disco: controllare il contenuto del file!!!\n\n\t" + pausa;
inline const std::string non_creato = "\n\tImpossibile creare il file!!!\n\n\t" + pausa;

} // namespace schermi
