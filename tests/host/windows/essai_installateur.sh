#!/usr/bin/env bash
# The setup file under wine, as an owner would use it: a silent install for the current user puts the
# program, its Start-menu and desktop shortcuts and its entry in « Applications et fonctionnalités »;
# the installed program is a graphical program carrying its icon and version resource, and answers
# --aide through a pipe and --serveur-wifi on 127.0.0.1; a second install over the first keeps a file of
# the restaurant's data, and so does the silent uninstall, which removes the program, its folder, its
# shortcuts and its entry. Arguments: the setup file, the version it must carry.
set -euo pipefail
installateur="$1"
version="$2"
# wine's menu builder would copy the Start-menu shortcut into this machine's own menus.
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
cle='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.kalumo.sobalo'
travail=$(mktemp -d)
serveur=

echec() {
  echo "$*"
  exit 1
}
dossier_unix() { winepath -u "$(wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r')" 2>/dev/null; }

local_unix=$(dossier_unix LOCALAPPDATA)
dossier="$local_unix/Programs/KALUMO Sobalo"
dossier_w=$(winepath -w "$dossier" 2>/dev/null)
programme="$dossier/kalumo-sobalo.exe"
menu="$(dossier_unix APPDATA)/Microsoft/Windows/Start Menu/Programs/KALUMO Sobalo.lnk"
bureau="$(dossier_unix USERPROFILE)/Desktop/KALUMO Sobalo.lnk"
donnee="$local_unix/com.kalumo.sobalo/navigateur/essai-installateur.txt"

nettoyer() {
  [ -n "$serveur" ] && kill -TERM "$serveur" 2>/dev/null
  if [ -f "$dossier/desinstaller.exe" ]; then
    wine "$dossier/desinstaller.exe" /S "_?=$dossier_w" >/dev/null 2>&1 || true
    rm -f "$dossier/desinstaller.exe"
    rmdir "$dossier" 2>/dev/null || true
  fi
  rm -f "$donnee"
  rm -rf "$travail"
}
trap nettoyer EXIT

taille=$(stat -c %s "$installateur")
[ "$taille" -le $((6 * 1024 * 1024)) ] || echec "fichier d'installation de $taille octets (6 Mo au plus)"

# First install.
wine "$installateur" /S >/dev/null 2>&1 || echec "l'installation silencieuse a échoué"
for fichier in "$programme" "$dossier/desinstaller.exe" "$menu" "$bureau"; do
  [ -f "$fichier" ] || echec "absent après l'installation : $fichier"
done

# The entry of « Applications et fonctionnalités ».
entree=$(wine reg query "$cle" 2>/dev/null | tr -d '\r' | tr -s ' \t' ' ')
for attendu in \
  " DisplayName REG_SZ KALUMO Sobalo" \
  " DisplayVersion REG_SZ $version" \
  " Publisher REG_SZ KALUMO" \
  " DisplayIcon REG_SZ $dossier_w\\kalumo-sobalo.exe,0" \
  " InstallLocation REG_SZ $dossier_w" \
  " UninstallString REG_SZ \"$dossier_w\\desinstaller.exe\"" \
  " QuietUninstallString REG_SZ \"$dossier_w\\desinstaller.exe\" /S" \
  " EstimatedSize REG_DWORD 0x"; do
  grep -qF -- "$attendu" <<<"$entree" || echec "entrée de désinstallation : « $attendu » manque dans :$entree"
done

# A graphical program (no console window on a double-click), with its icon in the sizes Windows shows.
entete=$(x86_64-w64-mingw32-objdump -p "$programme")
grep -q 'Subsystem.*(Windows GUI)' <<<"$entete" || echec "kalumo-sobalo.exe n'est pas un programme graphique"
wrestool -x -t 14 "$programme" >"$travail/icone.ico"
tailles=$(icotool -l "$travail/icone.ico" | sed -E 's/.*--width=([0-9]+).*/\1/' | tr '\n' ' ')
[ "$tailles" = "16 24 32 48 64 128 256 " ] || echec "tailles de l'icône : $tailles"

# The version resource: its fixed numbers and its texts.
wrestool -x --raw -t 16 "$programme" >"$travail/version.bin"
python3 - "$travail/version.bin" "$version" <<'PYTHON' || exit 1
import struct, sys

def lire(d, pos):
    """One node of VS_VERSIONINFO: its key, its value, its children, and its length."""
    longueur, longueur_valeur, texte = struct.unpack_from("<HHH", d, pos)
    fin_cle = pos + 6
    while d[fin_cle:fin_cle + 2] != b"\0\0":
        fin_cle += 2
    cle = d[pos + 6:fin_cle].decode("utf-16-le")
    debut = (fin_cle + 2 + 3) & ~3
    fin = debut + (longueur_valeur * 2 if texte else longueur_valeur)
    valeur = d[debut:fin].decode("utf-16-le").rstrip("\0") if texte else d[debut:fin]
    enfants, suivant = [], (fin + 3) & ~3
    while suivant < pos + longueur:
        enfant, taille = lire(d, suivant)
        enfants.append(enfant)
        suivant = (suivant + taille + 3) & ~3
    return (cle, valeur, enfants), longueur

(racine, fixe, blocs), _ = lire(open(sys.argv[1], "rb").read(), 0)
version = sys.argv[2]
signature, _, ms, ls = struct.unpack_from("<IIII", fixe)
numeros = f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
textes = {cle: valeur for bloc in blocs if bloc[0] == "StringFileInfo"
          for table in bloc[2] for cle, valeur, _ in table[2]}
attendus = {
    "ProductName": "KALUMO Sobalo",
    "ProductVersion": version,
    "FileVersion": version,
    "CompanyName": "KALUMO",
    "FileDescription": "KALUMO Sobalo — gestion hors ligne du restaurant",
    "OriginalFilename": "kalumo-sobalo.exe",
}
erreurs = [f"{cle} : {textes.get(cle)!r}, attendu {valeur!r}"
           for cle, valeur in attendus.items() if textes.get(cle) != valeur]
if racine != "VS_VERSION_INFO" or signature != 0xFEEF04BD or numeros != version + ".0":
    erreurs.append(f"numéros {numeros}, attendu {version}.0")
if erreurs:
    print("ressource de version : " + " ; ".join(erreurs))
    sys.exit(1)
PYTHON

# Its output reaches a pipe: --aide, then the collaboration server's state line.
aide=$(wine "$programme" --aide 2>&1 | head -n 1 | tr -d '\r')
[[ "$aide" == "KALUMO Sobalo $version — "* ]] || echec "--aide : « $aide »"
wine "$programme" --serveur-wifi --adresse 127.0.0.1 --port 0 >"$travail/etat" 2>"$travail/erreurs" &
serveur=$!
for _ in $(seq 600); do
  grep -q '"actif":true' "$travail/etat" && break
  kill -0 "$serveur" 2>/dev/null || break
  sleep 0.1
done
port=$(sed -nE 's/.*"port":([0-9]+).*/\1/p' "$travail/etat")
[ -n "$port" ] || echec "--serveur-wifi : $(cat "$travail/etat" "$travail/erreurs")"
info=$(curl -s --max-time 10 "http://127.0.0.1:$port/api/wifi/info")
[[ "$info" == *"\"app_version\":\"$version\""* ]] || echec "/api/wifi/info : $info"
# A graphical program started by wine from this shell has no console, so no Ctrl+C: wine ends it.
kill -TERM "$serveur"
wait "$serveur" || true
serveur=

# A second install over the first keeps the restaurant's data.
mkdir -p "$(dirname "$donnee")"
echo "base du restaurant" >"$donnee"
wine "$installateur" /S >/dev/null 2>&1 || echec "la seconde installation a échoué"
for fichier in "$programme" "$donnee"; do
  [ -f "$fichier" ] || echec "absent après la seconde installation : $fichier"
done

# The silent uninstall, as « Applications et fonctionnalités » runs it. It finishes in a copy of itself,
# which removes the folder, then the shortcuts, then the entry: the entry, last to go, is waited for.
wine "$dossier/desinstaller.exe" /S >/dev/null 2>&1 || echec "la désinstallation silencieuse a échoué"
for _ in $(seq 120); do
  wine reg query "$cle" >/dev/null 2>&1 || break
  sleep 0.5
done
for fichier in "$dossier" "$menu" "$bureau"; do
  [ ! -e "$fichier" ] || echec "reste après la désinstallation : $fichier"
done
! wine reg query "$cle" >/dev/null 2>&1 || echec "l'entrée de désinstallation reste"
[ "$(cat "$donnee")" = "base du restaurant" ] || echec "la désinstallation a effacé les données du restaurant"
echo "ok : installé, mis à jour et désinstallé ($taille octets)"
