#!/usr/bin/env bash
# Soak benchmark of the collaboration server (--serveur-wifi on 127.0.0.1): wrk measures
# GET /api/wifi/info alone, then for DUREE seconds while 200 hostile clients (trickling heads, stalled
# readers of a 5 000-record snapshot, half-closed sockets, oversized bodies) keep reconnecting. Prints
# req/s and p99 latency of both runs, the server's peak memory, and its threads, descriptors and
# connections before and after. Asserts nothing.
# Usage: bench/serveur/endurance.sh     (DUREE=300 seconds, TEMOIN=60 seconds, HOSTILES=200)
set -euo pipefail
duree=${DUREE:-300}
temoin=${TEMOIN:-60}
nombre=${HOSTILES:-200}
. "$(dirname "$0")/serveur_essai.sh"
hostiles="$construction/tests/host/collaboration/clients-hostiles"
demarrer_serveur_essai clients-hostiles

etat_processus() {
  local fils descripteurs connexions
  fils=$(ls "/proc/$pid/task" | wc -l)
  descripteurs=$(ls "/proc/$pid/fd" | wc -l)
  connexions=$(ss -Htn state established "( sport = :$port )" | wc -l)
  echo "$1 : $fils fils, $descripteurs descripteurs, $connexions connexions établies"
}
mesure() {
  wrk -t2 -c32 -d"$1"s --latency "$base/api/wifi/info" >"$dossier/wrk"
  debit=$(sed -nE 's/^Requests\/sec: +([0-9.]+).*/\1/p' "$dossier/wrk")
  p99=$(sed -nE 's/^ +99% +([0-9.]+[a-z]+).*/\1/p' "$dossier/wrk")
  echo "$2 : $debit req/s, p99 $p99"
}

echo "Endurance du serveur de collaboration (127.0.0.1, wrk 2 fils 32 connexions sur /api/wifi/info)"
etat_processus "Au départ"
mesure "$temoin" "Sans clients hostiles (${temoin} s)"
"$hostiles" "$port" "$jeton" "$((duree + 5))" "$nombre" >"$dossier/hostiles" &
hostile=$!
sleep 5
etat_processus "Avec $nombre clients hostiles"
mesure "$duree" "Avec $nombre clients hostiles (${duree} s)"
wait "$hostile"
cat "$dossier/hostiles"
# Every connection ends within the server's deadlines (5 s without progress, 500 ms to close).
sleep 7
etat_processus "Après leur départ"
echo "Mémoire maximale du serveur : $(sed -nE 's/^VmHWM:\s+//p' "/proc/$pid/status")"
debut=$(date +%s%N)
kill -TERM "$pid"
statut=0
wait "$pid" || statut=$?
pid=
echo "Arrêt sur SIGTERM : $((($(date +%s%N) - debut) / 1000000)) ms, code $statut"
