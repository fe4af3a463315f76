// The backup dialog hosted by the root: export under a passphrase, or restore a chosen file after
// saying what it holds and what it replaces. Long steps show their progress; the page stays usable.
import { useEffect, useRef, useState } from 'preact/hooks';
import { catalogueModules } from '../core/catalogue';
import { base64DepuisTexteAscii, LONGUEUR_MIN_PHRASE } from '../core/fichierSauvegarde';
import {
  exporterSauvegarde,
  ouvrirSauvegarde,
  type ApercuRestauration,
  type BilanRestauration,
} from '../core/sauvegarde';
import { dateDuJour } from '../core/temps';
import { creerCedeur } from '../core/tranches';
import { executer, type Auteur } from '../core/operations';
import { usePiegeFocus } from '../commun/usePiegeFocus';
import { enregistrerFichierLocal } from '../documents/fichiers';

export type EtatDialogueSauvegarde = { mode: 'export' } | { mode: 'restauration'; fichier: File };

interface Props {
  etat: EtatDialogueSauvegarde;
  structure: unknown;
  auteur: Auteur;
  onFermer: () => void;
  /** The dialog is working: it must not be closed meanwhile. */
  onOccupe: (occupe: boolean) => void;
  /** Export finished (saved or refused by the host): the message for the settings screen. */
  onExporte: (message: string) => void;
  onRestaure: (bilan: BilanRestauration) => void;
}

/** A backup file larger than this is refused before being read. */
const TAILLE_MAX_FICHIER = 512 * 1024 * 1024;

const MESSAGE_PHRASE = 'La phrase secrète doit contenir au moins 6 caractères.';

const grouper = (n: number) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, '\u00a0');
const fiches = (n: number) => `${grouper(n)} fiche${n > 1 ? 's' : ''}`;

/** The sentence that asks for confirmation before a restore replaces the stores. */
export function texteConfirmation(
  a: Pick<ApercuRestauration, 'exporteLe' | 'fichesSauvegarde' | 'fichesActuelles'>,
): string {
  const date = Number.isFinite(Date.parse(a.exporteLe)) ? ` du ${dateDuJour(new Date(a.exporteLe))}` : '';
  const remplacees =
    a.fichesActuelles === 0
      ? 'ces modules sont vides pour le moment.'
      : a.fichesActuelles === 1
        ? 'la fiche actuelle de ces modules sera remplacée.'
        : `les ${fiches(a.fichesActuelles)} actuelles de ces modules seront remplacées.`;
  return `Cette sauvegarde${date} contient ${fiches(a.fichesSauvegarde)} ; ${remplacees}`;
}

export function DialogueSauvegarde({
  etat,
  structure,
  auteur,
  onFermer,
  onOccupe,
  onExporte,
  onRestaure,
}: Props) {
  const [phrase, setPhrase] = useState('');
  const [erreur, setErreur] = useState('');
  const [travail, setTravail] = useState<{ etape: string; fraction: number | null } | null>(null);
  const [apercu, setApercu] = useState<ApercuRestauration | null>(null);
  const export_ = etat.mode === 'export';

  useEffect(() => onOccupe(travail !== null), [travail !== null]);
  useEffect(() => () => onOccupe(false), []);

  const progression = (etape: string, fraction: number) => setTravail({ etape, fraction });

  async function exporter() {
    const r = await exporterSauvegarde(structure, phrase, { progression });
    if (!r.ok) throw new Error(r.message);
    setTravail({ etape: 'Enregistrement du fichier…', fraction: null });
    const contenu = await base64DepuisTexteAscii(r.valeur.texte, creerCedeur());
    const res = await enregistrerFichierLocal(r.valeur.nomFichier, 'application/json', contenu, false);
    onExporte(res.ok ? `Sauvegarde chiffrée AES-256-GCM créée. ${res.message}` : res.message);
  }

  async function ouvrir(fichier: File) {
    if (fichier.size > TAILLE_MAX_FICHIER) {
      throw new Error('Ce fichier est trop volumineux pour être une sauvegarde (plus de 512 Mo).');
    }
    setTravail({ etape: 'Lecture du fichier…', fraction: null });
    const r = await ouvrirSauvegarde(await fichier.text(), phrase, { progression });
    if (!r.ok) throw new Error(r.message);
    setApercu(r.valeur);
  }

  async function restaurer(a: ApercuRestauration) {
    const r = await executer({ type: 'sauvegarde.restaurer', contenu: a.contenu, progression }, auteur);
    if (!r.ok) throw new Error(r.message);
    onRestaure(r.valeur);
  }

  async function lancer(etape: () => Promise<void>) {
    setErreur('');
    setTravail({ etape: 'Préparation…', fraction: null });
    try {
      await etape();
    } catch (e) {
      setErreur(e instanceof Error && e.message ? e.message : 'Échec de la sauvegarde.');
    } finally {
      setTravail(null);
    }
  }

  function soumettre(e: Event) {
    e.preventDefault();
    if (travail) return;
    if (apercu) {
      void lancer(() => restaurer(apercu));
      return;
    }
    if (phrase.length < LONGUEUR_MIN_PHRASE) {
      setErreur(MESSAGE_PHRASE);
      return;
    }
    void lancer(etat.mode === 'export' ? exporter : () => ouvrir(etat.fichier));
  }

  const boite = useRef<HTMLDivElement>(null);
  usePiegeFocus(boite, travail ? undefined : onFermer);

  const titre = export_ ? 'Exporter une sauvegarde chiffrée' : 'Restaurer une sauvegarde chiffrée';
  const modules = apercu?.tables.map((t) => catalogueModules.find((m) => m.table === t)?.nomCourt ?? t);
  return (
    <div class="kalumo-voile">
      <div
        ref={boite}
        class="kalumo-carte kalumo-dialogue kalumo-dialogue-sauvegarde"
        role="dialog"
        aria-modal="true"
        aria-label="Sauvegarde chiffrée AES-256-GCM"
        data-testid="dialogue-sauvegarde"
      >
        <form onSubmit={soumettre}>
          <h3>{titre}</h3>
          <p class="kalumo-discret">
            Chiffrement local AES-256-GCM (PBKDF2 600 000 itérations). Conservez soigneusement cette phrase
            secrète.
          </p>
          {apercu ? (
            <div class="kalumo-avertissement" role="alert" data-testid="confirmation-restauration">
              <p>
                <strong>{texteConfirmation(apercu)}</strong>
              </p>
              <p class="kalumo-discret">{`Modules restaurés : ${modules!.join(', ')}.`}</p>
              <p class="kalumo-discret">
                Les comptes, le journal et les résultats de formation ne changent pas.
              </p>
            </div>
          ) : (
            <label class="kalumo-champ">
              <span>Phrase secrète *</span>
              <input
                type="password"
                data-focus-initial
                autoComplete={export_ ? 'new-password' : 'current-password'}
                placeholder="6 caractères minimum"
                value={phrase}
                disabled={travail !== null}
                data-testid="phrase-sauvegarde"
                onInput={(e) => {
                  setPhrase(e.currentTarget.value);
                  setErreur('');
                }}
              />
            </label>
          )}
          {erreur && (
            <p class="kalumo-erreur" role="alert" data-testid="erreur-sauvegarde">
              {erreur}
            </p>
          )}
          {travail && (
            <div class="kalumo-progression" role="status" aria-live="polite">
              <span>{travail.etape}</span>
              <progress max={1} value={travail.fraction ?? undefined} />
            </div>
          )}
          <div class="kalumo-dialogue-actions">
            <button type="button" onClick={onFermer} disabled={travail !== null}>
              Annuler
            </button>
            <button
              type="submit"
              class={apercu ? 'kalumo-destructif' : 'kalumo-primaire'}
              disabled={travail !== null}
            >
              {export_
                ? 'Chiffrer et enregistrer'
                : apercu
                  ? 'Remplacer par la sauvegarde'
                  : 'Déchiffrer et restaurer'}
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}
