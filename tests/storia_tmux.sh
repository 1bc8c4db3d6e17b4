#!/usr/bin/env bash
# The terminal's history, in tmux: what the shell printed before the program
# started is still there after the program ends, and so is what the count
# screen listed.
#
#   tests/storia_tmux.sh path/to/quillomara
#
# Exits 77 (skipped) where tmux is missing.
set -euo pipefail
programma=$(realpath "$1")
command -v tmux >/dev/null || { echo "tmux not found"; exit 77; }
lavoro=$(mktemp -d)
# A server of its own, so that runs side by side share nothing; it and its
# socket go when the test ends.
server=quillomara-storia-$$
tmux() { command tmux -L "$server" "$@"; }
trap 'tmux kill-server 2>/dev/null || true; rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$server"; rm -rf "$lavoro"' EXIT
# Ended by a signal, the test still cleans up: exit runs the EXIT trap.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# All the pane holds, its history included.
storia() { tmux capture-pane -p -J -S - -t storia | sed "s/ *$//"; }

# Waits, 10 s at most, until the check $1 holds; fails with the history.
aspetta() {
    for _ in $(seq 100); do
        if eval "$1"; then return 0; fi
        sleep 0.1
    done
    echo "FAIL: $2. The pane and its history:" >&2
    storia >&2
    exit 1
}

printf 'parola-del-file\n' >"$lavoro/prova.txt"
tmux new-session -d -s storia -x 80 -y 24 \
    "cd '$lavoro' && seq -f 'riga-della-shell-%g' 200 && TERM=xterm LC_ALL=C.UTF-8 '$programma'; echo fine-del-programma; sleep 60"
tmux set-option -t storia history-limit 5000 >/dev/null
aspetta 'grep -qF "Digita la scelta" <<<"$(storia)"' "no menu"
tmux send-keys -t storia c
aspetta 'grep -qF "Totale parole : 1" <<<"$(storia)"' "no count screen"
tmux send-keys -t storia x
aspetta '[[ $(grep -cF "Digita la scelta" <<<"$(storia)") -ge 2 ]]' "no menu after the count"
tmux send-keys -t storia e
aspetta 'grep -qF "Programma terminato" <<<"$(storia)"' "no exit screen"
tmux send-keys -t storia x
aspetta 'grep -qxF fine-del-programma <<<"$(storia)"' "the program did not end"
tenuto=$(storia)
for riga in riga-della-shell-1 riga-della-shell-100 riga-della-shell-200 parola-del-file; do
    grep -qxF "$riga" <<<"$tenuto" ||
        { echo "FAIL: \"$riga\" is no longer in the terminal's history:" >&2; echo "$tenuto" >&2; exit 1; }
done
echo "the shell's lines and the listing stayed in the terminal's history"
