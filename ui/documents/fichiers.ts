// Every file the interface produces leaves through here: saved by the host on the main device, or
// downloaded by the browser elsewhere (a collaborator's phone).
import { nomDossierApplication, pontHote, type PorteeHote } from '../core/hote';

export interface ResultatEnregistrement {
  ok: boolean;
  /** Full path on the main device, or the file name after a browser download; absent on failure. */
  chemin?: string;
  message: string;
}

/** How long the temporary object address of a download stays valid. */
const DELAI_LIBERATION_MS = 1500;

/** Base64 characters decoded between two yields to the page (a multiple of 4). */
const TRANCHE_DECODAGE = 1 << 20;

/** Decodes by slices so that a large PDF never freezes the page. */
async function octetsDepuisBase64(contenuBase64: string): Promise<Uint8Array<ArrayBuffer>> {
  const propre = contenuBase64.replace(/\s/g, '');
  const sansRemplissage = propre.replace(/=+$/, '');
  const octets = new Uint8Array(Math.floor((sansRemplissage.length * 3) / 4));
  let position = 0;
  for (let debut = 0; debut < propre.length; debut += TRANCHE_DECODAGE) {
    if (debut > 0) await new Promise((r) => setTimeout(r, 0));
    const binaire = atob(propre.slice(debut, debut + TRANCHE_DECODAGE));
    for (let i = 0; i < binaire.length; i++) octets[position++] = binaire.charCodeAt(i);
  }
  return octets;
}

async function telecharger(
  nomFichier: string,
  typeMime: string,
  contenuBase64: string,
): Promise<ResultatEnregistrement> {
  try {
    const url = URL.createObjectURL(new Blob([await octetsDepuisBase64(contenuBase64)], { type: typeMime }));
    const lien = document.createElement('a');
    lien.href = url;
    lien.download = nomFichier;
    lien.style.display = 'none';
    document.body.appendChild(lien);
    lien.click();
    lien.remove();
    setTimeout(() => URL.revokeObjectURL(url), DELAI_LIBERATION_MS);
    return { ok: true, chemin: nomFichier, message: `Fichier « ${nomFichier} » téléchargé.` };
  } catch (e) {
    return { ok: false, message: `Échec du téléchargement : ${e instanceof Error ? e.message : String(e)}` };
  }
}

/**
 * The host never replaces a file: when the name is taken it saves under "name (2).ext", "name (3).ext"…
 * and returns the path it used, which the message then names.
 */
function messageEnregistrement(demande: string, chemin: string): string {
  const nom = chemin.split(/[\\/]/).pop() ?? chemin;
  const numerote = / \(\d+\)(\.[^.]*)?$/;
  if (numerote.test(nom) && !numerote.test(demande))
    return `Un fichier « ${demande} » existait déjà : enregistré sous le nom « ${nom} » dans : ${chemin}`;
  return `Fichier enregistré dans : ${chemin}`;
}

/** Saves a file (Base64 content) into the application folder, or downloads it outside the host. */
export async function enregistrerFichierLocal(
  nomFichier: string,
  typeMime: string,
  contenuBase64: string,
  ouvrirApres = false,
  portee?: PorteeHote,
): Promise<ResultatEnregistrement> {
  const pont = pontHote(portee);
  if (!pont) return telecharger(nomFichier, typeMime, contenuBase64);
  try {
    const chemin = String(
      await pont('enregistrer_fichier_local', {
        dossierApp: nomDossierApplication(),
        nomFichier,
        contenuBase64,
        ouvrirApres,
      }),
    );
    return { ok: true, chemin, message: messageEnregistrement(nomFichier, chemin) };
  } catch (e) {
    return {
      ok: false,
      message: `Échec d'enregistrement Windows : ${e instanceof Error ? e.message : String(e)}`,
    };
  }
}
