#!/usr/bin/env bash
# The count screen on a large word file, side by side with cat and wc -w in
# one run: wall time ratios and peak memory.
#
#   bench/confronto.sh [BUILD_DIR] [RUNS]
#
# Needs hyperfine (apt-get install hyperfine) and a build with the benchmarks
# (the README's first command makes one). The word files, 100 MiB and 1 GiB,
# are made once in bench/dati/ and kept there (git ignores them).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
runs=${2:-20}
programma=$build/quillomara
genera=$build/bench/genera
for f in "$programma" "$genera"; do
    [[ -x $f ]] || { echo "missing $f: build first" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is needed: apt-get install hyperfine" >&2; exit 1; }

mkdir -p bench/dati
for mib in 100 1024; do
    f=bench/dati/parole-$mib.txt
    [[ -f $f ]] || "$genera" $((mib * 1024 * 1024)) > "$f"
done

lavoro=$(mktemp -d)
trap 'rm -rf "$lavoro"' EXIT
cd "$lavoro"

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, $(uname -r)"

# Peak resident memory of a whole session (count, pause, exit), per file size.
for mib in 100 1024; do
    ln -sf "$OLDPWD/bench/dati/parole-$mib.txt" prova.txt
    cat prova.txt > /dev/null # into the page cache
    kib=$(printf 'cxex' | /usr/bin/time -f %M "$programma" 2>&1 >/dev/null | tail -n 1)
    echo "peak memory, $mib MiB file: $kib KiB"
done

# Wall time on the 1 GiB file, held in the page cache by the warm-up runs.
ln -sf "$OLDPWD/bench/dati/parole-1024.txt" prova.txt
hyperfine --warmup 3 --runs "$runs" --export-json tempi.json --style basic \
    -n cat 'cat prova.txt > /dev/null' \
    -n quillomara "printf cxex | '$programma' > /dev/null" \
    -n 'cat | cat' 'cat prova.txt | cat > /dev/null' \
    -n 'quillomara | cat' "printf cxex | '$programma' | cat > /dev/null" \
    -n 'wc -w' 'LC_ALL=C wc -w prova.txt > /dev/null' >/dev/null

python3 - tempi.json <<'PY'
import json, sys
t = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
def riga(a, b, obiettivo):
    r = t[a]["mean"] / t[b]["mean"]
    esito = "" if obiettivo is None else (" (target <= %.2f: %s)" % (obiettivo, "met" if r <= obiettivo else "MISSED"))
    print("%-28s %7.1f ms / %7.1f ms = %.2fx%s" % (a + " vs " + b, t[a]["mean"] * 1e3, t[b]["mean"] * 1e3, r, esito))
riga("quillomara", "cat", 1.3)
riga("quillomara | cat", "cat | cat", 1.0)
riga("quillomara", "wc -w", None)
PY
