# Sourced by the server benchmarks: builds the given targets with the test server, starts the server
# alone on 127.0.0.1 with a 5 000-record snapshot in a temporary folder (removed at exit, the server
# stopped), and logs in. Sets `racine`, `construction`, `dossier`, `pid`, `port`, `base` and `jeton`.
# Usage: . bench/serveur/serveur_essai.sh; demarrer_serveur_essai [more build targets]
# SERVEUR_ESSAI=<a copy of the test server> measures another build of it (an earlier one, say) in
# the same conditions; nothing is built then, the tools of `build` are used as they are.
racine=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
construction="$racine/build"
mesures="$construction/tests/host/collaboration/mesures-serveur-wifi"

demarrer_serveur_essai() {
  if [ -z "${SERVEUR_ESSAI:-}" ]; then
    cmake -S "$racine" -B "$construction" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$construction" -j2 --target kalumo-serveur-wifi-essai mesures-serveur-wifi "$@" \
      -- --no-print-directory >/dev/null
  fi

  dossier=$(mktemp -d)
  pid=
  trap nettoyer EXIT
  "$mesures" --instantane 5000 "$dossier/instantane.json"
  XDG_DATA_HOME="$dossier/donnees" "${SERVEUR_ESSAI:-$construction/tests/host/collaboration/kalumo-serveur-wifi-essai}" \
    --serveur-wifi --adresse 127.0.0.1 --port 0 --instantane "$dossier/instantane.json" >"$dossier/etat" &
  pid=$!
  for _ in $(seq 100); do [ -s "$dossier/etat" ] && break; sleep 0.1; done
  port=$(sed -E 's/.*"port":([0-9]+).*/\1/' "$dossier/etat")
  base="http://127.0.0.1:$port"
  jeton=$(curl -s -X POST "$base/api/wifi/login" -d '{"identifiant":"banc","pin_hash_hex":"1234abcd"}' |
    sed -E 's/.*"token":"([0-9a-f]+)".*/\1/')
  [ ${#jeton} -eq 64 ] || { echo "connexion impossible"; exit 1; }
}

nettoyer() {
  if declare -F arreter_nginx >/dev/null; then arreter_nginx; fi
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$dossier"
}
