// Settings screen: company identity, document visuals, form display (orientations, backups and samples
// join it from their own subsystems).
import { CarteOrientation } from '../documents/CarteOrientation';
import { useEffect, useRef, useState } from 'preact/hooks';
import { ActionsSauvegarde, type ProprietesSauvegarde } from './ActionsSauvegarde';
import type { ReglagesFormulaire } from './apparence';
import { CarteAffichage } from './CarteAffichage';
import { CarteImprimantes } from '../impression/CarteImprimantes';
import { ChampsCoordonnees } from './ChampsCoordonnees';
import type { Resultat } from '../core/resultat';
import { lireImage, MESSAGE_CHAMPS_A_CORRIGER, MESSAGE_ENREGISTREE } from './parametres';
import { verifierImage } from '../core/images';
import { lireStructure } from '../core/lectures';
import {
  choisirPays,
  erreursStructure,
  libellePays,
  listePays,
  refusImage,
  type Structure,
} from '../core/structure';

interface Props {
  structure: Structure;
  reglages: ReglagesFormulaire;
  etroit: boolean;
  /** Typing changes the record in use at once; other screens see it before it is stored. */
  onStructure: (s: Structure) => void;
  /** Stores the record with its journal entry and makes it the one in use; a refusal is a message. */
  onEnregistrer: (s: Structure) => Promise<Resultat<Structure>>;
  onReglages: (r: ReglagesFormulaire) => void;
  sauvegarde: ProprietesSauvegarde;
}

interface Visuel {
  bouton: string;
  image: 'logoDataUrl' | 'signatureDataUrl' | 'cachetDataUrl';
  interrupteur: 'afficherLogo' | 'apposerSignature' | 'apposerCachet';
  caseACocher: string;
  apercu: string;
}

const VISUELS: readonly Visuel[] = [
  {
    bouton: 'Importer mon logo',
    image: 'logoDataUrl',
    interrupteur: 'afficherLogo',
    caseACocher: ' Afficher mon logo sur les PDF',
    apercu: 'Aperçu logo',
  },
  {
    bouton: 'Importer ma signature',
    image: 'signatureDataUrl',
    interrupteur: 'apposerSignature',
    caseACocher: ' Apposer ma signature',
    apercu: 'Aperçu signature',
  },
  {
    bouton: 'Importer mon cachet',
    image: 'cachetDataUrl',
    interrupteur: 'apposerCachet',
    caseACocher: ' Apposer mon cachet',
    apercu: 'Aperçu cachet',
  },
];

export function EcranParametres({
  structure,
  reglages,
  etroit,
  onStructure,
  onEnregistrer,
  onReglages,
  sauvegarde,
}: Props) {
  const [message, setMessage] = useState('');
  const [erreurs, setErreurs] = useState<Partial<Record<keyof Structure, string>>>({});
  // The outcome of a backup, a restore or the samples is announced from the last card: the message
  // line at the top is brought into view.
  const ligneMessage = useRef<HTMLDivElement>(null);
  const [annonceVue, setAnnonceVue] = useState(0);
  function annoncer(texte: string) {
    setMessage(texte);
    setAnnonceVue((n) => n + 1);
  }
  useEffect(() => {
    if (sauvegarde.annonce) annoncer(sauvegarde.annonce.texte);
  }, [sauvegarde.annonce?.numero]);
  useEffect(() => {
    if (annonceVue > 0) ligneMessage.current?.scrollIntoView?.({ block: 'center' });
  }, [annonceVue]);

  // The identity card stores the whole record in use: its required fields are checked first, as a
  // form's.
  async function enregistrerIdentite() {
    const trouvees = erreursStructure(structure);
    setErreurs(trouvees);
    if (Object.keys(trouvees).length > 0) {
      setMessage(MESSAGE_CHAMPS_A_CORRIGER);
      return;
    }
    const r = await onEnregistrer(structure);
    setMessage(r.ok ? MESSAGE_ENREGISTREE : r.message);
  }

  // The visuals card stores its own change over the stored record, so that an identity being typed
  // (an emptied company name) neither blocks it nor is stored with it; the typing stays in use.
  async function enregistrerVisuels(changement: Partial<Structure>, texte = MESSAGE_ENREGISTREE) {
    const suivante = { ...(await lireStructure()).structure, ...changement };
    const refus = Object.values(erreursStructure(suivante))[0];
    if (refus) {
      setMessage(refus);
      return;
    }
    const r = await onEnregistrer(suivante);
    if (r.ok) onStructure({ ...structure, ...changement });
    setMessage(r.ok ? texte : r.message);
  }

  async function importer(v: Visuel, champ: HTMLInputElement) {
    const fichier = champ.files?.[0];
    champ.value = '';
    if (!fichier) return;
    let donnees: string;
    try {
      donnees = await lireImage(fichier);
    } catch {
      setMessage('Impossible de charger ce fichier image.');
      return;
    }
    // A text file named ".png" is read all the same: its bytes say what it is.
    const image = verifierImage(donnees);
    if (!image.ok) {
      setMessage(refusImage(v.image, image.message));
      return;
    }
    await enregistrerVisuels(
      { [v.image]: image.valeur, [v.interrupteur]: true },
      'Visuel importé et activé pour vos documents A4.',
    );
  }

  const saisir = (cle: keyof Structure) => (e: Event) => {
    const suivante = { ...structure, [cle]: (e.currentTarget as HTMLInputElement).value };
    // A corrected field loses its message as soon as it is valid.
    if (erreurs[cle] && !erreursStructure(suivante)[cle]) setErreurs({ ...erreurs, [cle]: undefined });
    onStructure(suivante);
  };

  return (
    <section class="kalumo-ecran" aria-labelledby="titre-parametres">
      <h2 id="titre-parametres">Paramètres</h2>
      <nav class="kalumo-phone-only kalumo-sections" aria-label="Sections">
        <a href="#param-identite">Identité</a>
        <a href="#param-visuels">Visuels A4</a>
        <a href="#param-orientation">Orientation</a>
        <a href="#param-affichage">Affichage</a>
        <a href="#param-imprimantes">Imprimantes</a>
      </nav>
      {message && (
        <div class="kalumo-message" role="status" data-testid="message-parametres" ref={ligneMessage}>
          <span>{message}</span>
          <button type="button" onClick={() => setMessage('')}>
            Fermer
          </button>
        </div>
      )}
      <form
        id="param-identite"
        class="kalumo-carte"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void enregistrerIdentite();
        }}
      >
        <h3>Identité de votre entreprise et documents A4</h3>
        <label class="kalumo-champ">
          <span>Entreprise *</span>
          <input
            type="text"
            required
            data-testid="parametres-nomOrganisme"
            aria-invalid={erreurs.nomOrganisme ? 'true' : undefined}
            aria-describedby={erreurs.nomOrganisme ? 'erreur-nomOrganisme' : undefined}
            value={structure.nomOrganisme}
            onInput={saisir('nomOrganisme')}
          />
          {erreurs.nomOrganisme && (
            <span id="erreur-nomOrganisme" class="kalumo-champ-erreur" role="alert">
              {erreurs.nomOrganisme}
            </span>
          )}
        </label>
        <label class="kalumo-champ">
          <span>Pays & devise</span>
          <select
            value={structure.paysCode}
            onChange={(e) => onStructure(choisirPays(structure, e.currentTarget.value))}
          >
            {listePays.map((p) => (
              <option key={p.code} value={p.code}>
                {libellePays(p)}
              </option>
            ))}
          </select>
        </label>
        <ChampsCoordonnees structure={structure} saisir={saisir} />
        <label class="kalumo-champ">
          <span>Ville signature</span>
          <input type="text" value={structure.villeSignature} onInput={saisir('villeSignature')} />
        </label>
        <label class="kalumo-champ">
          <span>Fonction</span>
          <input type="text" value={structure.signataireFonction} onInput={saisir('signataireFonction')} />
        </label>
        <label class="kalumo-champ">
          <span>Signataire</span>
          <input type="text" value={structure.signataireNom} onInput={saisir('signataireNom')} />
        </label>
        <label class="kalumo-champ">
          <span>Mentions en-tête A4</span>
          <textarea rows={3} value={structure.mentionsDroite} onInput={saisir('mentionsDroite')} />
        </label>
        <button type="submit" class="kalumo-primaire">
          Enregistrer l'identité
        </button>
      </form>
      <div id="param-visuels" class="kalumo-carte">
        <h3>Logo, signature et cachet client sur vos documents A4 (UNI-17)</h3>
        {VISUELS.map((v) => (
          <div key={v.image} class="kalumo-visuel">
            <label class="kalumo-bouton">
              {v.bouton}
              <input
                type="file"
                accept="image/png,image/jpeg,image/webp"
                hidden
                data-testid={`import-${v.image}`}
                onChange={(e) => void importer(v, e.currentTarget)}
              />
            </label>
            <label>
              <input
                type="checkbox"
                checked={structure[v.interrupteur]}
                onChange={(e) => void enregistrerVisuels({ [v.interrupteur]: e.currentTarget.checked })}
              />
              {v.caseACocher}
            </label>
            {structure[v.image] && (
              <figure>
                <img src={structure[v.image]} alt={v.apercu} class="kalumo-apercu-visuel" />
                <figcaption class="kalumo-discret">{v.apercu}</figcaption>
              </figure>
            )}
          </div>
        ))}
        <button
          type="button"
          onClick={() =>
            void enregistrerVisuels(
              { apposerSignature: false, apposerCachet: false },
              'Retour au manuscrit activé : vos documents laissent un espace libre pour signature manuelle.',
            )
          }
        >
          Retour au manuscrit
        </button>
      </div>
      <div id="param-orientation" class="kalumo-carte">
        <h3>Orientation par défaut des impressions et exports PDF</h3>
        <CarteOrientation onMessage={setMessage} />
      </div>
      <div id="param-affichage" class="kalumo-carte">
        <h3>Affichage des formulaires, sauvegardes chiffrées et exemples</h3>
        <CarteAffichage reglages={reglages} etroit={etroit} onReglages={onReglages} />
        <ActionsSauvegarde p={sauvegarde} onMessage={annoncer} />
      </div>
      <div id="param-imprimantes" class="kalumo-carte">
        <h3>Imprimantes</h3>
        <CarteImprimantes />
      </div>
    </section>
  );
}
