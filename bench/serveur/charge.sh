#!/usr/bin/env bash
# Load benchmark of the collaboration server (--serveur-wifi on 127.0.0.1) with wrk, then the
# snapshot and idle-connection measures. Prints figures; asserts nothing.
# Usage: bench/serveur/charge.sh        (DUREE=10s by default, CONNEXIONS=32)
set -euo pipefail
duree=${DUREE:-10s}
connexions=${CONNEXIONS:-32}
. "$(dirname "$0")/serveur_essai.sh"
demarrer_serveur_essai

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
