#!/usr/bin/env bash
# Runs one Windows test suite under wine. Now and then, on a fresh prefix, wine ends a program before
# it prints anything (no output at all, a failure status, within a few milliseconds): a suite that
# ran prints at least its header, so only that case is tried once more, saying so, with wine's own
# errors shown the second time.
set -uo pipefail
sortie=$(mktemp)
trap 'rm -f "$sortie"' EXIT

# Into a file, not a pipe: the services wine starts with the program inherit its output and would
# hold a pipe open long after it ends.
lancer() {
    wine "$@" >"$sortie" 2>&1
    statut=$?
    cat "$sortie"
}

lancer "$@"
if [ "$statut" -ne 0 ] && [ ! -s "$sortie" ]; then
    echo "wine a arrêté $(basename "$1") avant sa première ligne (code $statut) : nouvel essai"
    WINEDEBUG=err+all lancer "$@"
fi
exit "$statut"
