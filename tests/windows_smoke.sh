#!/usr/bin/env bash
# Smoke test of quillomara.exe under wine, in a real terminal: tmux runs it,
# send-keys types as a user would, capture-pane reads the screen.
#
#   tests/windows_smoke.sh path/to/quillomara.exe
#
# Walks the menu: N creates the word file, A adds two lines, C shows them
# with the right total, N again asks before S empties the file, E ends with
# status 0; then, with input redirected, the program ends by itself. Checks
# the program's own texts (the pause prompt's wording is wine's) and the word
# file, carriage returns stripped.
set -euo pipefail
exe=$(realpath "$1")
lavoro=$(mktemp -d)
sessione=quillomara-smoke-$$
export WINEPREFIX=$lavoro/wine WINEDEBUG=-all
mkdir -p "$lavoro/dir"

finale() {
    tmux kill-session -t "$sessione" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    rm -rf "$lavoro"
}
trap finale EXIT

schermo() { tmux capture-pane -p -t "$sessione"; }

# Waits, 60 s at most, until the screen shows $1 (and, if given, no longer
# shows $2); fails with the screen otherwise.
aspetta() {
    local scadenza=$((SECONDS + 60))
    while ((SECONDS < scadenza)); do
        local s
        s=$(schermo)
        if grep -qF -- "$1" <<<"$s" && { [[ -z ${2:-} ]] || ! grep -qF -- "$2" <<<"$s"; }; then
            return 0
        fi
        sleep 0.1
    done
    echo "FAIL: never saw \"$1\"${2:+ without \"$2\"}. The screen:" >&2
    schermo >&2
    exit 1
}

tasti() { tmux send-keys -t "$sessione" "$@"; }

file_parole() { tr -d '\r' <"$lavoro/dir/prova.txt"; }

verifica_file() {
    local atteso=$1 avuto
    avuto=$(file_parole; echo x)
    avuto=${avuto%x}
    if [[ $avuto != "$atteso" ]]; then
        printf 'FAIL: prova.txt holds %q, expected %q\n' "$avuto" "$atteso" >&2
        exit 1
    fi
}

echo "creating the wine prefix"
wineboot -i >/dev/null 2>&1 || true

tmux new-session -d -s "$sessione" -x 100 -y 40 \
    "cd '$lavoro/dir' && timeout --foreground 300 wine '$exe'; echo \"EXIT=\$?\" > '$lavoro/stato'; sleep 600"

menu="[C] Conta parole"
aspetta "Digita la scelta..."
echo "menu shown"

tasti N
aspetta "File creato correttamente"
verifica_file ""
tasti x
aspetta "$menu" "File creato correttamente"
echo "N created the word file"

tasti A
aspetta "Inserisci un testo libero (invio per terminare)"
tasti -l "prima riga di testo"
tasti Enter
aspetta "$menu" "Inserisci un testo libero"
tasti a
aspetta "Inserisci un testo libero (invio per terminare)"
tasti -l "seconda riga"
tasti Enter
aspetta "$menu" "Inserisci un testo libero"
verifica_file $'prima riga di testo\nseconda riga\n'
echo "A added two lines"

tasti C
aspetta "Totale parole : 6"
aspetta "prima riga di testo"
aspetta "seconda riga"
tasti x
aspetta "$menu" "Totale parole"
echo "C showed them with the total 6"

tasti n
aspetta "continuare (s / n) ?"
aspetta "Il file esiste gia', se si continua con la creazione"
tasti S
aspetta "Il file e' stato ricreato"
verifica_file ""
tasti x
aspetta "$menu" "ricreato"
echo "N asked, S emptied the file"

tasti E
aspetta "Programma terminato"
tasti x
scadenza=$((SECONDS + 60))
until [[ -s $lavoro/stato ]] || ((SECONDS >= scadenza)); do sleep 0.1; done
stato=$(cat "$lavoro/stato" 2>/dev/null || echo "EXIT=none")
if [[ $stato != "EXIT=0" ]]; then
    echo "FAIL: the program ended with $stato" >&2
    exit 1
fi
echo "E ended the program with status 0"

# Without a console (input redirected) there is no key to read: the menu
# ends the program as E does, instead of drawing itself forever.
if ! (cd "$lavoro/dir" && timeout 60 wine "$exe" </dev/null >"$lavoro/senza_console.out" 2>&1); then
    echo "FAIL: with input redirected the program did not end by itself with status 0" >&2
    exit 1
fi
if ! tr -d '\r' <"$lavoro/senza_console.out" | grep -qF $'\tProgramma terminato'; then
    echo "FAIL: with input redirected the exit screen never came" >&2
    exit 1
fi
echo "with input redirected the program ended by itself"
echo "windows smoke test: passed"
