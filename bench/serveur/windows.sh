#!/usr/bin/env bash
# /api/wifi/info under wrk, in one run: the Linux executable's --serveur-wifi, then the Windows one's
# under wine, both on 127.0.0.1, and their ratio. Needs `make windows` and the wine folder that
# `make test` prepares. LINUX=… WINDOWS=… measure other builds of the same mode (the test server
# kalumo-serveur-wifi-essai of each build, or an earlier build) in the same conditions.
set -euo pipefail
racine=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX="$racine/build-windows/wine" WINEDEBUG=-all
duree=${DUREE:-10s}
connexions=${CONNEXIONS:-50}
dossier=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null; rm -rf "$dossier"' EXIT

mesurer() {
  local nom=$1
  shift
  : >"$dossier/etat"
  "$@" --serveur-wifi --adresse 127.0.0.1 --port 0 >"$dossier/etat" 2>/dev/null &
  pid=$!
  for _ in $(seq 150); do [ -s "$dossier/etat" ] && break; sleep 0.1; done
  local port
  port=$(sed -E 's/.*"port":([0-9]+).*/\1/' "$dossier/etat")
  curl -s --max-time 5 "http://127.0.0.1:$port/api/wifi/info" >/dev/null # warm
  local debit
  debit=$(wrk -t2 -c"$connexions" -d"$duree" "http://127.0.0.1:$port/api/wifi/info" |
    sed -nE 's/^Requests\/sec: +([0-9.]+).*/\1/p')
  echo "$nom : $debit req/s (/api/wifi/info, wrk -c$connexions -d$duree)"
  debits+=("$debit")
  kill -TERM "$pid" # a graphical program under wine has no console to take Ctrl+C
  wait "$pid" || true
  pid=
}

debits=()
echo "Charge de la machine avant : $(cut -d' ' -f1-3 /proc/loadavg)"
wineserver -p || true # already running: it is used as it is
mesurer "Linux" "${LINUX:-$racine/build/src/kalumo-sobalo}"
mesurer "Windows sous wine" wine "${WINDOWS:-$racine/build-windows/src/kalumo-sobalo.exe}"
wineserver -k || true
awk -v w="${debits[1]}" -v l="${debits[0]}" 'BEGIN { printf "Windows sous wine / Linux : %.2f (cible >= 0.5)\n", w / l }'
echo "Charge de la machine après : $(cut -d' ' -f1-3 /proc/loadavg)"
