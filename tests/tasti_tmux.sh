#!/usr/bin/env bash
# Keys as the user's line editor binds them, in tmux: each row types the same
# keys into the add screen and into bash's `read -e`, with the same inputrc,
# and the line the program stores must be the line bash reads.
#
#   tests/tasti_tmux.sh path/to/quillomara
#
# Exits 77 (skipped) where tmux or bash is missing.
set -euo pipefail
programma=$(realpath "$1")
command -v tmux >/dev/null || { echo "tmux not found"; exit 77; }
command -v bash >/dev/null || { echo "bash not found"; exit 77; }
lavoro=$(mktemp -d)
# A server of its own, so that runs side by side share nothing; it and its
# socket go when the test ends.
server=quillomara-tasti-$$
tmux() { command tmux -L "$server" "$@"; }
trap 'tmux kill-server 2>/dev/null || true; rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$server"; rm -rf "$lavoro"' EXIT
# Ended by a signal, the test still cleans up: exit runs the EXIT trap.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# A user's own bindings: F5 types a text, Ctrl+Up goes to the line's start.
cat >"$lavoro/inputrc" <<'FINE'
"\e[15~": "CIAO"
"\e[1;5A": beginning-of-line
FINE

schermo() { tmux capture-pane -p -J -t "$1" | sed "s/ *$//"; }

# Waits, 10 s at most, until the check $1 holds; fails with the pane $3.
aspetta() {
    for _ in $(seq 100); do
        if eval "$1"; then return 0; fi
        sleep 0.1
    done
    echo "FAIL: $2. The pane:" >&2
    schermo "$3" >&2
    exit 1
}

# Types the text $2 and then the keys $3.. into the pane $1, and Enter once
# they show.
batti() {
    local pannello=$1 testo=$2
    shift 2
    tmux send-keys -t "$pannello" -l "$testo"
    for tasto in "$@"; do
        if [[ $tasto == =* ]]; then
            tmux send-keys -t "$pannello" -l "${tasto#=}"
        else
            tmux send-keys -t "$pannello" "$tasto"
        fi
        sleep 0.05
    done
    sleep 0.3
    tmux send-keys -t "$pannello" Enter
}

# One row: its name, the inputrc (- for none: the system's), the text, then
# the keys (a key's tmux name, or =TEXT for more text).
caso() {
    local nome=$1 inputrc=$2
    shift 2
    local dir="$lavoro/$nome" ambiente="HOME='$lavoro' TERM=xterm LC_ALL=C.UTF-8"
    mkdir -p "$dir"
    [[ $inputrc == - ]] || ambiente+=" INPUTRC='$inputrc'"
    [[ $inputrc != - ]] || ambiente="env -u INPUTRC $ambiente"
    tmux new-window -d -n "b$nome" \
        "cd '$dir' && $ambiente bash --norc --noprofile -c 'IFS= read -e -r -p pronto: riga; printf %s \"\$riga\" >letta.txt'; sleep 60"
    tmux new-window -d -n "q$nome" "cd '$dir' && $ambiente '$programma'; sleep 60"
    aspetta 'schermo "b$nome" | grep -qF "pronto:"' "bash did not start" "b$nome"
    aspetta 'schermo "q$nome" | grep -qF "Digita la scelta"' "no menu" "q$nome"
    tmux send-keys -t "q$nome" a
    aspetta 'schermo "q$nome" | grep -qF "(invio per terminare)"' "no add screen" "q$nome"
    batti "b$nome" "$@"
    batti "q$nome" "$@"
    aspetta '[[ -f $dir/letta.txt ]]' "bash read no line" "b$nome"
    aspetta '[[ -f $dir/prova.txt ]]' "the program stored no line" "q$nome"
    local bash_legge programma_salva
    bash_legge=$(cat "$dir/letta.txt")
    programma_salva=$(cat "$dir/prova.txt")
    # Where bash leaves a key's bytes in the line, the program leaves
    # nothing: then the row says what it stores.
    local atteso=${atteso:-$bash_legge}
    if [[ $programma_salva != "$atteso" ]]; then
        echo "FAIL: $nome: the program stored \"$programma_salva\", not \"$atteso\" (bash read \"$bash_legge\")" >&2
        exit 1
    fi
    echo "$nome: \"$programma_salva\" (bash: \"$bash_legge\")"
}

tmux new-session -d -s tasti -x 100 -y 30 "sleep 600"
caso AltBackspace - "uno due tre" M-BSpace
caso CtrlDelete - "uno due tre" C-Left C-Left C-DC
caso F5BoundToAText "$lavoro/inputrc" "uno" F5 "= primo"
caso CtrlUpBound "$lavoro/inputrc" "xyz" C-Up "=Q"
# F7 and Shift+Up, which bash leaves as ~ and A, leave nothing.
atteso=abc caso UnboundKeysLeaveNothing "$lavoro/inputrc" "a" F7 "=b" S-Up "=c"
echo "every key did in the line what it does in bash's"
