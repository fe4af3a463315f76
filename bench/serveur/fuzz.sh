#!/usr/bin/env bash
# Builds a fuzz target with clang (libFuzzer, AddressSanitizer, UBSan) and runs it for a bounded time.
# Usage: bench/serveur/fuzz.sh [seconds, default 600] [requete | routes | instantane, default requete]
#   requete     the HTTP request reader
#   routes      whole requests (head and JSON body) through the collaboration server's routing, on a
#               live state with an open session ("@@" in an input stands for its token)
#   instantane  the snapshot reader (simdjson, records rewritten with sorted keys)
# Crashes are written to build-fuzz/<target>/crashes/; the script ends with status 1 when there is one.
set -euo pipefail
racine=$(cd "$(dirname "$0")/../.." && pwd)
duree=${1:-600}
cible=${2:-requete}
sortie="$racine/build-fuzz/$cible"
mkdir -p "$sortie/corpus" "$sortie/crashes"
options=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I "$racine/src")
# A few seeds: the fuzzer grows the corpus from them.
# The collaboration server's sources, for the targets that need its state.
collaboration=("$racine"/src/collaboration/{routes,identites,donnees,etat_serveur,changements,instantane}.cpp
  "$racine"/src/collaboration/http/{requete,reponse,json_borne}.cpp
  "$racine"/src/commandes/noms.cpp "$racine"/src/plateforme/{fichiers,aleatoire,aleatoire_hex}.cpp)
case "$cible" in
requete)
  clang++ "${options[@]}" "$racine/bench/serveur/fuzz_requete.cpp" "$racine/src/collaboration/http/requete.cpp" \
    -o "$sortie/fuzz"
  printf '\x07GET /api/wifi/info HTTP/1.1\r\nHost: x\r\n\r\n' >"$sortie/corpus/info"
  printf '\x03POST /api/wifi/mutate?x=1 HTTP/1.1\r\nAuthorization: Bearer abc\r\nContent-Length: +12\r\n\r\n{"type":"x"}' >"$sortie/corpus/mutate"
  printf '\x01get /caf%%C3%%A9+x%%zz HTTP/1.1\n\r\n\r\n' >"$sortie/corpus/pourcent"
  longueur=70000
  ;;
routes)
  clang++ "${options[@]}" "$racine/bench/serveur/fuzz_routes.cpp" "${collaboration[@]}" -lsimdjson -lpthread \
    -o "$sortie/fuzz"
  # A seed: its file, its first byte (how the input is cut), the head's lines, the body.
  graine() {
    { printf '%b%b' "$2" "$3"; [ -n "$4" ] && printf 'Content-Length: %d\r\n' "${#4}"; printf '\r\n%s' "$4"; } >"$sortie/corpus/$1"
  }
  graine mutate '\x05' 'POST /api/wifi/mutate HTTP/1.1\r\nAuthorization: Bearer @@\r\n' \
    '{"type":"upsert","table":"carte_plats","op_uuid":"o1","base_version":2,"record":{"id":"p1","prix":1500}}'
  graine supprimer '\x09' 'POST /api/wifi/mutate HTTP/1.1\r\nAuthorization: Bearer @@\r\n' \
    '{"type":"delete","table":"carte_plats","op_uuid":"o2","id":"p1"}'
  graine login '\x02' 'POST /api/wifi/login HTTP/1.1\r\n' \
    '{"identifiant":"neuf","pin_hash_hex":"bbbb","code_invite":"123456","nouveau_sel_hex":"1","nouveau_pin_hash_hex":"2","nouveau_mdp_hash_hex":"3"}'
  graine rejoindre '\x03' 'POST /api/wifi/rejoindre HTTP/1.1\r\n' '{"code":"123456"}'
  graine instantane '\x04' 'GET /api/wifi/snapshot HTTP/1.1\r\nAuthorization: Bearer @@\r\n' ''
  graine depuis '\x04' 'GET /api/wifi/snapshot?depuis=2 HTTP/1.1\r\nAuthorization: Bearer @@\r\n' ''
  graine sel '\x06' 'GET /api/wifi/salt?identifiant=CAISSE HTTP/1.1\r\n' ''
  graine sortie '\x07' 'POST /api/wifi/logout HTTP/1.1\r\nAuthorization: Bearer @@\r\n' ''
  longueur=20000
  ;;
instantane)
  clang++ "${options[@]}" "$racine/bench/serveur/fuzz_instantane.cpp" "${collaboration[@]}" -lsimdjson -lpthread \
    -o "$sortie/fuzz"
  printf '{"tables":{"carte_plats":[{"id":"a","z":1.5e3,"b":[true,null,"\\u00e9\\n"]},{"id":"a","id":2}]},"comptes":[]}' >"$sortie/corpus/tables"
  printf '{"apres":1,"publication":2,"changements":{"carte_plats":{"maj":[{"id":"p","prix":1500}],"suppr":["q"]}},"structure":{}}' >"$sortie/corpus/changements"
  longueur=8192
  ;;
*)
  echo "Cible inconnue : $cible (requete, routes ou instantane)"
  exit 2
  ;;
esac
cd "$sortie"
"$sortie/fuzz" -max_total_time="$duree" -max_len="$longueur" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$sortie/crashes/" -print_final_stats=1 "$sortie/corpus"
if compgen -G "$sortie/crashes/*" >/dev/null; then
  echo "Plantages trouvés : $(ls "$sortie/crashes")"
  exit 1
fi
echo "Aucun plantage en ${duree} s."
