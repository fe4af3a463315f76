#!/usr/bin/env bash
# The --serveur-wifi mode: prints its state on one line, serves, and ends with status 0 on SIGTERM
# (Ctrl+C on Windows).
set -euo pipefail
# The program, after the emulator that runs it when there is one (wine for the Windows build).
binaire=("$@")
dossier=$(mktemp -d)
trap 'rm -rf "$dossier"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true' EXIT
cat >"$dossier/instantane.json" <<'JSON'
{"structure":{"nomOrganisme":"Maquis Essai"},"comptes":[],"tables":{"carte_plats":[]}}
JSON
XDG_DATA_HOME="$dossier/donnees" "${binaire[@]}" --serveur-wifi --adresse 127.0.0.1 --port 0 \
  --instantane "$dossier/instantane.json" >"$dossier/sortie" &
pid=$!
for _ in $(seq 50); do [ -s "$dossier/sortie" ] && break; sleep 0.1; done
ligne=$(head -n 1 "$dossier/sortie")
echo "$ligne" | grep -q '"actif":true' || { echo "état inattendu : $ligne"; exit 1; }
port=$(echo "$ligne" | sed -E 's/.*"port":([0-9]+).*/\1/')
reponse=$(curl -s --max-time 5 "http://127.0.0.1:$port/api/wifi/info")
echo "$reponse" | grep -q '"structure_nom":"Maquis Essai"' || { echo "réponse inattendue : $reponse"; exit 1; }
# Windows has no SIGTERM: under wine, SIGINT arrives as the console's Ctrl+C.
if [ ${#binaire[@]} -gt 1 ]; then kill -INT "$pid"; else kill -TERM "$pid"; fi
wait "$pid"
statut=$?
pid=
[ "$statut" -eq 0 ] || { echo "code de sortie $statut"; exit 1; }
"${binaire[@]}" --serveur-wifi --port 70000 2>/dev/null && { echo "port 70000 accepté"; exit 1; }
echo "ok"
