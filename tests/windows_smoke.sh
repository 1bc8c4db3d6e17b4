#!/usr/bin/env bash
# Smoke test of quillomara.exe under wine, in a real terminal: tmux runs it,
# send-keys types as a user would, capture-pane reads the screen.
#
#   tests/windows_smoke.sh path/to/quillomara.exe [path/to/posix/quillomara]
#
# Walks the menu: N creates the word file, A adds two lines, C shows them
# with the right total and clears the screen after itself, N again asks
# before S empties the file; typed accented letters are stored as UTF-8; a
# UTF-8 file, a file of the old code page and control bytes show as they
# should, also across a block edge and at the file's end; "ns" typed
# together leaves the file alone; F9 gives its two codes, 0 and C, and at
# the question leaves none behind; a pasted text waits for Enter, even when
# it ends with a line end or its first line fills the console's read; a
# file without its last line end, with a byte-order mark, in UTF-16, or with
# a lone CR is shown, counted and added to as its text; E ends with status
# 0; Ctrl-C at the question answers no; Ctrl-C in the add screen, even
# typed the moment the screen shows, drops
# the line, and at the menu then ends the program, as it does at the pause
# after a long line; Ctrl-C during a long listing goes back to the menu,
# whose screen keeps nothing of it, and puts no key into the input; keys act
# as keys, and a paste of lines is stored whole, when looks at the console's
# input fail; Pause and Browser Search,
# put into the console before it starts, do nothing at the menu, and keys
# typed ahead act as typed; the menu's screen keeps no colours an earlier
# program left, and where the console cannot tell its size no form feed
# shows in place of the clear. Then, with
# input redirected, the program ends by itself, piped keys drive the whole menu, a
# write that fails halfway or a _commit that fails is taken back (but not a
# file another program made in the meantime), a read or
# seek that fails stores nothing, a read that gives half is read on, a file
# whose _fstat64 fails is not read, and every
# file opened is closed (quillomara_guasto.exe); a one-byte file, piped
# Ctrl-Z and zero bytes and lone CRs, piped UTF-8 keys, a late line, a piped
# line of 100 MB in little memory, a
# directory named prova.txt and a long count into a file are handled as on
# POSIX; piped code-page bytes are stored as UTF-8, each piped line past the
# limit is noted on standard error, and the shared table of counts gives the
# same totals as on POSIX; the screens begin with a form feed in redirected
# output, and their lines end with CR LF; no cmd.exe is ever started (strace
# sees every process wine starts), /? shows the help, and the .exe carries
# its version resource. Given the POSIX build too, it runs the same random
# piped sessions through both and compares screens and word files. Checks
# the program's own texts, the Italian pause prompt among them, and the word
# file.
set -euo pipefail
exe=$(realpath "$1")
# The POSIX build of the program, to run the same piped sessions through.
posix=${2:+$(realpath "$2")}
lavoro=$(mktemp -d)
sessione=quillomara-smoke-$$
# A prefix of wine's own for each run, unless QUILLOMARA_WINEPREFIX names one
# to make once and use again (the mutation runner does, run after run).
export WINEPREFIX=${QUILLOMARA_WINEPREFIX:-$lavoro/wine} WINEDEBUG=-all
mkdir -p "$lavoro/dir"

# A tmux server of this run's own, with this run's environment (WINEPREFIX
# above): a server that another run started would give its sessions that
# run's.
tmux() { command tmux -L "$sessione" "$@"; }

finale() {
    tmux kill-server 2>/dev/null || true
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$sessione"
    wineserver -k 2>/dev/null || true
    rm -rf "$lavoro"
}
trap finale EXIT
# Ended by a signal (a CI run stopped, a mutation run cut short), the run
# still goes through finale: bash leaves by exit, which runs the EXIT trap.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

schermo() { tmux capture-pane -p -t "$sessione"; }
# The screen with each cell's colours, as escape sequences.
schermo_colori() { tmux capture-pane -p -e -t "$sessione"; }

# Waits, 60 s at most, until the screen shows $1 (and, if given, no longer
# shows $2); fails with the screen otherwise. QUILLOMARA_SMOKE_ATTESA sets
# other seconds: the mutation runner, on a machine of its own, gives less,
# since a mutant the test catches mostly fails here, and twice.
aspetta() {
    local scadenza=$((SECONDS + ${QUILLOMARA_SMOKE_ATTESA:-60}))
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
    if [[ -s $lavoro/stato ]]; then
        echo "The program had ended: $(cat "$lavoro/stato")" >&2
    fi
    exit 1
}

tasti() { tmux send-keys -t "$sessione" "$@"; }

# grep -q that reads its input to the end: the command before it in a pipe
# then never dies of SIGPIPE, which pipefail would take for a failure.
trova() { grep "$@" >/dev/null; }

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

# Runs the command $2... every 0.1 s until it succeeds or $1 seconds have
# passed; the caller then checks what it waited for.
entro() {
    local scadenza=$((SECONDS + $1))
    shift
    until "$@" || ((SECONDS >= scadenza)); do sleep 0.1; done
}

# Whether the file $3 holds the text $2 at least $1 times.
almeno() { (($(volte "$2" "$3") >= $1)); }

# Whether the screen shows the text $2 on at least $1 lines.
sullo_schermo() { (($(schermo | grep -c -- "$2") >= $1)); }

# Whether the word file holds the text $1, its carriage returns and its last
# line end aside.
file_con() { [[ $(file_parole) == "$1" ]]; }

# Waits, 60 s at most, for the session's program to end; sets stato to how
# it ended: "EXIT=" and its status, or "EXIT=none".
fine_sessione() {
    entro 60 test -s "$lavoro/stato"
    stato=$(cat "$lavoro/stato" 2>/dev/null || echo "EXIT=none")
}

# Ends the session in the pane and starts the command line $1 there instead,
# in the word file's folder under a UTF-8 locale, with 120 s to end;
# $lavoro/stato then gets its exit status.
in_sessione() {
    tmux kill-session -t "$sessione"
    rm -f "$lavoro/stato"
    tmux new-session -d -s "$sessione" -x 100 -y 40 \
        "cd '$lavoro/dir' && LANG=C.UTF-8 timeout --foreground 120 $1; echo \"EXIT=\$?\" > '$lavoro/stato'; sleep 600"
}

# Ends the session's program with E and a key for the last pause.
esci() {
    tasti E
    aspetta "Programma terminato"
    tasti x
    fine_sessione
}

# How many times the file $2 holds the text $1: 0 where it holds none, or
# is not there, so that the caller says what failed.
volte() { { grep -aoF -- "$1" "$2" 2>/dev/null || true; } | wc -l; }

# The word file's bytes, carriage returns and all, in hex.
byte_file() { od -An -v -tx1 "$lavoro/dir/prova.txt" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
# The bytes of a printf format, in hex as byte_file gives them.
esadecimale() {
    # shellcheck disable=SC2059
    printf "$1" | od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}

# Whether the file $1 holds all the bytes of the file $2, in one piece (in
# hex, each byte after a space, so that only whole bytes match).
contiene() {
    local tutto parte
    tutto=$(od -An -v -tx1 "$1" | tr -s ' \n' ' ')
    parte=$(od -An -v -tx1 "$2" | tr -s ' \n' ' ')
    [[ $tutto == *"$parte"* ]]
}

echo "creating the wine prefix"
wineboot -i >/dev/null 2>&1 || true
# The wine server that wineboot leaves goes as its last program ends (it has
# no persistence), and a program started just then may find it going and
# fail to start (seen as one that ended with status 1 before it showed
# anything): the first session waits until it has gone.
wineserver -w 2>/dev/null || true

# A UTF-8 terminal, so that wine's console passes accented letters through.
tmux new-session -d -s "$sessione" -x 100 -y 40 \
    "cd '$lavoro/dir' && LANG=C.UTF-8 timeout --foreground 300 strace -f -qq -e trace=execve -o '$lavoro/execve.log' wine '$exe'; echo \"EXIT=\$?\" > '$lavoro/stato'; sleep 600"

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
aspetta "Premere un tasto per continuare . . ."
aspetta "prima riga di testo"
aspetta "seconda riga"
tasti x
aspetta "$menu" "Totale parole"
# The screen was cleared as cls clears it, with the cursor back at the top:
# the menu's title is on the second line, under the empty first.
if ! schermo | sed -n 2p | trova -F "Programma Quillomara"; then
    echo "FAIL: after the count screen the menu did not start at the top. The screen:" >&2
    schermo >&2
    exit 1
fi
echo "C showed them with the total 6, and the menu came back at the top"

tasti n
aspetta "continuare (s / n) ?"
aspetta "Il file esiste gia', se si continua con la creazione"
# Only a key pressed once the question could be read (250 ms) answers it.
sleep 0.5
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
# of the count's 512 KiB blocks.
{
    printf 'perch\xc3\xa9 cos\xc3\xac\r\nvecchio perch\x82\r\nabc\b\b\bXYZ\x1b[6n\r\n'
    head -c $((512 * 1024 - 47)) /dev/zero | tr '\0' 'x'
    printf '\xc3\xa9 fine\r\n'
} >"$lavoro/dir/prova.txt"
if [[ $(head -c $((512 * 1024 + 1)) "$lavoro/dir/prova.txt" | tail -c 2 | od -An -tx1 | tr -d ' ') != c3a9 ]]; then
    echo "FAIL: the test file does not put e acute across the block edge" >&2
    exit 1
fi
tasti C
aspetta "Totale parole : 7"
aspetta "xé"
tasti x
aspetta "$menu" "Totale parole"
echo "C showed a UTF-8 letter across the block edge whole"

# The C1 controls U+0085 and U+009F, in UTF-8, show as M-^E and M-^_; the
# old code page's 0xFF is a no-break space, no control; a lead byte that ends
# the file without the rest of its character shows at the end, as the old
# code page's letter (0xC3, a box corner in code pages 437 and 850), and
# counts no word, as text after the last separator never does.
printf 'perch\xc3\xa9 cos\xc3\xac\r\nvecchio perch\x82\xffsi\r\nabc\b\b\bXYZ\x1b[6n\r\nc1\xc2\x85\xc2\x9f\r\nfine \xc3' \
    >"$lavoro/dir/prova.txt"
tasti C
aspetta "Totale parole : 7"
aspetta $'fine \u251c'
aspetta $'vecchio perch\u00e9\u00a0si'
aspetta "abc^H^H^HXYZ^[[6n"
aspetta "c1M-^EM-^_"
aspetta "perché così"
tasti x
aspetta "$menu" "Totale parole"
echo "C showed UTF-8 text, the old code page's letters, a lead byte at the end and control bytes in caret notation"

# A screen longer than one write to the console (10,000 characters of file):
# all of it shows, to its last line and the total.
seq -f 'riga %04g' 1 1000 >"$lavoro/dir/prova.txt"
tasti C
aspetta "Totale parole : 2000"
aspetta "riga 1000"
tasti x
aspetta "$menu" "Totale parole"
echo "C showed a file of 10,000 characters to its end"

# A line of 5,000 two-byte letters after one byte: the console's writes end
# inside some of them, and each still shows whole, never as U+FFFD.
{
    printf 'x'
    for _ in $(seq 1000); do printf '\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9'; done
    printf ' fine\r\n'
} >"$lavoro/dir/prova.txt"
tasti C
aspetta "Totale parole : 2"
if tmux capture-pane -p -S - -t "$sessione" | trova -F $'\ufffd'; then
    echo "FAIL: a letter cut between two writes to the console showed as U+FFFD. The screen:" >&2
    schermo >&2
    exit 1
fi
tasti x
aspetta "$menu" "Totale parole"
echo "C showed letters cut between two writes to the console whole"

# "ns" arriving together is a paste, as the console delivers one: it chooses
# nothing at the menu. A paste at the question answers it no.
prima=$(byte_file)
tasti -l "ns"
sleep 1
if [[ $(byte_file) != "$prima" ]] || schermo | trova -F "continuare (s / n) ?"; then
    echo "FAIL: \"ns\" pasted at the menu opened the create screen" >&2
    exit 1
fi
tasti n
aspetta "continuare (s / n) ?"
sleep 0.5
tasti -l "sono qui"
aspetta "Creazione annullata"
if [[ $(byte_file) != "$prima" ]]; then
    echo "FAIL: \"sono qui\" pasted at the question emptied the file" >&2
    exit 1
fi
tasti x
aspetta "$menu" "Creazione annullata"
echo "\"ns\" pasted at the menu chose nothing, \"sono qui\" pasted at the question answered no"

# "n" and "s" 50 ms apart: the s comes before anyone could read the
# question, so it is no answer to it.
tasti n
sleep 0.05
tasti s
aspetta "continuare (s / n) ?"
sleep 0.5
if [[ $(byte_file) != "$prima" ]] || schermo | trova -F "ricreato"; then
    echo "FAIL: an s typed 50 ms after n answered the question" >&2
    exit 1
fi
tasti n
aspetta "Creazione annullata"
tasti x
aspetta "$menu" "Creazione annullata"
echo "an s typed 50 ms after n did not answer the question"

# A key without a character gives two codes, as _getch gives them: F9's are
# 0 and the C of the count screen, which it opens. At the question F9
# cancels, and its C is no key for the pause after it nor for the menu.
tasti F9
aspetta "Totale parole"
tasti x
aspetta "$menu" "Totale parole"
tasti n
aspetta "continuare (s / n) ?"
sleep 0.5
tasti F9
aspetta "Creazione annullata"
sleep 0.5
if ! schermo | trova -F "Creazione annullata"; then
    echo "FAIL: the second code of F9 ended the pause after the question" >&2
    exit 1
fi
tasti x
aspetta "$menu" "Creazione annullata"
sleep 0.5
if schermo | trova -F "Totale parole" || [[ $(byte_file) != "$prima" ]]; then
    echo "FAIL: F9 at the question left its C for the menu, or changed the file" >&2
    exit 1
fi
echo "F9 at the menu was 0 and C; at the question it cancelled, leaving its C to no one"

# Ctrl-C at the question answers no, and the program goes on.
tasti n
aspetta "continuare (s / n) ?"
sleep 0.5
tasti C-c
aspetta "Creazione annullata"
tasti x
aspetta "$menu" "Creazione annullata"
if [[ $(byte_file) != "$prima" ]]; then
    echo "FAIL: Ctrl-C at the question changed the file" >&2
    exit 1
fi
echo "Ctrl-C at the question answered no"

# A paste of lines in the add screen, as the console delivers it (key
# presses all at once; tmux's paste-buffer without -p), is one text: Enter
# stores it whole, and nothing of it acts as a menu key. So also when the
# paste ends with a line end of its own: that one is the paste's too.
#
# Pastes the text $1 (a printf format) in the add screen, waits for its last
# line $2 to show, and checks that nothing of it was stored before Enter;
# sets prima to the word file's bytes before. With $3 set to -r, the text's
# LFs reach the console as they are, as a text with LF line ends pasted into
# the classic console does; otherwise as Enter (CR).
incolla_nell_aggiunta() {
    prima=$(byte_file)
    tasti A
    aspetta "Inserisci un testo libero (invio per terminare)"
    # shellcheck disable=SC2059
    printf "$1" | tmux load-buffer -b "$sessione" -
    tmux paste-buffer ${3:+"$3"} -d -b "$sessione" -t "$sessione"
    aspetta "$2"
    sleep 0.5
    if [[ $(byte_file) != "$prima" ]]; then
        echo "FAIL: a line of the paste \"${1:0:60}\" was stored before Enter" >&2
        exit 1
    fi
}
# A file of CR LF lines, whose line end the pasted lines take.
printf 'prima\r\n' >"$lavoro/dir/prova.txt"
while IFS='|' read -r incollato ultima aggiunti grezzo; do
    incolla_nell_aggiunta "$incollato" "$ultima" "$grezzo"
    tasti Enter
    aspetta "$menu" "Inserisci un testo libero"
    if [[ $(byte_file) != "$prima $aggiunti" ]]; then
        echo "FAIL: the paste \"$incollato\" was stored as $(byte_file | tail -c 300)" >&2
        exit 1
    fi
done <<'EOF'
uno due\nseconda riga\nequilibrio|equilibrio|75 6e 6f 20 64 75 65 0d 0a 73 65 63 6f 6e 64 61 20 72 69 67 61 0d 0a 65 71 75 69 6c 69 62 72 69 6f 0d 0a
ultima\ncon a capo\n|con a capo|75 6c 74 69 6d 61 0d 0a 63 6f 6e 20 61 20 63 61 70 6f 0d 0a
uno\ndue|due|75 6e 6f 0d 0a 64 75 65 0d 0a|-r
EOF
echo "a paste of three lines, one of two ending in a line end, and one of LF lines, in the add screen was one text, stored by Enter"

# Ctrl-C in the add screen drops the line and goes back to the menu.
prima=$(byte_file)
tasti A
aspetta "Inserisci un testo libero (invio per terminare)"
tasti -l "mezza"
aspetta "mezza"
tasti C-c
aspetta "$menu" "Inserisci un testo libero"
if [[ $(byte_file) != "$prima" ]]; then
    echo "FAIL: Ctrl-C in the add screen stored $(byte_file)" >&2
    exit 1
fi
echo "Ctrl-C in the add screen went back to the menu, storing nothing"

# Enter ends a line of the letter $1 past the limit: the screen says it was
# cut and waits, and the file's last line is 199 of the letter.
# shellcheck disable=SC2059
taglio_detto() {
    tasti Enter
    aspetta "Testo troppo lungo: salvati solo i primi 199 byte!!!"
    tasti x
    aspetta "$menu" "Testo troppo lungo"
    if [[ $(file_parole | tail -n 1) != "$(printf "$1%.0s" {1..199})" ]]; then
        echo "FAIL: a line of $1 past the limit was stored as $(file_parole | tail -n 1 | wc -c) bytes" >&2
        exit 1
    fi
}

# A line past 199 bytes is cut, and the screen says so and waits.
tasti A
aspetta "Inserisci un testo libero (invio per terminare)"
tasti -l "$(printf 'x%.0s' {1..250})"
sleep 0.5
taglio_detto x
echo "a 250-byte line was cut at 199 bytes, with a word"

# A paste whose first line ends where the console's read of 256 characters
# ends (255 letters and its CR) is still one text, which waits for Enter;
# its first line is cut to 199 bytes on its own, and its second is whole.
incolla_nell_aggiunta "$(printf 'y%.0s' {1..255})\\nseconda" "seconda"
tasti Enter
aspetta "Testo troppo lungo: salvati solo i primi 199 byte!!!"
tasti x
aspetta "$menu" "Testo troppo lungo"
if [[ $(file_parole | tail -n 2) != "$(printf 'y%.0s' {1..199})"$'\nseconda' ]]; then
    echo "FAIL: a paste whose first line is past the limit was stored as: $(file_parole | tail -n 2)" >&2
    exit 1
fi
echo "a paste whose first line filled the console's read was one text, each line cut on its own at Enter"

# Alt+E is a key of its own, not E: the program goes on.
tasti M-e
sleep 1
if schermo | trova -F "Programma terminato"; then
    echo "FAIL: Alt+E ended the program" >&2
    exit 1
fi
echo "Alt+E did not end the program"

# Files that other programs write: Notepad's last line without its CR LF,
# its UTF-8 with a byte-order mark, PowerShell's UTF-16, and a lone CR.
printf 'uno due sette' >"$lavoro/dir/prova.txt"
tasti A
aspetta "Inserisci un testo libero (invio per terminare)"
tasti -l "otto"
tasti Enter
aspetta "$menu" "Inserisci un testo libero"
if [[ $(byte_file) != "75 6e 6f 20 64 75 65 20 73 65 74 74 65 0d 0a 6f 74 74 6f 0d 0a" ]]; then
    echo "FAIL: a line added to a file without its last line end is $(byte_file)" >&2
    exit 1
fi
echo "A started the line on a line of its own in a file without its last line end"

printf '\xef\xbb\xbfBOM uno due\r\nmid\rword\r\n' >"$lavoro/dir/prova.txt"
tasti C
aspetta "Totale parole : 4"
aspetta "mid^Mword"
tasti x
aspetta "$menu" "Totale parole"
echo "C did not count the byte-order mark and showed a lone CR as ^M"

# Shows the file $1 (a printf format) with C, waiting for the text $2 and the
# total $3, then adds the line $5 ("più" where not given) with A and checks
# that it added the bytes $4 (a printf format) and nothing else.
conta_e_aggiungi() {
    # shellcheck disable=SC2059
    printf "$1" >"$lavoro/dir/prova.txt"
    tasti C
    aspetta "Totale parole : $3"
    aspetta "$2"
    tasti x
    aspetta "$menu" "Totale parole"
    tasti A
    aspetta "Inserisci un testo libero (invio per terminare)"
    tasti -l "${5:-più}"
    tasti Enter
    aspetta "$menu" "Inserisci un testo libero"
    if [[ $(byte_file) != "$(esadecimale "$1$4")" ]]; then
        echo "FAIL: a line added to the file '$1' is $(byte_file)" >&2
        exit 1
    fi
}

# "città è" and a CR LF, then "due" without a line end, in UTF-16LE.
conta_e_aggiungi '\xff\xfec\0i\0t\0t\0\xe0\0 \0\xe8\0\r\0\n\0d\0u\0e\0' "città è" 2 \
    '\r\0\n\0p\0i\0\xf9\0\r\0\n\0'
echo "C showed a UTF-16 file as its text; A added a line to it in UTF-16"

# Old 8-bit files, "perché è già": as Notepad saved it in "ANSI" (1252), and
# as the old program stored it from the console (OEM: 437 under wine, whose
# accented letters 850 has at the same bytes). Each shows its letters, and a
# typed line goes in in the file's own code page.
conta_e_aggiungi 'perch\xe9 \xe8 gi\xe0\r\n' "perché è già" 3 'pi\xf9\r\n'
conta_e_aggiungi 'perch\x82 \x8a gi\x85\r\n' "perché è già" 3 'pi\x97\r\n'
echo "C showed ANSI and OEM files' letters; A added a line to each in its own code page"
# Notepad's "ANSI" with its typographic marks (an apostrophe, the euro sign):
# shown as 1252, and a line with the euro sign goes in in 1252.
conta_e_aggiungi 'L\x92anno \xe8 finito, costa 10 \x80.\r\nPerch\xe9 no.\r\n' \
    "L’anno è finito, costa 10 €." 8 'pi\xf9 \x80\r\n' "più €"
echo "C showed an ANSI file with typographic marks as 1252; A added a euro sign to it in 1252"

# A letter that the file's code page lacks stores nothing: the screen says so.
printf 'perch\x82\r\n' >"$lavoro/dir/prova.txt"
tasti A
aspetta "Inserisci un testo libero (invio per terminare)"
tasti -l "5 €"
tasti Enter
aspetta "Testo non rappresentabile nella codifica del file!!!"
tasti x
aspetta "$menu" "Testo non rappresentabile"
if [[ $(byte_file) != "70 65 72 63 68 82 0d 0a" ]]; then
    echo "FAIL: a euro sign added to an OEM file left it as $(byte_file)" >&2
    exit 1
fi
echo "A refused a euro sign for an OEM file, and said so"

# The code page is told by the file's first 64 KiB, where a DEL is ASCII, no
# byte of one: past them an old code page's byte leaves a typed line UTF-8.
{
    printf 'a\x7f '
    head -c 70000 /dev/zero | tr '\0' 'x'
    printf ' perch\x82\r\n'
} >"$lavoro/dir/prova.txt"
tasti A
aspetta "Inserisci un testo libero (invio per terminare)"
tasti -l "è"
tasti Enter
aspetta "$menu" "Inserisci un testo libero"
if [[ $(byte_file) != *"68 82 0d 0a c3 a8 0d 0a" ]]; then
    echo "FAIL: a line added after 64 KiB of ASCII with a DEL ended the file as $(byte_file | tail -c 60)" >&2
    exit 1
fi
echo "A added a line as UTF-8 where the first 64 KiB, DEL and all, are ASCII"

# Exactly 64 KiB: an old code page's byte as the sample's last byte tells
# the page (the typed è goes in as OEM's 0x8A), one byte past it does not.
for prima in 65535 65536; do
    {
        head -c "$prima" /dev/zero | tr '\0' 'x'
        printf '\x82\r\n'
    } >"$lavoro/dir/prova.txt"
    tasti A
    aspetta "Inserisci un testo libero (invio per terminare)"
    tasti -l "è"
    tasti Enter
    aspetta "$menu" "Inserisci un testo libero"
    atteso="82 0d 0a c3 a8 0d 0a"
    [[ $prima == 65536 ]] || atteso="82 0d 0a 8a 0d 0a"
    if [[ $(byte_file) != *"$atteso" ]]; then
        echo "FAIL: a line added after $prima bytes of ASCII and an OEM byte ended the file as $(byte_file | tail -c 60)" >&2
        exit 1
    fi
done
echo "the code page was told by the file's first 65,536 bytes, to the byte"

# An empty line added to an OEM file is its line end alone.
printf 'perch\x82\r\n' >"$lavoro/dir/prova.txt"
tasti A
aspetta "Inserisci un testo libero (invio per terminare)"
tasti Enter
aspetta "$menu" "Inserisci un testo libero"
if [[ $(byte_file) != "70 65 72 63 68 82 0d 0a 0d 0a" ]]; then
    echo "FAIL: an empty line added to an OEM file left it as $(byte_file)" >&2
    exit 1
fi
echo "an empty line added to an OEM file was its line end"

esci
if [[ $stato != "EXIT=0" ]]; then
    echo "FAIL: the program ended with $stato" >&2
    exit 1
fi
echo "E ended the program with status 0"

# The key that ends the last pause ends its line too: whatever the shell
# writes next starts at the left edge.
colonna=$(tmux display -p -t "$sessione" '#{cursor_x}')
if [[ $colonna != 0 ]]; then
    echo "FAIL: after the program ended the cursor was left in column $colonna. The screen:" >&2
    schermo >&2
    exit 1
fi
echo "the program left the cursor at the start of a line"

# The console was cleared and paused by the program itself: wine started no
# command interpreter for it.
if [[ ! -s $lavoro/execve.log ]] || trova -i 'cmd\.exe' "$lavoro/execve.log"; then
    echo "FAIL: cmd.exe was started during the session (or strace saw nothing):" >&2
    grep -i 'cmd\.exe' "$lavoro/execve.log" >&2 || true
    exit 1
fi
echo "the session started no cmd.exe, and its pauses spoke Italian"

# From here on, one wine server for all the runs, kept until finale ends it,
# so that no run starts as the server of the run before it goes. (Not for
# the session above: strace follows wine's own programs, which stay as long
# as the server does.)
wineserver -p

# Ctrl-C typed the moment the add screen shows drops the line, as later: the
# fault library holds the program after the write that shows the screen
# until the key has come.
prima=$(byte_file)
in_sessione "env GUASTO_TIENI='(invio per terminare)' wine '$(dirname "$exe")/quillomara_guasto.exe'"
aspetta "Digita la scelta..."
tasti A
aspetta "Inserisci un testo libero (invio per terminare)"
tasti C-c
aspetta "$menu" "Inserisci un testo libero"
if [[ $(byte_file) != "$prima" ]]; then
    echo "FAIL: a Ctrl-C as the add screen showed stored $(byte_file)" >&2
    exit 1
fi
echo "a Ctrl-C typed as the add screen showed went back to the menu"
# Ctrl-C at the menu ends the program, as it always did: the add screen's
# handler is gone with its line.
tasti C-c
fine_sessione
if [[ $stato == "EXIT=none" ]]; then
    echo "FAIL: Ctrl-C at the menu after the add screen did not end the program. The screen:" >&2
    schermo >&2
    exit 1
fi
# As an interrupted run: STATUS_CONTROL_C_EXIT, whose low byte the shell sees.
if [[ $stato != "EXIT=58" ]]; then
    echo "FAIL: Ctrl-C at the menu ended the program with $stato, not as an interrupted run" >&2
    exit 1
fi
echo "Ctrl-C at the menu then ended the program as an interrupted run"

# A key typed the moment the question shows is dropped, as no one reads the
# question that fast: the fault library holds the program after the write
# that shows it until the key has come. Then "n", typed again until it
# lands past the question's first moments, answers it, and the file stays.
printf 'resta\r\n' >"$lavoro/dir/prova.txt"
prima=$(byte_file)
in_sessione "env GUASTO_TIENI='continuare (s / n) ?' wine '$(dirname "$exe")/quillomara_guasto.exe'"
aspetta "Digita la scelta..."
tasti N
aspetta "continuare (s / n) ?"
tasti s
for _ in $(seq 40); do
    schermo | trova -F "ricreato" && break
    schermo | trova -F "Creazione annullata" && break
    tasti n
    sleep 0.5
done
aspetta "Creazione annullata" "ricreato"
if [[ $(byte_file) != "$prima" ]]; then
    echo "FAIL: an S typed as the question showed emptied the file" >&2
    exit 1
fi
tasti x
aspetta "$menu" "Creazione annullata"
esci
echo "an S typed as the question showed was dropped, and the question still waited"

# Keys that type no character and that _getch never reports (Pause, Browser
# Search) do nothing at the menu, where their scan codes would be E and e;
# nor does End, whose codes are 0xE0 and O (its scan code, one bit from N):
# put into the console before the program starts, then C, which opens the
# count screen.
printf 'uno\n' >"$lavoro/dir/prova.txt"
in_sessione "wine '$(dirname "$exe")/tasti_windows.exe' 13:45 AA:165 23:14F 43:2E:63 -- '$exe'"
aspetta "Totale parole : 1"
if grep -qF "Programma terminato" <<<"$(schermo)"; then
    echo "FAIL: Pause or Browser Search ended the program" >&2
    exit 1
fi
tasti x
aspetta "$menu" "Totale parole"
esci
echo "Pause, Browser Search and End did nothing at the menu"

# A key typed ahead is a key, whatever comes right after it: C, put into the
# console before the program starts, opens the count screen, though x comes
# at once after it, as a paste's keys do (the fault library types x just
# after the menu has counted the keys waiting).
printf 'uno\n' >"$lavoro/dir/prova.txt"
in_sessione "env GUASTO_SEGUE=x wine '$(dirname "$exe")/tasti_windows.exe' 43:2E:63 -- '$(dirname "$exe")/quillomara_guasto.exe'"
aspetta "Totale parole : 1"
tasti x
aspetta "$menu" "Totale parole"
esci
echo "a key typed ahead, with another at once after it, acted as a key"

# Keys typed while the program was busy wait for it in the console, and then
# act one by one as typed, not as a paste: "a", "ciao" and Enter, waiting
# before the program starts, open the add screen and store "ciao".
rm -f "$lavoro/dir/prova.txt"
in_sessione "wine '$(dirname "$exe")/tasti_windows.exe' 41:1E:61 43:2E:63 49:17:69 41:1E:61 4F:18:6F 0D:1C:0D -- '$exe'"
entro 60 test -f "$lavoro/dir/prova.txt"
aspetta "$menu" "Inserisci un testo libero"
verifica_file $'ciao\n'
esci
echo "keys typed ahead, a menu key and a line, acted as typed"

# Two Enters typed ahead after a line, the second the one key press left
# waiting once the line is read: both came with the line, as a paste's line
# ends do, so the line waits for an Enter of its own, and then stores "uno".
rm -f "$lavoro/dir/prova.txt"
in_sessione "wine '$(dirname "$exe")/tasti_windows.exe' 41:1E:61 +55:16:75 +4E:31:6E +4F:18:6F +0D:1C:0D +0D:1C:0D -- '$exe'"
aspetta "Inserisci un testo libero (invio per terminare)"
sleep 1
if schermo | trova -F "$menu"; then
    echo "FAIL: two Enters typed ahead after a line ended it without an Enter of its own" >&2
    exit 1
fi
tasti Enter
aspetta "$menu" "Inserisci un testo libero"
verifica_file $'uno\n'
esci
echo "two Enters typed ahead after a line were the line's, and an Enter of its own ended it"

# A character past U+FFFF comes from the console as its two UTF-16 halves,
# the low right after the high: one key, which at the menu draws the menu
# again, once. Halves that make no pair are a key each; F1 and F10, at the
# ends of the function keys' range, give two codes, and draw it twice. Keys
# put into the console before the program starts, then E, with the screens
# written to a file, where each menu drawn stands.
# Once the exit screen is in the screens' file, a key for its pause; then how
# many menus the file holds. The file of the run before is taken away before
# each run, so that no wait finds its screens.
menu_alla_fine() {
    entro 60 almeno 1 "Programma terminato" "$lavoro/tasti.out"
    sleep 0.5
    tasti x
    fine_sessione
    volte "Digita la scelta" "$lavoro/tasti.out"
}
menu_disegnati() {
    rm -f "$lavoro/tasti.out"
    in_sessione "wine '$(dirname "$exe")/tasti_windows.exe' $1 45:12:65 -- '$exe' >'$lavoro/tasti.out'"
    menu_alla_fine
}
while read -r menu_attesi nome halves; do
    visti=$(menu_disegnati "$halves")
    if [[ $visti != "$menu_attesi" ]]; then
        echo "FAIL: $nome drew the menu $visti times, not $menu_attesi" >&2
        exit 1
    fi
done <<'CASI'
2 U+1F600 +0:0:D83D +0:0:DE00
2 U+10000 +0:0:D800 +0:0:DC00
2 U+1F7FF +0:0:D83D +0:0:DFFF
2 U+10FFFF +0:0:DBFF +0:0:DFFF
3 U+1F600_then_X +0:0:D83D +0:0:DE00 58:2D:78
3 U+D7FF_then_a_low_half +0:0:D7FF +0:0:DC00
3 two_low_halves +0:0:DC00 +0:0:DC00
3 two_high_halves +0:0:D83D +0:0:DBFF
3 a_high_half_then_U+E000 +0:0:D83D +0:0:E000
3 F1 70:3B
3 F10 79:44
CASI
echo "a character past U+FFFF was one key, halves that make no pair a key each, and F1 and F10 two codes"

# Each key typed ahead is one key, not part of a paste: keys with no
# character count as typed ahead too (F1 and F12, Page Up and Down, Delete),
# as does Ctrl+A. Twice, alone: were they not counted, the first would start
# a paste of the two, which draws the menu once. Once the menus are drawn,
# E ends the program.
menu_dopo() {
    rm -f "$lavoro/tasti.out"
    in_sessione "wine '$(dirname "$exe")/tasti_windows.exe' $2 -- '$exe' >'$lavoro/tasti.out'"
    entro 30 almeno "$1" "Digita la scelta" "$lavoro/tasti.out"
    tasti E
    menu_alla_fine
}
while read -r menu_attesi nome halves; do
    visti=$(menu_dopo "$menu_attesi" "$halves")
    if [[ $visti != "$menu_attesi" ]]; then
        echo "FAIL: $nome typed ahead twice drew the menu $visti times, not $menu_attesi" >&2
        exit 1
    fi
done <<'CASI'
5 F1 70:3B 70:3B
5 F12 7B:58 7B:58
5 Page_Up 21:149 21:149
5 Down 28:150 28:150
5 Delete 2E:153 2E:153
3 Ctrl+A 41:1E:1 41:1E:1
CASI
echo "keys typed ahead, with or without a character, were keys each"

# What types nothing and gives no code (Shift alone, F13), and a key's
# release, is no key typed ahead: after it, "nab" pasted at the menu is one
# paste, which opens nothing.
printf 'uno\n' >"$lavoro/dir/prova.txt"
for prima in 10:2A 7C:64 58:2D:78; do
    in_sessione "wine '$(dirname "$exe")/tasti_windows.exe' $prima -- '$exe'"
    aspetta "$menu"
    sleep 1
    tasti -l "nab"
    sleep 1
    if schermo | trova -F "continuare (s / n)"; then
        echo "FAIL: \"nab\" pasted after $prima typed ahead opened the create screen" >&2
        exit 1
    fi
    esci
done
echo "Shift, F13 and a key's release typed ahead were no key, and a paste after them one paste"

# What the pause drops is no longer counted as typed ahead: with C and X
# waiting before the program starts, C opens the count screen, whose pause
# drops the X, and "na" pasted at that pause is one paste, which ends it and
# opens nothing.
printf 'uno\n' >"$lavoro/dir/prova.txt"
in_sessione "wine '$(dirname "$exe")/tasti_windows.exe' 43:2E:63 58:2D:78 -- '$exe'"
aspetta "Totale parole : 1"
sleep 0.5
tasti -l "na"
aspetta "$menu" "Totale parole"
sleep 1
if schermo | trova -F "Inserisci un testo libero"; then
    echo "FAIL: \"na\" pasted at the pause after keys typed ahead opened the add screen" >&2
    exit 1
fi
esci
echo "a paste at the pause after keys typed ahead was one paste"

# Ctrl-C while the count screen lists a long file stops the listing and goes
# back to the menu, with no total: the fault library holds the program after
# the first block shows, until the Ctrl-C has come.
yes 'una riga di parole' | head -c 3000000 >"$lavoro/dir/prova.txt" || true
in_sessione "env GUASTO_TIENI='una riga di parole' wine '$(dirname "$exe")/quillomara_guasto.exe'"
aspetta "Digita la scelta..."
tasti C
aspetta "una riga di parole"
tasti C-c
aspetta "$menu" "una riga di parole"
if grep -qF "Totale parole" <<<"$(schermo)" || [[ -s $lavoro/stato ]]; then
    echo "FAIL: Ctrl-C during the listing showed a total or ended the program" >&2
    exit 1
fi
# The listing had filled the whole console, its top left cell too, and the
# menu's screen is blank from that cell on.
if [[ -n $(schermo | sed -n 1p | tr -d ' ') ]]; then
    echo "FAIL: the menu after a long listing kept something of it on its first line. The screen:" >&2
    schermo >&2
    exit 1
fi
# Ctrl-C at the pause right after the total goes back to the menu too.
tasti C
aspetta "Totale parole"
tasti C-c
aspetta "$menu" "Totale parole"
if [[ -s $lavoro/stato ]]; then
    echo "FAIL: Ctrl-C at the count screen's pause ended the program: $(cat "$lavoro/stato")" >&2
    exit 1
fi
esci
echo "Ctrl-C during the listing, and at the pause after the total, went back to the menu"

# After a line is read, Ctrl-C is no longer the line's: a Ctrl-C that stops
# a listing puts no Enter into the input, as it does to end a line's read
# where the console does not (wine's), and the menu is drawn once after the
# listing, not once more for that Enter (counted in what the console
# showed, which the fault library copies to a file). Nor does the next one,
# which stops a second listing (each listing held, as the first, until its
# Ctrl-C has come and gone).
yes 'una riga di parole' | head -c 3000000 >"$lavoro/dir/prova.txt" || true
rm -f "$lavoro/copia.txt"
in_sessione "env GUASTO_TIENI='una riga di parole' GUASTO_DI_NUOVO=1 GUASTO_COPIA='$lavoro/copia.txt' wine '$(dirname "$exe")/quillomara_guasto.exe'"
aspetta "Digita la scelta..."
tasti A
aspetta "Inserisci un testo libero (invio per terminare)"
tasti -l "uno"
tasti Enter
aspetta "$menu" "Inserisci un testo libero"
for _ in 1 2; do
    tasti C
    aspetta "una riga di parole"
    tasti C-c
    aspetta "$menu" "una riga di parole"
    # The handler puts its keys 50 ms after the Ctrl-C.
    sleep 1
done
esci
if [[ $(volte "Digita la scelta" "$lavoro/copia.txt") != 4 ]]; then
    echo "FAIL: with a line added, the menu was drawn $(volte "Digita la scelta" "$lavoro/copia.txt") times, not 4, around two stopped listings" >&2
    exit 1
fi
echo "a Ctrl-C that stopped a listing after a line was added put no key into the input"

# Nor is Ctrl-C the program's at the pause after a line that was too long:
# there it ends the program, as an interrupted run.
rm -f "$lavoro/dir/prova.txt"
in_sessione "wine '$exe'"
aspetta "Digita la scelta..."
tasti A
aspetta "Inserisci un testo libero (invio per terminare)"
tasti -l "$(printf 'x%.0s' {1..210})"
tasti Enter
aspetta "Testo troppo lungo"
tasti C-c
fine_sessione
if [[ $stato != "EXIT=58" ]]; then
    echo "FAIL: Ctrl-C at the pause after a long line ended the program with $stato, not as an interrupted run. The screen:" >&2
    schermo >&2
    exit 1
fi
echo "Ctrl-C at the pause after a long line ended the program as an interrupted run"

# A look at the console's next input record that fails tells of no key
# coming after the one read: each key typed acts as a key, not as a paste,
# and so do keys typed together, none of which is lost.
printf 'uno due\n' >"$lavoro/dir/prova.txt"
in_sessione "env GUASTO_PEEK=1 wine '$(dirname "$exe")/quillomara_guasto.exe'"
aspetta "Digita la scelta..."
tasti C
aspetta "Totale parole : 2"
tasti x
aspetta "$menu" "Totale parole"
tasti A o k Enter
# The keys go together: the menu still shows until A is read, so the wait is
# for the line in the file, then for the menu after it.
entro 60 file_con $'uno due\nok'
aspetta "$menu" "Inserisci un testo libero"
verifica_file $'uno due\nok\n'
esci
echo "with every look at the console's next input record failing, keys still acted as keys"

# With the fault $1, "uno" and "due" pasted as two lines into the add screen
# of a new word file; then the menu shows again.
due_righe_incollate() {
    rm -f "$lavoro/dir/prova.txt"
    in_sessione "env $1 wine '$(dirname "$exe")/quillomara_guasto.exe'"
    aspetta "Digita la scelta..."
    tasti A
    aspetta "Inserisci un testo libero (invio per terminare)"
    printf 'uno\ndue\n' | tmux load-buffer -b "$sessione" -
    tmux paste-buffer -d -b "$sessione" -t "$sessione"
    aspetta "$menu" "Inserisci un testo libero"
}

# A look at all the records waiting that fails tells of no Enter among them:
# a paste of lines in the add screen then ends with its own last line end,
# and is stored whole with no Enter after it.
due_righe_incollate GUASTO_PEEK=molti
verifica_file $'uno\ndue\n'
esci
echo "with every look at the waiting records failing, a paste of lines was stored whole"

# A read of the line that Ctrl-C ends, as Windows ends it (the fault library
# fails the third, which waits for Enter after a paste of two lines), drops
# the lines read before it, though the program's own Ctrl-C handler has not
# run yet: back to the menu, nothing stored.
due_righe_incollate GUASTO_RIGA=3
if [[ -e $lavoro/dir/prova.txt ]]; then
    echo "FAIL: a read of the line ended as by Ctrl-C stored $(byte_file)" >&2
    exit 1
fi
esci
echo "a read of the line ended as by Ctrl-C dropped the lines read before it"

# A read of the console's input that succeeds with no record (the menu's
# first) is the end of the input: the menu ends the program as E does.
in_sessione "env GUASTO_TASTO=1 wine '$(dirname "$exe")/quillomara_guasto.exe'"
aspetta "Programma terminato"
tasti x
fine_sessione
if [[ $stato != EXIT=0 ]]; then
    echo "FAIL: after a read of no input record the program ended with $stato" >&2
    exit 1
fi
echo "a read of no input record at the menu ended the program as E does"

# Without a console (input redirected) there is no key to read: the menu
# ends the program as E does, instead of drawing itself forever.
# (A program that draws itself forever is stopped at 10 MB of output.)
if ! (cd "$lavoro/dir" && ulimit -f 10240 && timeout 60 wine "$exe" </dev/null >"$lavoro/senza_console.out" 2>&1); then
    echo "FAIL: with input redirected the program did not end by itself with status 0" >&2
    exit 1
fi
if ! tr -d '\r' <"$lavoro/senza_console.out" | trova -F $'\tProgramma terminato' ||
    [[ $(volte "Digita la scelta..." "$lavoro/senza_console.out") != 1 ]]; then
    echo "FAIL: with input redirected the exit screen never came, or not after one menu" >&2
    exit 1
fi
echo "with input redirected the program ended by itself"

# Piped keys drive the whole menu, as on POSIX: add two lines (one ending in
# CR LF), count them, create again with S, and leave.
rm -f "$lavoro/dir/prova.txt"
(cd "$lavoro/dir" && printf 'aciao mondo\r\nauna\nc nS c e ' | timeout 60 wine "$exe" >"$lavoro/tubo.out" 2>&1)
if ! tr -d '\r' <"$lavoro/tubo.out" | trova -F $'\tTotale parole : 3' ||
    ! tr -d '\r' <"$lavoro/tubo.out" | trova -F "Il file e' stato ricreato" ||
    [[ -s $lavoro/dir/prova.txt ]]; then
    echo "FAIL: piped keys did not drive the menu. The screens:" >&2
    cat "$lavoro/tubo.out" >&2
    exit 1
fi
# The program's own newlines are Windows line ends there, as the lines it
# stored and shows: every LF comes after a CR.
if [[ $(grep -ac $'\r$' "$lavoro/tubo.out") != $(tr -cd '\n' <"$lavoro/tubo.out" | wc -c) ]]; then
    echo "FAIL: redirected output has line ends without their CR" >&2
    exit 1
fi
echo "piped keys drove the whole menu, into a file with Windows line ends"

# Into a file each screen begins with a form feed, as on POSIX: the menu six
# times, two add screens, two count screens, the creation screen and the exit
# screen.
if [[ $(tr -cd '\f' <"$lavoro/tubo.out" | wc -c) != 12 ]]; then
    echo "FAIL: $(tr -cd '\f' <"$lavoro/tubo.out" | wc -c) form feeds in redirected output, not 12" >&2
    exit 1
fi
# And each screen is there once: the menu's prompt six times.
if [[ $(grep -ac "Digita la scelta\.\.\." "$lavoro/tubo.out") != 6 ]]; then
    echo "FAIL: the menu's prompt came $(grep -ac "Digita la scelta" "$lavoro/tubo.out") times, not 6" >&2
    exit 1
fi
echo "redirected output marked each of its 12 screens with a form feed, and held each once"

# Switches as Windows programs take them: / as well as -, in any case; an
# unknown one is refused with status 2, as -x is.
for prova in '/?:0:Uso: quillomara' '-?:0:Uso: quillomara' '/h:0:Uso: quillomara' \
    '/HELP:0:Uso: quillomara' '/help:0:Uso: quillomara' '/version:0:quillomara ' \
    '/Version:0:quillomara ' '/x:2:opzione sconosciuta: /x' '/helpme:2:opzione sconosciuta: /helpme' \
    '-x:2:opzione sconosciuta: -x'; do
    argomento=${prova%%:*}
    resto=${prova#*:}
    atteso=${resto%%:*}
    testo=${resto#*:}
    stato=0
    (cd "$lavoro/dir" && timeout 60 wine "$exe" "$argomento" >"$lavoro/aiuto.out" 2>&1 </dev/null) ||
        stato=$?
    if [[ $stato != "$atteso" ]] || ! grep -qF -- "$testo" "$lavoro/aiuto.out" ||
        grep -qF "Digita la scelta" "$lavoro/aiuto.out"; then
        echo "FAIL: $argomento ended with $stato, not $atteso, or did not say \"$testo\":" >&2
        cat "$lavoro/aiuto.out" >&2
        exit 1
    fi
    # Into a file, its lines end as Windows text does: one CR before each LF.
    if [[ $atteso == 0 ]] && { grep -q $'\r\r' "$lavoro/aiuto.out" ||
        [[ $(tail -c 2 "$lavoro/aiuto.out" | od -An -tx1 | tr -d ' \n') != 0d0a ]]; }; then
        echo "FAIL: $argomento's lines do not end in CR LF:" >&2
        od -c "$lavoro/aiuto.out" | tail -n 3 >&2
        exit 1
    fi
done
echo "/?, -?, /h, /help and /version in any case answered, and /x, /helpme and -x were refused with status 2"
# A slash alone, and a word, are no switches: they are ignored, as every
# argument that is no option, and the menu comes (with no console, it ends
# the program as E does).
for argomento in / parola; do
    stato=0
    (cd "$lavoro/dir" && timeout 60 wine "$exe" "$argomento" >"$lavoro/aiuto.out" 2>&1 </dev/null) ||
        stato=$?
    if [[ $stato != 0 ]] || ! grep -qF "Digita la scelta" "$lavoro/aiuto.out"; then
        echo "FAIL: the argument $argomento ended the program with $stato before the menu:" >&2
        cat "$lavoro/aiuto.out" >&2
        exit 1
    fi
done
echo "a slash alone and a word were ignored, and the menu came"

# Piped Ctrl-C in another form (CSI u, as a terminal with its keys so sent
# would pass it on) is the Ctrl-C key, as a piped 0x03 is: at the menu it
# chooses nothing and draws the menu again; then E.
(cd "$lavoro/dir" && printf '\x1b[99;5ue ' | timeout 60 wine "$exe" >"$lavoro/ctrl_c.out" 2>&1) || true
if [[ $(volte "Digita la scelta" "$lavoro/ctrl_c.out") != 2 ]] || ! trova -F "Programma terminato" "$lavoro/ctrl_c.out"; then
    echo "FAIL: a piped Ctrl-C in CSI u form drew the menu $(volte "Digita la scelta" "$lavoro/ctrl_c.out") times" >&2
    exit 1
fi
echo "a piped Ctrl-C in CSI u form was a key, which chose nothing"

# A write to the console that fails (the first, the menu's), or that says
# it succeeded and wrote nothing, is a lost screen: nothing more is shown,
# the keys still do their work, and the program ends well (at a console the
# loss is not told).
printf 'uno\n' >"$lavoro/dir/prova.txt"
for guasto in 1 1:0; do
    in_sessione "env GUASTO_CONSOLE=$guasto wine '$(dirname "$exe")/quillomara_guasto.exe'"
    sleep 2
    tasti C
    sleep 1
    tasti x
    sleep 0.5
    tasti E
    sleep 0.5
    tasti x
    fine_sessione
    if [[ $stato != EXIT=0 ]] || schermo | trova -F "Programma terminato"; then
        echo "FAIL: after a write to the console that failed ($guasto) the program ended with $stato, or showed more:" >&2
        schermo >&2
        exit 1
    fi
done
echo "after a failed write to the console nothing more was shown, and the program ended well"

# A write to the console that writes only the first half of what it is
# given (the first, the menu's) is followed by one of the rest: the menu
# shows once, whole.
in_sessione "env GUASTO_CONSOLE=1:meta wine '$(dirname "$exe")/quillomara_guasto.exe'"
aspetta "Digita la scelta..."
if [[ $(schermo | grep -cF "Programma Quillomara") != 1 ]]; then
    echo "FAIL: a write to the console cut in half showed the menu as:" >&2
    schermo >&2
    exit 1
fi
esci
echo "a write to the console cut in half was followed by the rest"

# Colours an earlier program left on the console go with the screen it
# clears: the menu's screen shows no cell of them (capture-pane -e gives
# each cell's colours as escape sequences; the shim's text is white on red).
in_sessione "env GUASTO_COLORI=1 wine '$(dirname "$exe")/quillomara_guasto.exe'"
aspetta "Digita la scelta"
if schermo_colori | trova -F $'\e[41m'; then
    echo "FAIL: the menu's screen kept the red an earlier program left:" >&2
    schermo_colori | cat -v >&2
    exit 1
fi
esci
echo "the menu's screen kept none of the colours an earlier program left"

# Where the console cannot tell its size, the screen is not cleared, and
# no form feed is written in its place: at the console it would show. Each
# screen follows the last, the pause's line end and the title's blank line
# between them.
printf 'uno due\n' >"$lavoro/dir/prova.txt"
in_sessione "env GUASTO_INFO=1 wine '$(dirname "$exe")/quillomara_guasto.exe'"
aspetta "Digita la scelta"
tasti C
aspetta "Premere un tasto"
tasti x
# The menu drawn again, under the first (a key typed with the pause's would
# go with it, as a paste).
entro 60 sullo_schermo 2 "Digita la scelta"
esci
dopo_pausa=$(schermo | grep -m1 -A2 -F "Premere un tasto" | tail -n 2 | tr -s ' ')
if [[ $stato != EXIT=0 ]] || [[ $dopo_pausa != $'\n Programma Quillomara Dorsellan Ivrano' ]]; then
    echo "FAIL: without the console's size the program ended with $stato, the menu after the count's pause as:" >&2
    schermo >&2
    exit 1
fi
echo "without the console's size each screen followed the last, with no form feed"

# A screen that cannot be written is a failure: one line on standard error,
# the keys still do their work, and status 1.
for argomenti in /version ''; do
    printf 'uno\n' >"$lavoro/dir/prova.txt"
    stato=0
    # shellcheck disable=SC2086
    (cd "$lavoro/dir" && printf 'c adue\r\ne ' |
        timeout 60 wine "$exe" $argomenti >/dev/full 2>"$lavoro/perso.err") || stato=$?
    if [[ $stato != 1 ]] || [[ $(grep -ac "quillomara: Impossibile scrivere sullo schermo!!!" "$lavoro/perso.err") != 1 ]]; then
        echo "FAIL: ${argomenti:-a session} into /dev/full ended with $stato; standard error:" >&2
        cat "$lavoro/perso.err" >&2
        exit 1
    fi
    atteso="75 6e 6f 0a"
    [[ -n $argomenti ]] || atteso="$atteso 64 75 65 0a"
    if [[ $(byte_file) != "$atteso" ]]; then
        echo "FAIL: ${argomenti:-a session} into /dev/full left the file as $(byte_file)" >&2
        exit 1
    fi
done
echo "/version and a session into /dev/full said so on standard error and ended with status 1; the line was stored"

# Piped keys whose first read gives only the lead byte of è: the reads after
# it fill the rest of the input's buffer, and never more than that. è is no
# choice, "a" opens the add screen and stores "riga", and each of the
# 150,000 X after it, read in many reads, draws the menu again.
rm -f "$lavoro/dir/prova.txt"
{
    printf '\xc3\xa8ariga\r\n'
    head -c 150000 /dev/zero | tr '\0' x
    printf 'e '
} >"$lavoro/tubo.in"
(cd "$lavoro/dir" && GUASTO_ENTRATA=1 timeout 60 wine "$(dirname "$exe")/quillomara_guasto.exe" \
    <"$lavoro/tubo.in" >"$lavoro/tubo.out" 2>/dev/null) || true
menu_visti=$(volte "Digita la scelta" "$lavoro/tubo.out")
if [[ $(file_parole) != riga ]] || [[ $menu_visti != 150003 ]]; then
    echo "FAIL: piped keys after a first read of one byte stored \"$(file_parole)\" and drew $menu_visti menus" >&2
    exit 1
fi
echo "piped keys after a first read of one byte filled the input's buffer and no more"

# What Explorer's Properties show, from the version resource.
for campo in "CompanyName" "the Quillomara developers" "ProductName" "OriginalFilename" \
    "quillomara.exe" "LegalCopyright" "MIT License" "FileVersion"; do
    if ! strings -el "$exe" | trova -F "$campo"; then
        echo "FAIL: the version resource has no \"$campo\"" >&2
        exit 1
    fi
done
echo "the .exe carries its version resource"

# Runs the program with the fault library's variables $1 (NAME=VALUE, more
# than one apart by spaces) and the piped keys $2 (a printf format); checks
# that the screens say $3 and that the word file then holds the bytes $4 (in
# hex; "none": there is no file); $5 says what was tried.
guasto() {
    local -a variabili
    read -ra variabili <<<"$1"
    # shellcheck disable=SC2059
    (cd "$lavoro/dir" && printf "$2" |
        env "${variabili[@]}" timeout 60 wine "$(dirname "$exe")/quillomara_guasto.exe" >"$lavoro/guasto.out" 2>&1)
    local dopo=none
    [[ ! -e $lavoro/dir/prova.txt ]] || dopo=$(byte_file)
    if ! tr -d '\r' <"$lavoro/guasto.out" | trova -F "$3" || [[ $dopo != "$4" ]]; then
        echo "FAIL: $5: the file holds \"$dopo\". The screens:" >&2
        cat "$lavoro/guasto.out" >&2
        exit 1
    fi
}

# A write that fails after some bytes reached the file (8, or none), or into
# a file that was empty: what reached it is taken back, and the screen says
# nothing was stored.
for caso in 'prima riga\r\n:8' 'prima riga\r\n:0' ':3'; do
    # shellcheck disable=SC2059
    printf "${caso%:*}" >"$lavoro/dir/prova.txt"
    guasto "GUASTO_SCRITTURA=${caso##*:}" 'aquesta riga non entra\r\ne ' "Impossibile scrivere nel file!!!" \
        "$(byte_file)" "a write cut after ${caso##*:} bytes into \"${caso%:*}\""
done
echo "a write that failed halfway, at once or into an empty file was taken back"

# The same into a file that the add screen made: the file goes again.
rm -f "$lavoro/dir/prova.txt"
guasto GUASTO_SCRITTURA=8 'aquesta riga non entra\r\ne ' "Impossibile scrivere nel file!!!" none \
    "a write that failed into a new file"
echo "a new file whose first write failed was removed"

# Another program cuts the file below its old end while the write fails:
# what is there now is not ours to take back or to pad, and the screen says
# the file is to be checked.
printf 'prima riga\r\n' >"$lavoro/dir/prova.txt"
guasto "GUASTO_SCRITTURA=8 GUASTO_TAGLIA=5" 'aquesta riga non entra\r\ne ' \
    "Errore del disco: controllare il contenuto del file!!!" "$(esadecimale 'prima')" \
    "a failed write into a file another program cut meanwhile"
echo "a failed write into a file another program cut meanwhile left it as that program left it"

# Another program makes the word file between the add screen's open, which
# finds none, and its own create: the line goes into that program's file,
# and when its write fails, that file stays, since this program did not
# make it.
rm -f "$lavoro/dir/prova.txt"
guasto GUASTO_INTRUSO=altro 'anuova\r\ne ' "Programma terminato" "$(esadecimale 'altro\r\nnuova\r\n')" \
    "a line added to a file another program made in the meantime"
rm -f "$lavoro/dir/prova.txt"
guasto "GUASTO_INTRUSO=altro GUASTO_SCRITTURA=0" 'anuova\r\ne ' "Impossibile scrivere nel file!!!" \
    "$(esadecimale 'altro')" "a failed write into a file another program made in the meantime"
echo "a file another program made in the meantime got the line, and stayed when the write failed"
# The same at the create screen: a file another program made between the
# look and the create is asked about, and stays when the answer is no.
rm -f "$lavoro/dir/prova.txt"
guasto GUASTO_INTRUSO=altro 'nn e ' "Creazione annullata" "$(esadecimale 'altro')" \
    "the create screen when another program made the file in the meantime"
echo "the create screen asked about a file another program made in the meantime"

# A line whose write the disk does not confirm (_commit fails) is taken back,
# as a failed write is; a file emptied but not confirmed is reported as such;
# a file created but not confirmed goes again, and the screen says so.
printf 'prima riga\r\n' >"$lavoro/dir/prova.txt"
guasto GUASTO_COMMIT=1 'aquesta riga non entra\r\ne ' "Impossibile scrivere nel file!!!" \
    "70 72 69 6d 61 20 72 69 67 61 0d 0a" "a line whose commit failed"
guasto GUASTO_COMMIT=1 'nS e ' "Errore del disco: controllare il contenuto del file!!!" "" \
    "a file emptied without its commit"
rm -f "$lavoro/dir/prova.txt"
guasto GUASTO_COMMIT=1 'n e ' "Impossibile creare il file!!!" none "a file created without its commit"
echo "a line, an emptied file and a new file that the disk did not confirm were reported"

# A read of the word file that fails, or finds nothing where its length
# said there were bytes (a file cut in the meantime), while the add screen
# looks at how the file begins (the first read) and ends (the second): the
# line is not stored, since its line end cannot be told, and the screen
# says so.
for caso in 1 1:0 2 2:0; do
    printf 'prima riga\r\n' >"$lavoro/dir/prova.txt"
    guasto "GUASTO_LETTURA=$caso" 'aquesta riga non entra\r\ne ' "Impossibile scrivere nel file!!!" \
        "70 72 69 6d 61 20 72 69 67 61 0d 0a" "read $caso of the word file failing"
done
echo "a read of the word file that failed or came short stored nothing"

# A read of the word file that gives half of what was asked for is read on
# from where it stopped: a file of the old code page whose only letter past
# ASCII is in that first half is still seen as that page's, and a line added
# to it goes in in that page.
printf '\xe9abcdefgh\r\n' >"$lavoro/dir/prova.txt"
guasto GUASTO_LETTURA=1:meta 'acitt\xc3\xa0\r\ne ' "Programma terminato" \
    "$(esadecimale '\xe9abcdefgh\r\ncitt\xe0\r\n')" "a first read of the word file that gave half"
echo "a read of the word file that gave half was read on where it stopped"

# A seek that fails while the add screen looks at how a file longer than its
# first sample ends: as with a failed read, nothing is stored.
seq -f 'riga %05g' 1 7000 | sed 's/$/\r/' >"$lavoro/lungo.txt"
for caso in 1 2; do
    cp "$lavoro/lungo.txt" "$lavoro/dir/prova.txt"
    (cd "$lavoro/dir" && printf 'aquesta riga non entra\r\ne ' |
        GUASTO_SEEK=$caso timeout 60 wine "$(dirname "$exe")/quillomara_guasto.exe" >"$lavoro/guasto.out" 2>&1)
    if ! tr -d '\r' <"$lavoro/guasto.out" | trova -F "Impossibile scrivere nel file!!!" ||
        ! cmp -s "$lavoro/lungo.txt" "$lavoro/dir/prova.txt"; then
        echo "FAIL: with seek $caso in the word file failing, the add screen stored the line or said nothing. Its end:" >&2
        tail -c 300 "$lavoro/dir/prova.txt" | cat -A >&2
        exit 1
    fi
done
echo "a seek in the word file that failed stored nothing"

# A word file whose state cannot be asked (_fstat64 fails) is not read: the
# count screen says so, and the file it opened is closed.
printf 'prima riga\r\n' >"$lavoro/dir/prova.txt"
guasto "GUASTO_FSTAT=1 GUASTO_APERTI=aperti.txt" 'cxe ' "Impossibile leggere il file!!!" \
    "$(byte_file)" "a word file whose _fstat64 failed"
if trova -F "Totale parole" "$lavoro/guasto.out" || [[ ! -e $lavoro/dir/aperti.txt ]] ||
    [[ -s $lavoro/dir/aperti.txt ]]; then
    echo "FAIL: with _fstat64 failing, the count screen read the file or left it open. The screens:" >&2
    cat "$lavoro/guasto.out" >&2
    exit 1
fi
rm "$lavoro/dir/aperti.txt"
echo "a word file whose state could not be asked was not read, and was closed"

# Every file the program opens it closes, with the fault library's count of
# what was left open at exit: a file made by the add screen, then counted,
# added to and created again; and a file made by the create screen.
for tasti_tubo in 'auno\r\nc adue\r\nnS e ' 'n c e '; do
    rm -f "$lavoro/dir/prova.txt"
    # shellcheck disable=SC2059
    (cd "$lavoro/dir" && printf "$tasti_tubo" |
        GUASTO_APERTI='aperti.txt' timeout 60 wine "$(dirname "$exe")/quillomara_guasto.exe" >/dev/null 2>&1)
    if [[ ! -e $lavoro/dir/aperti.txt ]] || [[ -s $lavoro/dir/aperti.txt ]]; then
        echo "FAIL: after \"$tasti_tubo\", files left open at exit (descriptors):" \
            "$(cat "$lavoro/dir/aperti.txt" 2>&1)" >&2
        exit 1
    fi
    rm "$lavoro/dir/aperti.txt"
done
echo "every file opened was closed"
# So is the file the add screen opened for a line it then refused (a euro
# sign for an OEM file).
printf 'perch\x82\r\n' >"$lavoro/dir/prova.txt"
(cd "$lavoro/dir" && printf 'a\xe2\x82\xac\r\ne ' |
    GUASTO_APERTI='aperti.txt' timeout 60 wine "$(dirname "$exe")/quillomara_guasto.exe" >/dev/null 2>&1)
if [[ ! -e $lavoro/dir/aperti.txt ]] || [[ -s $lavoro/dir/aperti.txt ]] ||
    [[ $(byte_file) != "70 65 72 63 68 82 0d 0a" ]]; then
    echo "FAIL: a refused line left the file as $(byte_file), or left it open: $(cat "$lavoro/dir/aperti.txt" 2>&1)" >&2
    exit 1
fi
rm "$lavoro/dir/aperti.txt"
echo "the file opened for a refused line was closed"

# Pipes the keys $2 (a printf format) to the program, with prova.txt holding
# $1 (a printf format, or - for no file), and checks that the file then
# holds the bytes $3 (in hex); $4 says what was stored.
tubo_e_file() {
    rm -f "$lavoro/dir/prova.txt"
    # shellcheck disable=SC2059
    [[ $1 == - ]] || printf "$1" >"$lavoro/dir/prova.txt"
    # shellcheck disable=SC2059
    (cd "$lavoro/dir" && printf "$2" | timeout 60 wine "$exe" >/dev/null 2>&1)
    if [[ $(byte_file) != "$3" ]]; then
        echo "FAIL: $4 stored as $(byte_file)" >&2
        exit 1
    fi
}

# A word file of one byte, a line end: the line goes right after it, with
# that line end.
tubo_e_file '\n' 'adopo\r\ne ' "0a 64 6f 70 6f 0a" "a line added to a file of one line end"
echo "a line added to a file of one byte went right after it"


# A line added to a file ends as the file's lines do: its last line end, CR LF
# or LF, in UTF-8 and in UTF-16; Windows' CR LF where it has none. A UTF-16
# file with a byte over gets a zero byte first, which pairs it into a unit.
# Each row: the file, and what the line "otto" adds to it (printf formats).
for riga in \
    '|otto\r\n' \
    'uno\n|otto\n' \
    'uno\r\n|otto\r\n' \
    'uno\ndue|\notto\n' \
    'uno\r\ndue|\r\notto\r\n' \
    'uno|\r\notto\r\n' \
    'uno\r\ndue\n|otto\n' \
    '\xff\xfeu\0n\0o\0\n\0|o\0t\0t\0o\0\n\0' \
    '\xff\xfeu\0n\0o\0\r\0\n\0\n|\0o\0t\0t\0o\0\n\0' \
    '\xff\xfeu\0n\0o\0\r\0\n\0x|\0\r\0\n\0o\0t\0t\0o\0\r\0\n\0' \
    '\xfe\xff\0u\0n\0o\0\r\0\n|\0o\0t\0t\0o\0\r\0\n' \
    '\xfe\xff\0u\0n\0o\0\n\n|\0\0\n\0o\0t\0t\0o\0\n'; do
    tubo_e_file "${riga%%|*}" 'aotto\r\ne ' "$(esadecimale "${riga%%|*}${riga#*|}")" \
        "a line added to the file '${riga%%|*}'"
done
echo "lines added to LF, CR LF, UTF-16 and odd UTF-16 files ended as the files' own lines"

# A piped UTF-8 line goes into an old 8-bit file in the file's code page.
tubo_e_file 'perch\xe9\r\n' 'api\xc3\xb9\r\ne ' "$(esadecimale 'perch\xe9\r\npi\xf9\r\n')" \
    "a piped line added to an ANSI file"
tubo_e_file 'perch\x82\r\n' 'api\xc3\xb9\r\ne ' "$(esadecimale 'perch\x82\r\npi\x97\r\n')" \
    "a piped line added to an OEM file"
tubo_e_file 'perch\xe9\r\n' 'a\xc5\x82\r\ne ' "$(esadecimale 'perch\xe9\r\n')" \
    "a piped l with a stroke, which 1252 lacks, added to an ANSI file"
echo "piped lines went into ANSI and OEM files in their code pages, and a letter 1252 lacks was refused"

# A piped line that ends in a byte that could start a UTF-8 character is no
# UTF-8: it is taken in the console's code page (437 under wine: 0xE0 is
# alpha, 0xD4 a box piece), as the same byte inside the line is, and the
# file stays UTF-8 for a typed line after it.
tubo_e_file - 'acitt\xe0\r\ne ' "$(esadecimale 'citt\xce\xb1\r\n')" "a piped line ending in 0xE0"
tubo_e_file - 'acitt\xe0 bella\r\ne ' "$(esadecimale 'citt\xce\xb1 bella\r\n')" \
    "a piped line with 0xE0 inside"
tubo_e_file - 'afine\xd4\r\ne ' "$(esadecimale 'fine\xe2\x95\x98\r\n')" "a piped line ending in 0xD4"
# Where the console's code page is one the system lacks (the fault library
# says 12345), such a line cannot be converted: it goes in as its bytes.
rm -f "$lavoro/dir/prova.txt"
(cd "$lavoro/dir" && printf 'acitt\xe0\r\ne ' |
    GUASTO_PAGINA=12345 timeout 60 wine "$(dirname "$exe")/quillomara_guasto.exe" >/dev/null 2>&1)
if [[ $(byte_file) != "$(esadecimale 'citt\xe0\r\n')" ]]; then
    echo "FAIL: a piped line in a code page the system lacks stored as $(byte_file)" >&2
    exit 1
fi
printf 'citt\xce\xb1\r\n' >"$lavoro/dir/prova.txt"
in_sessione "wine '$exe'"
aspetta "Digita la scelta..."
tasti A
aspetta "Inserisci un testo libero (invio per terminare)"
tasti -l "più €"
tasti Enter
aspetta "$menu" "Inserisci un testo libero"
if [[ $(byte_file) != "$(esadecimale 'citt\xce\xb1\r\npi\xc3\xb9 \xe2\x82\xac\r\n')" ]]; then
    echo "FAIL: a typed line after a piped one went in as $(byte_file)" >&2
    exit 1
fi
esci
echo "piped lines that end in a code page's letter were taken in that code page, and the file stayed UTF-8"

# A Ctrl-Z byte (0x1A) in piped input is a byte of the line, not the end of
# the input, as Windows text mode would have it.
tubo_e_file - 'aa\x1ab\r\ne ' "61 1a 62 0d 0a" "a piped line with a Ctrl-Z byte"
echo "a piped Ctrl-Z byte was a byte of the line"

# So are a zero byte, first in its line or later, and a CR that no LF
# follows, in the line or as the input's last byte.
tubo_e_file - 'a\000zero\000\r\nacr\rmid\r\nafine\r' \
    "00 7a 65 72 6f 00 0d 0a 63 72 0d 6d 69 64 0d 0a 66 69 6e 65 0d 0d 0a" \
    "piped lines with zero bytes and lone CRs"
echo "piped zero bytes and lone CRs were bytes of their lines"

# Each piped UTF-8 character is one key, as on POSIX, from the lowest lead
# byte to the highest (C2, F0, F4): it only draws the menu again, as a NUL
# does; a lead byte without the rest of its character (C3 before FF) is a key
# of its own, and so is the byte after it. Keys that come later, each in a
# read of its own, act when they come, without waiting for more: FF, the
# bytes just outside the lead bytes (C1, F5) and é draw the menu at once, c
# shows its count screen, for the x that follows, and a shows the add screen
# before its line comes.
printf 'uno due\n' >"$lavoro/dir/prova.txt"
tastiera=$lavoro/tastiera.out
# Waits, 20 s at most, until the program has written $1 $2 times; notes it
# in $lavoro/tardi if it never does, as the program's end if it fails.
scritto() {
    local fine=$((SECONDS + 20))
    while (($(volte "$1" "$tastiera") < $2)); do
        if ((SECONDS >= fine)); then
            echo "$1 $2" >>"$lavoro/tardi"
            return
        fi
        sleep 0.1
    done
}
(cd "$lavoro/dir" && ulimit -f 10240 && {
    printf '\0\xc2\xb0\xf0\x9f\x98\x80\xf4\x8f\xbf\xbd\xc3\xff'
    scritto "Digita la scelta..." 7
    menu_visti=7
    for tardivo in '\xc1' '\xf5' '\xc3\xa9'; do
        # shellcheck disable=SC2059
        printf "$tardivo"
        scritto "Digita la scelta..." $((++menu_visti))
    done
    printf c
    scritto "Totale parole" 1
    printf x
    # The add screen shows before its line comes.
    scritto "Digita la scelta..." $((++menu_visti))
    printf a
    scritto "(invio per terminare)" 1
    printf 'tardi\n'
} | timeout 60 wine "$exe" >"$tastiera" 2>&1) || echo "the end, with status $?" >>"$lavoro/tardi"
if [[ $(volte "Digita la scelta..." "$tastiera") != 12 || -e $lavoro/tardi ]] ||
    ! tr -d '\r' <"$tastiera" | trova -x $'\tTotale parole : 2' ||
    [[ $(file_parole) != $'uno due\ntardi' ]]; then
    echo "FAIL: piped keys were not one key a character, or did not act when they came" \
        "(missing: $(tr '\n' ';' 2>/dev/null <"$lavoro/tardi")). The screens:" >&2
    head -c 4000 "$tastiera" | cat -A >&2
    exit 1
fi
echo "each piped UTF-8 character was one key, a lone lead byte one too; late keys acted when they came"

# A directory of the word file's name: each screen says it cannot, and the
# directory stays as it is.
rm -f "$lavoro/dir/prova.txt"
mkdir "$lavoro/dir/prova.txt"
(cd "$lavoro/dir" && printf 'c aciao\r\n n e ' | timeout 60 wine "$exe" >"$lavoro/cartella.out" 2>&1)
for atteso in "Impossibile leggere il file!!!" "Impossibile scrivere nel file!!!" \
    "Impossibile creare il file!!!"; do
    if ! tr -d '\r' <"$lavoro/cartella.out" | trova -F "$atteso"; then
        echo "FAIL: with prova.txt a directory, \"$atteso\" never came. The screens:" >&2
        cat "$lavoro/cartella.out" >&2
        exit 1
    fi
done
if [[ -n $(ls -A "$lavoro/dir/prova.txt") ]]; then
    echo "FAIL: something was made in the directory prova.txt" >&2
    exit 1
fi
rmdir "$lavoro/dir/prova.txt"
echo "a directory named prova.txt was neither read, written nor replaced"

# Piped bytes of the console's code page (cmd's echo) are stored as UTF-8,
# in code pages 437 and 850 0x82 e acute, 0x8A e grave and 0x80 C cedilla:
# one such byte makes the whole line the code page's, wherever it stands,
# last, first, or alone. UTF-8 stays as it is, with a DEL byte (the last of
# ASCII), and in a line past the limit whose kept bytes end inside a
# character (é, 199 x, é: the cut keeps é and 197 x). Only the bytes that
# the cut looks at (202) say whether a long line is UTF-8: a code-page byte
# past them goes with the rest (é, 200 x, 0x8A).
lunga=$(printf 'x%.0s' {1..199})
tubo_e_file - "aperch\\x82\\r\\na\\x8a qui\\r\\na\\x80\\r\\naperch\\xc3\\xa9\\x7f\\r\\na\\xc3\\xa9$lunga\\xc3\\xa9\\r\\na\\xc3\\xa9${lunga}x\\x8a\\r\\ne " \
    "70 65 72 63 68 c3 a9 0d 0a c3 a8 20 71 75 69 0d 0a c3 87 0d 0a 70 65 72 63 68 c3 a9 7f 0d 0a c3 a9 $(printf '78 %.0s' {1..197})0d 0a c3 a9 $(printf '78 %.0s' {1..197})0d 0a" \
    "piped code-page and UTF-8 lines"
echo "piped code-page bytes were stored as UTF-8, and a UTF-8 line cut inside a letter stayed UTF-8"

# The 199th byte inside a character: 198 x and é, 198 x and the euro sign.
# The cut ends before the character, with no byte of it left.
quasi=$(printf 'x%.0s' {1..198})
tubo_e_file - "a$quasi\\xc3\\xa9\\r\\na$quasi\\xe2\\x82\\xac\\r\\ne " \
    "$(printf '78 %.0s' {1..198})0d 0a $(printf '78 %.0s' {1..198})0d 0a" \
    "piped lines whose 199th byte is inside a character"
echo "a piped line whose 199th byte is inside a character was cut before it"

# Piped, a line past the limit is noted on standard error, in a line of its
# own with a Windows line end; a short line before it is not. Noted too: a
# line of 200 bytes, all of which the cut looks at, and one of 398.
(cd "$lavoro/dir" && printf 'acorta\r\na%sx\r\na%s\r\ne ' "$lunga" "$lunga$lunga" |
    timeout 60 wine "$exe" >/dev/null 2>"$lavoro/taglio.err")
if [[ $(grep -acx $'quillomara: Testo troppo lungo: salvati solo i primi 199 byte!!!\r' "$lavoro/taglio.err") != 2 ]]; then
    echo "FAIL: the two piped lines past the limit were not noted once each on standard error:" >&2
    cat -A "$lavoro/taglio.err" >&2
    exit 1
fi
echo "each piped line past the limit, and only those, was noted on standard error"

# A piped line of 100 MB is read in pieces that are let go as they are
# used: the program's peak memory stays far below the line's size. Its
# input is a FIFO held open, so that the program is still there, with the
# line stored, when its memory is read.
rm -f "$lavoro/dir/prova.txt" "$lavoro/tubo"
mkfifo "$lavoro/tubo"
(cd "$lavoro/dir" && exec timeout 120 wine "$exe" <"$lavoro/tubo" >/dev/null 2>&1) &
programma=$!
exec 3>"$lavoro/tubo"
{ printf a; head -c 100000000 /dev/zero | tr '\0' x; printf '\n'; } >&3
entro 60 test -s "$lavoro/dir/prova.txt"
picco=$(pgrep -f -- "$exe" | while read -r p; do
    sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$p/status" 2>/dev/null
done | sort -n | tail -n 1)
printf 'e ' >&3
exec 3>&-
wait "$programma" || true
if [[ -z $picco || $picco -gt 65536 ]] || [[ $(file_parole | wc -c) != 200 ]]; then
    echo "FAIL: a piped line of 100 MB took ${picco:-an unknown number of} KiB at its peak (or was not stored cut to 199 bytes)" >&2
    exit 1
fi
echo "a piped line of 100 MB was read in ${picco} KiB at the peak"

# Into a file, a count screen longer than one write (110,000 bytes of word
# file): every line of it, and the total.
seq -f 'riga %05g' 1 10000 >"$lavoro/dir/prova.txt"
(cd "$lavoro/dir" && printf 'c e ' | timeout 60 wine "$exe" >"$lavoro/lungo.out" 2>&1)
righe=$(grep -ac '^riga [0-9]\{5\}$' "$lavoro/lungo.out" || true)
if [[ $righe != 10000 ]] || ! tr -d '\r' <"$lavoro/lungo.out" | trova -axF $'\tTotale parole : 20000'; then
    echo "FAIL: a count of 10,000 lines into a file showed $righe of them, or not their total. Its end:" >&2
    tail -c 1500 "$lavoro/lungo.out" | cat -A >&2
    exit 1
fi
echo "a count of 110,000 bytes into a file came whole"

# Into a file, a word file of 65,535 bytes, one write's most less one: the
# echo is its bytes, not one more.
{
    head -c 65534 /dev/zero | tr '\0' 'x'
    printf '\n'
} >"$lavoro/dir/prova.txt"
(cd "$lavoro/dir" && printf 'c e ' | timeout 60 wine "$exe" >"$lavoro/quasi.out" 2>&1)
# (In hexadecimal: a pattern of grep's cannot hold a line end.)
if ! od -An -v -tx1 "$lavoro/quasi.out" | tr -s ' \n' ' ' |
    trova -F "$(esadecimale 'xx\n\r\n\r\n\tTotale parole : 1\r\n')"; then
    echo "FAIL: a word file of 65,535 bytes was not echoed into a file as its bytes. Around its end:" >&2
    grep -ao 'xxxx.\{0,30\}Totale' "$lavoro/quasi.out" | cat -A >&2
    exit 1
fi
echo "a word file of 65,535 bytes into a file: its bytes, not one more"

# Byte-order marks into a file: the echo stays the file's bytes.
printf '\xff\xfeu\0n\0o\0\n\0' >"$lavoro/dir/prova.txt"
(cd "$lavoro/dir" && printf 'c e ' | timeout 60 wine "$exe" >"$lavoro/bom.out" 2>&1)
if ! grep -aqF "$(printf '\xff\xfeu\0n\0o\0\n\0' | tr -d '\0')" <(tr -d '\0' <"$lavoro/bom.out") ||
    ! tr -d '\r' <"$lavoro/bom.out" | trova -axF $'\tTotale parole : 1'; then
    echo "FAIL: a UTF-16 file was not echoed as its bytes or not counted. The screens:" >&2
    cat -A "$lavoro/bom.out" >&2
    exit 1
fi
echo "a UTF-16 file into a file: its bytes, and its words counted"

# The counts every build agrees on.
while IFS=$'\t' read -r totale formato; do
    [[ -z $totale || $totale == \#* ]] && continue
    # shellcheck disable=SC2059
    printf "$formato" >"$lavoro/dir/prova.txt"
    (cd "$lavoro/dir" && printf 'c e ' | timeout 60 wine "$exe" >"$lavoro/conta.out" 2>&1)
    if ! tr -d '\r' <"$lavoro/conta.out" | trova -axF $'\tTotale parole : '"$totale"; then
        echo "FAIL: $formato should count $totale. The screens:" >&2
        cat -A "$lavoro/conta.out" >&2
        exit 1
    fi
    # The echo into a file is the word file's bytes, unchanged.
    if ! contiene "$lavoro/conta.out" "$lavoro/dir/prova.txt"; then
        echo "FAIL: the echo of $formato was not byte for byte" >&2
        exit 1
    fi
done <"$(dirname "$0")/conteggi.tsv"
echo "the shared table of counts gave the same totals as on POSIX"

# The same random piped sessions through the POSIX build, when given, and
# this one: the same screens and the same word files, CR LF read as LF.
if [[ -n $posix ]]; then
    "$(dirname "$0")/sessioni_casuali.py" "$lavoro/sessioni" 30
    # (Not $sessione: that names this run's tmux server, which finale ends.)
    for registrata in "$lavoro"/sessioni/*; do
        for lato in posix windows; do
            rm -rf "$lavoro/pari-$lato" && mkdir "$lavoro/pari-$lato"
            printf 'uno due\n' >"$lavoro/pari-$lato/prova.txt"
            if [[ $lato == posix ]]; then
                (cd "$lavoro/pari-$lato" && timeout 60 "$posix" <"$registrata" >schermo 2>/dev/null) || true
            else
                (cd "$lavoro/pari-$lato" && timeout 60 wine "$exe" <"$registrata" >schermo 2>/dev/null) || true
            fi
            tr -d '\r' <"$lavoro/pari-$lato/schermo" >"$lavoro/pari-$lato/schermo.lf"
            tr -d '\r' <"$lavoro/pari-$lato/prova.txt" >"$lavoro/pari-$lato/file.lf" 2>/dev/null || true
        done
        for cosa in schermo.lf file.lf; do
            if ! cmp -s "$lavoro/pari-posix/$cosa" "$lavoro/pari-windows/$cosa"; then
                echo "FAIL: the piped session $(od -An -c "$registrata" | tr -s ' ' | head -c 300)" >&2
                echo "gave another $cosa on Windows:" >&2
                diff <(cat -A "$lavoro/pari-posix/$cosa") <(cat -A "$lavoro/pari-windows/$cosa") >&2 || true
                exit 1
            fi
        done
    done
    echo "30 random piped sessions gave the same screens and word files as on POSIX"
fi
echo "windows smoke test: passed"
