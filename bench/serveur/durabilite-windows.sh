#!/usr/bin/env bash
# Whether the Windows executable puts its Wi-Fi state file on the disk before it answers: a staff
# login (which writes the state) to `kalumo-sobalo.exe --serveur-wifi` under wine, traced with strace.
# wine turns FlushFileBuffers into fsync/fdatasync, in the program or in the wine server it starts,
# which strace -f follows. Run after `make windows` and one `make test-windows` (the wine folder).
set -euo pipefail
racine=$(cd "$(dirname "$0")/../.." && pwd)
programme="$racine/build-windows/src/kalumo-sobalo.exe"
export WINEPREFIX="$racine/build-windows/wine" WINEDEBUG=-all
[ -x "$programme" ] && [ -d "$WINEPREFIX/drive_c" ] || { echo "Lancez d'abord make windows et make test-windows." >&2; exit 1; }
travail=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wineserver -k 2>/dev/null || true; [ -n "${GARDER:-}" ] || rm -rf "$travail"' EXIT

cat >"$travail/instantane.json" <<'JSON'
{"comptes":[{"id":"c1","identifiant":"awa","nom_complet":"Awa Diallo","role":"operateur","actif":true,
"sel_hex":"5e1","pin_hash_hex":"aaaa","mot_de_passe_hash_hex":""}],"tables":{}}
JSON
# A wine server started under strace, so that its syncs are traced too.
wineserver -k 2>/dev/null || true
strace -f -tt -y -e trace=fsync,fdatasync,rename,renameat,renameat2 -o "$travail/trace" \
  wine "$programme" --serveur-wifi --adresse 127.0.0.1 --port 0 --instantane "$(winepath -w "$travail/instantane.json")" \
  >"$travail/etat" 2>/dev/null &
pid=$!
for _ in $(seq 100); do grep -q '"actif":true' "$travail/etat" 2>/dev/null && break; sleep 0.2; done
port=$(sed -nE 's/.*"port":([0-9]+).*/\1/p' "$travail/etat")
[ -n "$port" ] || { echo "Le serveur n'a pas démarré." >&2; exit 1; }

avant=$(date +%H:%M:%S.%6N)
reponse=$(curl -s -X POST -H 'Content-Type: application/json' \
  -d '{"identifiant":"awa","pin_hash_hex":"aaaa","mot_de_passe_hash_hex":""}' "http://127.0.0.1:$port/api/wifi/login")
apres=$(date +%H:%M:%S.%6N)
# Ending the wine server ends the program too; strace then ends with them.
wineserver -k 2>/dev/null || true
wait "$pid" 2>/dev/null || true

echo "Connexion : $(echo "$reponse" | grep -o '"ok":[a-z]*')"
echo "Appels entre la demande et la réponse ($avant → $apres) :"
awk -v a="$avant" -v b="$apres" '$2 >= a && $2 <= b && /sync|rename/ { $1=""; print }' "$travail/trace" | sed 's/^ */  /'
synchro=$(awk -v a="$avant" -v b="$apres" '$2 >= a && $2 <= b && /f(data)?sync\(/ && /wifi_state/' "$travail/trace" | wc -l)
echo "Synchronisations du fichier d'état avant la réponse : $synchro"
