#!/usr/bin/env bash
# The Windows executable started without options, under wine: it serves the interface on its fixed
# port, opens its one-time address in "Microsoft Edge" (here a stand-in that writes its command line,
# found through the registry's App Paths) with the profile in its data folder, and ends with status 0
# when that window has closed. Arguments: the executable, the stand-in.
set -euo pipefail
executable="$1"
faux_edge="$2"
dossier=$(mktemp -d)
cle='HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\msedge.exe'
trap 'wine reg delete "$cle" /f >/dev/null 2>&1 || true; rm -rf "$dossier"' EXIT
wine reg add "$cle" /ve /d "$(winepath -w "$faux_edge")" /f >/dev/null 2>&1

statut=0
KALUMO_FAUX_EDGE_SORTIE="$(winepath -w "$dossier/ligne.txt")" timeout 60 wine "$executable" \
  >"$dossier/sortie" 2>"$dossier/erreurs" || statut=$?
[ "$statut" -eq 0 ] || { echo "code de sortie $statut : $(cat "$dossier/sortie" "$dossier/erreurs")"; exit 1; }
adresse=$(sed -n 's|^KALUMO Sobalo : \(http://127\.0\.0\.1:47830/?ouverture=[0-9a-f]\{64\}\)\r\?$|\1|p' "$dossier/sortie")
[ -n "$adresse" ] || { echo "sortie : $(cat "$dossier/sortie")"; exit 1; }
ligne=$(cat "$dossier/ligne.txt")
for attendu in " --app=$adresse " '\com.kalumo.sobalo\navigateur' ' --window-size=1200,800'; do
  [[ "$ligne" == *"$attendu"* ]] || { echo "ligne de commande de Edge : $ligne (attendu : $attendu)"; exit 1; }
done
echo "ok : $ligne"
