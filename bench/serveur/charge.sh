#!/usr/bin/env bash
# Load benchmark of the collaboration server (--serveur-wifi on 127.0.0.1) with wrk: GET /api/wifi/info
# side by side with nginx serving the same bytes (when nginx is installed; `make bench` installs it),
# in turns so that both see the same load of the machine, then the snapshot, the changes, and the
# snapshot and idle-connection measures. Prints figures; asserts nothing.
# Usage: bench/serveur/charge.sh        (DUREE=10s by default, CONNEXIONS=32, TOURS=2)
set -euo pipefail
duree=${DUREE:-10s}
connexions=${CONNEXIONS:-32}
tours=${TOURS:-2}
. "$(dirname "$0")/serveur_essai.sh"
. "$(dirname "$0")/nginx_temoin.sh"
demarrer_serveur_essai

taille=$(curl -s -H "Authorization: Bearer $jeton" "$base/api/wifi/snapshot" | wc -c)
curl -s -o "$dossier/info.json" "$base/api/wifi/info"
demarrer_nginx /api/wifi/info "$dossier/info.json" "application/json; charset=utf-8"

debit() { sed -nE 's/^Requests\/sec: +([0-9.]+).*/\1/p'; }
# Processor time (user and system, in clock ticks) of the given processes so far.
temps_cpu() { for p in "$@"; do cut -d' ' -f14,15 "/proc/$p/stat"; done | awk '{ t += $1 + $2 } END { print t }'; }
# Runs wrk on /api/wifi/info of a base address and prints "rate µs-per-request": the processor time
# the server (the given processes) spent per answer, which the other work on the machine changes
# far less than the rate.
info() {
  local base_url=$1
  shift
  local avant sortie apres
  avant=$(temps_cpu "$@")
  sortie=$(wrk -t2 -c"$connexions" -d"$duree" "$base_url/api/wifi/info")
  apres=$(temps_cpu "$@")
  awk -v d="$(echo "$sortie" | debit)" -v n="$(echo "$sortie" | sed -nE 's/^ *([0-9]+) requests in.*/\1/p')" \
    -v t=$((apres - avant)) -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%s %.0f\n", d, n ? t * 1e6 / hz / n : 0 }'
}
echo "Serveur collaboration, $connexions connexions, $duree par mesure (wrk, 127.0.0.1)"
echo "Charge de la machine avant : $(cut -d' ' -f1-3 /proc/loadavg)"
somme_serveur=0
somme_nginx=0
cpu_serveur=0
cpu_nginx=0
for tour in $(seq "$tours"); do
  read -r serveur us_serveur < <(info "$base" "$pid")
  somme_serveur=$(awk -v a="$somme_serveur" -v b="$serveur" 'BEGIN { print a + b }')
  cpu_serveur=$((cpu_serveur + us_serveur))
  if [ -n "$port_nginx" ]; then
    # nginx's master and its workers.
    read -r nginx us_nginx < <(info "http://127.0.0.1:$port_nginx" $(cat "$dossier/nginx/nginx.pid") $(pgrep -P "$(cat "$dossier/nginx/nginx.pid")"))
    somme_nginx=$(awk -v a="$somme_nginx" -v b="$nginx" 'BEGIN { print a + b }')
    cpu_nginx=$((cpu_nginx + us_nginx))
    echo "GET /api/wifi/info, tour $tour : $serveur req/s ($us_serveur µs de processeur par requête), nginx $nginx req/s ($us_nginx µs)"
  else
    echo "GET /api/wifi/info, tour $tour : $serveur req/s ($us_serveur µs de processeur par requête; nginx absent)"
  fi
done
if [ -n "$port_nginx" ]; then
  awk -v a="$somme_serveur" -v b="$somme_nginx" -v ca="$cpu_serveur" -v cb="$cpu_nginx" -v o="$(wc -c <"$dossier/info.json")" 'BEGIN {
    printf "GET /api/wifi/info / nginx (%d octets) : %.2f (cible >= 0.5); processeur par requête : %.2f fois celui de nginx\n", o, a / b, ca / cb }'
fi
echo "Charge de la machine après : $(cut -d' ' -f1-3 /proc/loadavg)"
[ "${INFO_SEULEMENT:-0}" = 1 ] && exit 0
instantane=$(wrk -t2 -c"$connexions" -d"$duree" -H "Authorization: Bearer $jeton" "$base/api/wifi/snapshot" | debit)
echo "GET /api/wifi/snapshot (5000 fiches, $((taille / 1024)) Kio) : $instantane req/s"
mutation=$(JETON="$jeton" wrk -t2 -c"$connexions" -d"$duree" -s "$racine/bench/serveur/mutation.lua" "$base/api/wifi/mutate" | debit)
attente=$(grep -o '"type":"upsert"' "$dossier"/donnees/KALUMO/*/wifi_state.json | wc -l)
echo "POST /api/wifi/mutate                       : $mutation req/s (cible >= 1000; $attente changements en attente à la fin)"
"$mesures"
