// A screen message as one line of standard error, for piped input. Private
// to the console layer.
#pragma once

#include <string>
#include <string_view>

// "quillomara: " and the message without the screen's newlines and tabs
// around it, ended by `a_capo`.
inline std::string avviso_per_errori(std::string_view testo, std::string_view a_capo) {
    while (!testo.empty() && (testo.front() == '\n' || testo.front() == '\t'))
        testo.remove_prefix(1);
    while (!testo.empty() && (testo.back() == '\n' || testo.back() == '\t'))
        testo.remove_suffix(1);
    std::string riga = "quillomara: ";
    riga.append(testo);
    riga.append(a_capo);
    return riga;
}

// What standard error says when the screen cannot be written.
inline constexpr std::string_view schermo_perso_avviso = "Impossibile scrivere sullo schermo!!!";
