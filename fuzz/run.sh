#!/usr/bin/env bash
# Builds the fuzz targets with clang++ (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time.
#
#   fuzz/run.sh [SECONDS_PER_TARGET]
#
# New inputs go to build-fuzz/corpus/, never into the seeds in fuzz/semi/. An
# input that crashes a target or makes it disagree with its model is kept in
# build-fuzz/artefatti/ and shown in hex, and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
secondi=${1:-60}
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLOMARA_FUZZ=ON -DQUILLOMARA_SANITIZE=ON -DQUILLOMARA_TESTS=OFF -DQUILLOMARA_BENCH=OFF >/dev/null
cmake --build "$build" -j

esito=0
for bersaglio in tasti conta conta_portabile; do
    semi=fuzz/semi/${bersaglio%_portabile}
    corpus=$build/corpus/$bersaglio
    artefatti=$build/artefatti/$bersaglio
    mkdir -p "$corpus" "$artefatti"
    echo "== $bersaglio: $secondi s"
    if "$build/fuzz/${bersaglio}_fuzz" -max_total_time="$secondi" -max_len=4096 \
        -artifact_prefix="$artefatti/" -print_final_stats=1 "$corpus" "$semi" \
        >"$build/$bersaglio.log" 2>&1; then
        grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$build/$bersaglio.log"
    else
        esito=1
        tail -n 40 "$build/$bersaglio.log"
        for f in "$artefatti"/*; do
            [[ -f $f ]] && { echo "-- input that failed: $f"; od -A d -t x1z "$f" | head -n 40; }
        done
    fi
done
exit $esito
