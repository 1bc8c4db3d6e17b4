#!/usr/bin/env bash
# A window resized while a line is edited in the add screen, in tmux: the
# line is drawn again for the new width, once and whole, as bash draws it,
# and Enter stores it as typed.
#
#   tests/finestra_tmux.sh path/to/quillomara
#
# Exits 77 (skipped) where tmux is missing.
set -euo pipefail
programma=$(realpath "$1")
command -v tmux >/dev/null || { echo "tmux not found"; exit 77; }
lavoro=$(mktemp -d)
sessione=quillomara-finestra-$$
# A server of its own, so that runs side by side share nothing; it and its
# socket go when the test ends.
server=quillomara-finestra-$$
tmux() { command tmux -L "$server" "$@"; }
trap 'tmux kill-server 2>/dev/null || true; rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$server"; rm -rf "$lavoro"' EXIT
# Ended by a signal, the test still cleans up: exit runs the EXIT trap.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The screen, wrapped rows joined and trailing blanks left out.
schermo() { tmux capture-pane -p -J -t "$sessione" | sed "s/ *$//"; }

# Waits, 10 s at most, until the check $1 holds; fails with the screen.
aspetta() {
    for _ in $(seq 100); do
        if eval "$1"; then return 0; fi
        sleep 0.1
    done
    echo "FAIL: $2. The screen:" >&2
    schermo >&2
    exit 1
}

tmux new-session -d -s "$sessione" -x 80 -y 30 \
    "cd '$lavoro' && TERM=xterm LC_ALL=C.UTF-8 '$programma'; sleep 60"
aspetta 'schermo | grep -qF "Digita la scelta"' "no menu"
tmux send-keys -t "$sessione" a
aspetta 'schermo | grep -qF "(invio per terminare)"' "no add screen"
riga=$(printf 'parola%02d ' $(seq 0 13))
riga=${riga% }
tmux send-keys -t "$sessione" -l "$riga"
aspetta 'schermo | grep -qF "parola13"' "the line was not shown"
tmux resize-window -t "$sessione" -x 40
aspetta '[[ $(tmux display -p -t "$sessione" "#{window_width}") == 40 ]]' "no resize"
# Home and a letter at the new width, which redraw the line from its start:
# it stands on the screen once, whole (its rows joined).
tmux send-keys -t "$sessione" C-a
tmux send-keys -t "$sessione" -l "X"
riga="X$riga"
aspetta '[[ $(schermo | grep -c "parola00") == 1 ]] && schermo | grep -qxF "$riga"' \
    "the line was not drawn once and whole at 40 columns"
tmux send-keys -t "$sessione" Enter
aspetta '[[ -f $lavoro/prova.txt && $(cat "$lavoro/prova.txt") == "$riga" ]]' "the line was not stored as typed"
echo "a window resized while a line was edited drew it again at the new width"
