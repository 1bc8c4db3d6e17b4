#!/usr/bin/env bash
# Smoke test of quillomara.exe under wine, in a real terminal: tmux runs it,
# send-keys types as a user would, capture-pane reads the screen.
#
#   tests/windows_smoke.sh path/to/quillomara.exe
#
# Walks the menu: N creates the word file, A adds two lines, C shows them
# with the right total, N again asks before S empties the file; typed accented
# letters are stored as UTF-8; a UTF-8 file, a file of the old code page and
# control bytes show as they should, also across a block edge; "ns" typed
# together leaves the file alone; E ends with status 0. Then, with input
# redirected, the program ends by itself, piped keys drive the whole menu,
# and the shared table of counts gives the same totals as on POSIX. Checks
# the program's own texts (the pause prompt's wording is wine's) and the word
# file.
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

# The word file's bytes, carriage returns and all, in hex.
byte_file() { od -An -tx1 "$lavoro/dir/prova.txt" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

echo "creating the wine prefix"
wineboot -i >/dev/null 2>&1 || true

# A UTF-8 terminal, so that wine's console passes accented letters through.
tmux new-session -d -s "$sessione" -x 100 -y 40 \
    "cd '$lavoro/dir' && LANG=C.UTF-8 timeout --foreground 300 wine '$exe'; echo \"EXIT=\$?\" > '$lavoro/stato'; sleep 600"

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

tasti A
aspetta "Inserisci un testo libero (invio per terminare)"
tasti -l "è à ù"
tasti Enter
aspetta "$menu" "Inserisci un testo libero"
if [[ $(byte_file) != "c3 a8 20 c3 a0 20 c3 b9 0d 0a" ]]; then
    echo "FAIL: typed accented letters stored as $(byte_file), not as UTF-8" >&2
    exit 1
fi
echo "A stored typed accented letters as UTF-8"

# A UTF-8 line, a line of the old console code page (0x82 is e acute in
# code pages 437 and 850), control bytes, and a UTF-8 letter across the edge
# of the count's 256 KiB blocks.
{
    printf 'perch\xc3\xa9 cos\xc3\xac\r\nvecchio perch\x82\r\nabc\b\b\bXYZ\x1b[6n\r\n'
    head -c $((256 * 1024 - 47)) /dev/zero | tr '\0' 'x'
    printf '\xc3\xa9 fine\r\n'
} >"$lavoro/dir/prova.txt"
if [[ $(head -c $((256 * 1024 + 1)) "$lavoro/dir/prova.txt" | tail -c 2 | od -An -tx1 | tr -d ' ') != c3a9 ]]; then
    echo "FAIL: the test file does not put e acute across the block edge" >&2
    exit 1
fi
tasti C
aspetta "Totale parole : 7"
aspetta "xé"
tasti x
aspetta "$menu" "Totale parole"
echo "C showed a UTF-8 letter across the block edge whole"

printf 'perch\xc3\xa9 cos\xc3\xac\r\nvecchio perch\x82\r\nabc\b\b\bXYZ\x1b[6n\r\n' >"$lavoro/dir/prova.txt"
tasti C
aspetta "Totale parole : 5"
aspetta "vecchio perché"
aspetta "abc^H^H^HXYZ^[[6n"
aspetta "perché così"
tasti x
aspetta "$menu" "Totale parole"
echo "C showed UTF-8 text, the old code page's letter and control bytes in caret notation"

prima=$(byte_file)
tasti -l "ns"
aspetta "continuare (s / n) ?"
sleep 1
if [[ $(byte_file) != "$prima" ]] || schermo | grep -qF "ricreato"; then
    echo "FAIL: \"ns\" typed together answered the question" >&2
    exit 1
fi
tasti n
aspetta "Creazione annullata"
tasti x
aspetta "$menu" "Creazione annullata"
echo "\"ns\" typed together left the file alone"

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

# Piped keys drive the whole menu, as on POSIX: add two lines (one ending in
# CR LF), count them, create again with S, and leave.
rm -f "$lavoro/dir/prova.txt"
(cd "$lavoro/dir" && printf 'aciao mondo\r\nauna\nc nS c e ' | timeout 60 wine "$exe" >"$lavoro/tubo.out" 2>&1)
if ! tr -d '\r' <"$lavoro/tubo.out" | grep -qF $'\tTotale parole : 3' ||
    ! tr -d '\r' <"$lavoro/tubo.out" | grep -qF "Il file e' stato ricreato" ||
    [[ -s $lavoro/dir/prova.txt ]]; then
    echo "FAIL: piped keys did not drive the menu. The screens:" >&2
    cat "$lavoro/tubo.out" >&2
    exit 1
fi
echo "piped keys drove the whole menu"

# The counts every build agrees on.
while IFS=$'\t' read -r totale formato; do
    [[ -z $totale || $totale == \#* ]] && continue
    # shellcheck disable=SC2059
    printf "$formato" >"$lavoro/dir/prova.txt"
    (cd "$lavoro/dir" && printf 'c e ' | timeout 60 wine "$exe" >"$lavoro/conta.out" 2>&1)
    if ! tr -d '\r' <"$lavoro/conta.out" | grep -aqF $'\tTotale parole : '"$totale"$'\n'; then
        echo "FAIL: $formato should count $totale. The screens:" >&2
        cat -A "$lavoro/conta.out" >&2
        exit 1
    fi
    # The echo into a file is the word file's bytes, unchanged.
    if ! grep -aqF -- "$(cat "$lavoro/dir/prova.txt")" "$lavoro/conta.out"; then
        echo "FAIL: the echo of $formato was not byte for byte" >&2
        exit 1
    fi
done <"$(dirname "$0")/conteggi.tsv"
echo "the shared table of counts gave the same totals as on POSIX"
echo "windows smoke test: passed"
