#!/usr/bin/env bash
# Load benchmark of the collaboration server (--serveur-wifi on 127.0.0.1) with wrk, then the
# snapshot and idle-connection measures. Prints figures; asserts nothing.
# Usage: bench/serveur/charge.sh        (DUREE=10s by default, CONNEXIONS=32)
set -euo pipefail
racine=$(cd "$(dirname "$0")/../.." && pwd)
construction="$racine/build"
serveur="$construction/tests/host/collaboration/kalumo-serveur-wifi-essai"
mesures="$construction/tests/host/collaboration/mesures-serveur-wifi"
duree=${DUREE:-10s}
connexions=${CONNEXIONS:-32}

cmake -S "$racine" -B "$construction" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$construction" -j2 --target kalumo-serveur-wifi-essai mesures-serveur-wifi -- --no-print-directory >/dev/null

dossier=$(mktemp -d)
pid=
nettoyer() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$dossier"
}
trap nettoyer EXIT

"$mesures" --instantane 5000 "$dossier/instantane.json"
XDG_DATA_HOME="$dossier/donnees" "$serveur" --serveur-wifi --adresse 127.0.0.1 --port 0 \
  --instantane "$dossier/instantane.json" >"$dossier/etat" &
pid=$!
for _ in $(seq 100); do [ -s "$dossier/etat" ] && break; sleep 0.1; done
port=$(sed -E 's/.*"port":([0-9]+).*/\1/' "$dossier/etat")
base="http://127.0.0.1:$port"
jeton=$(curl -s -X POST "$base/api/wifi/login" -d '{"identifiant":"banc","pin_hash_hex":"1234abcd"}' |
  sed -E 's/.*"token":"([0-9a-f]+)".*/\1/')
[ ${#jeton} -eq 64 ] || { echo "connexion impossible"; exit 1; }
taille=$(curl -s -H "Authorization: Bearer $jeton" "$base/api/wifi/snapshot" | wc -c)

debit() { sed -nE 's/^Requests\/sec: +([0-9.]+).*/\1/p'; }
echo "Serveur collaboration, $connexions connexions, $duree par mesure (wrk, 127.0.0.1)"
info=$(wrk -t2 -c"$connexions" -d"$duree" "$base/api/wifi/info" | debit)
echo "GET /api/wifi/info                          : $info req/s (cible >= 5000)"
instantane=$(wrk -t2 -c"$connexions" -d"$duree" -H "Authorization: Bearer $jeton" "$base/api/wifi/snapshot" | debit)
echo "GET /api/wifi/snapshot (5000 fiches, $((taille / 1024)) Kio) : $instantane req/s"
mutation=$(JETON="$jeton" wrk -t2 -c"$connexions" -d"$duree" -s "$racine/bench/serveur/mutation.lua" "$base/api/wifi/mutate" | debit)
attente=$(grep -o '"type":"upsert"' "$dossier"/donnees/KALUMO/*/wifi_state.json | wc -l)
echo "POST /api/wifi/mutate                       : $mutation req/s (cible >= 1000; $attente changements en attente à la fin)"
"$mesures"
