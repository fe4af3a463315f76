#!/usr/bin/env bash
# The --serveur-wifi mode: prints its state on one line, serves, and ends with status 0 on SIGTERM
# (Ctrl+C on Windows), within 2 s even while a client reads nothing of a large snapshot or while
# requests keep coming.
set -euo pipefail
# The program, after the emulator that runs it when there is one (wine for the Windows build).
binaire=("$@")
emule=$([ ${#binaire[@]} -gt 1 ] && echo 1 || echo 0)
dossier=$(mktemp -d)
pid=
trap 'exec 3>&- 2>/dev/null || true; rm -rf "$dossier"; [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null || true' EXIT

# About 20 MB of records: far more than the socket buffers of a reader that stalls.
nombre=100000
[ "$emule" -eq 1 ] && nombre=10
awk -v nombre="$nombre" 'BEGIN {
  printf "{\"structure\":{\"nomOrganisme\":\"Maquis Essai\"},\"comptes\":[{\"id\":\"c1\",\"identifiant\":\"essai\",";
  printf "\"actif\":true,\"role\":\"operateur\",\"pin_hash_hex\":\"1234\"}],\"tables\":{\"carte_plats\":[";
  for (i = 0; i < nombre; i++)
    printf "%s{\"id\":\"p%d\",\"libelle\":\"Poulet braisé, alloco et sauce piment numéro %d\",\"montant\":3500,\"version_enregistrement\":1,\"notes\":\"%0100d\"}", (i ? "," : ""), i, i, i;
  printf "]}}";
}' >"$dossier/instantane.json"

demarrer() {
  XDG_DATA_HOME="$dossier/donnees" "${binaire[@]}" --serveur-wifi --adresse 127.0.0.1 --port 0 \
    --instantane "$dossier/instantane.json" >"$dossier/sortie" &
  pid=$!
  for _ in $(seq 100); do [ -s "$dossier/sortie" ] && break; sleep 0.1; done
  ligne=$(head -n 1 "$dossier/sortie")
  echo "$ligne" | grep -q '"actif":true' || { echo "état inattendu : $ligne"; exit 1; }
  port=$(echo "$ligne" | sed -E 's/.*"port":([0-9]+).*/\1/')
}

# Sends SIGTERM and checks that the process ends by itself with status 0 within 2 s.
arreter_a_temps() {
  local debut fin statut
  debut=$(date +%s%N)
  kill -TERM "$pid"
  for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  fin=$(date +%s%N)
  if kill -0 "$pid" 2>/dev/null; then echo "$1 : toujours en vie 2 s après SIGTERM"; exit 1; fi
  statut=0
  wait "$pid" || statut=$?
  pid=
  [ "$statut" -eq 0 ] || { echo "$1 : code de sortie $statut"; exit 1; }
  echo "$1 : arrêt en $(((fin - debut) / 1000000)) ms"
}

demarrer
reponse=$(curl -s --max-time 5 "http://127.0.0.1:$port/api/wifi/info")
echo "$reponse" | grep -q '"structure_nom":"Maquis Essai"' || { echo "réponse inattendue : $reponse"; exit 1; }
# Windows has no SIGTERM: under wine, SIGINT arrives as the console's Ctrl+C; wine's own pace is
# not measured, and the hostile clients are left to the native run.
if [ "$emule" -eq 1 ]; then
  kill -INT "$pid"
  statut=0
  wait "$pid" || statut=$?
  pid=
  [ "$statut" -eq 0 ] || { echo "code de sortie $statut"; exit 1; }
  "${binaire[@]}" --serveur-wifi --port 70000 2>/dev/null && { echo "port 70000 accepté"; exit 1; }
  echo "ok"
  exit 0
fi
jeton=$(curl -s --max-time 5 -X POST "http://127.0.0.1:$port/api/wifi/login" -d '{"identifiant":"essai","pin_hash_hex":"1234"}' |
  sed -E 's/.*"token":"([0-9a-f]+)".*/\1/')
[ ${#jeton} -eq 64 ] || { echo "connexion impossible"; exit 1; }
# A phone whose browser was suspended halfway through the snapshot: it asked, and reads nothing.
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /api/wifi/snapshot HTTP/1.1\r\nAuthorization: Bearer %s\r\n\r\n' "$jeton" >&3
sleep 1
arreter_a_temps "lecteur bloqué"
exec 3>&-

# Requests still coming in when the signal arrives.
demarrer
if command -v wrk >/dev/null; then
  wrk -t2 -c64 -d4s "http://127.0.0.1:$port/api/wifi/info" >/dev/null 2>&1 &
  charge=$!
  sleep 2
  arreter_a_temps "sous charge"
  wait "$charge" || true
fi

"${binaire[@]}" --serveur-wifi --port 70000 2>/dev/null && { echo "port 70000 accepté"; exit 1; }
echo "ok"
