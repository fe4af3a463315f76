#!/usr/bin/env bash
# Builds the request reader's fuzz target with clang (libFuzzer, AddressSanitizer, UBSan) and runs it
# for a bounded time. Usage: bench/serveur/fuzz.sh [seconds, default 600]
# Crashes are written to build-fuzz/crashes/; the script ends with status 1 when there is one.
set -euo pipefail
racine=$(cd "$(dirname "$0")/../.." && pwd)
duree=${1:-600}
sortie="$racine/build-fuzz"
mkdir -p "$sortie/corpus" "$sortie/crashes"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$racine/src" "$racine/bench/serveur/fuzz_requete.cpp" "$racine/src/collaboration/http/requete.cpp" \
  -o "$sortie/fuzz_requete"
# A few seeds: the fuzzer grows the corpus from them.
printf '\x07GET /api/wifi/info HTTP/1.1\r\nHost: x\r\n\r\n' >"$sortie/corpus/info"
printf '\x03POST /api/wifi/mutate?x=1 HTTP/1.1\r\nAuthorization: Bearer abc\r\nContent-Length: +12\r\n\r\n{"type":"x"}' >"$sortie/corpus/mutate"
printf '\x01get /caf%%C3%%A9+x%%zz HTTP/1.1\n\r\n\r\n' >"$sortie/corpus/pourcent"
cd "$sortie"
"$sortie/fuzz_requete" -max_total_time="$duree" -max_len=70000 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$sortie/crashes/" -print_final_stats=1 "$sortie/corpus"
if compgen -G "$sortie/crashes/*" >/dev/null; then
  echo "Plantages trouvés : $(ls "$sortie/crashes")"
  exit 1
fi
echo "Aucun plantage en ${duree} s."
