// The window of a certificate or of the diploma: the title drawn on screen and its PDF download.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { inscrireRetour } from '../core/retour';
import { icone } from '../commun/Icone';
import { identiteEditeur } from '../core/editeur';
import { textesTitre, type TitreOfficiel } from './titres';

interface Props {
  titre: TitreOfficiel;
  apprenant: string;
  /** Shows the save's outcome in the training screen's message area. */
  onMessage: (message: string) => void;
  onFermer: () => void;
}

/** The title as it shows on screen: band, publisher header, statement and signature box. */
export function TitreEcran({ titre }: { titre: TitreOfficiel }) {
  const e = identiteEditeur;
  const textes = textesTitre(titre);
  return (
    <div class="kalumo-titre-officiel" data-testid="titre-officiel">
      <div class="kalumo-titre-bande" aria-hidden="true" />
      <header class="kalumo-titre-entete">
        <div>
          <strong class="kalumo-titre-marque">{e.marque}</strong>
          <em class="kalumo-titre-slogan">{e.slogan}</em>
          <span class="kalumo-titre-assistance">{e.numeroAssistanceAffiche}</span>
        </div>
        <img src={e.logo} alt={`Logo officiel ${e.marque}`} class="kalumo-titre-logo" />
        <div class="kalumo-titre-references">
          <span>
            <strong>Réf. :</strong> {titre.reference}
          </span>
          <span>{`Réussite : ${titre.dateReussite}`}</span>
          <span>{`Délivré le : ${titre.dateDelivrance}`}</span>
        </div>
      </header>
      <h4 class="kalumo-titre-intitule">{textes.entete}</h4>
      <p class="kalumo-titre-apprenant">{titre.apprenant}</p>
      <p class="kalumo-titre-declaration">{textes.declarationEcran}</p>
      <div class="kalumo-titre-signature">
        <span class="kalumo-titre-lieu">{`Fait à ${e.villeDelivrance}, le ${titre.dateDelivrance}`}</span>
        <span class="kalumo-titre-pour">{`POUR ${e.marque}`}</span>
        <span class="kalumo-titre-fonction">{e.signataireTitre}</span>
        <span class="kalumo-titre-visuels">
          <img src={e.signature} alt={`Signature Manager ${e.marque}`} class="kalumo-titre-signature-img" />
          <img src={e.cachet} alt={`Cachet officiel ${e.marque}`} class="kalumo-titre-cachet" />
        </span>
        <span class="kalumo-titre-trait" aria-hidden="true" />
        <span class="kalumo-titre-signataire">{e.signataireNom}</span>
      </div>
    </div>
  );
}

export function FenetreTitre({ titre, apprenant, onMessage, onFermer }: Props) {
  const [enCours, setEnCours] = useState(false);
  const [statut, setStatut] = useState('');
  const complet: TitreOfficiel = { ...titre, apprenant };
  const textes = textesTitre(complet);

  const fermer = useRef(onFermer);
  fermer.current = onFermer;
  const boutonFermer = useRef<HTMLButtonElement>(null);

  // Escape and the device's back request close the window, not the screen behind it; the window
  // takes the focus as it opens.
  useLayoutEffect(() => {
    boutonFermer.current?.focus();
    const clavier = (e: KeyboardEvent) => {
      if (e.key === 'Escape') fermer.current();
    };
    const retirerRetour = inscrireRetour(() => {
      fermer.current();
      return true;
    });
    window.addEventListener('keydown', clavier);
    return () => {
      window.removeEventListener('keydown', clavier);
      retirerRetour();
    };
  }, []);

  async function telecharger() {
    setEnCours(true);
    setStatut('Préparation du PDF officiel…');
    try {
      const { genererTitrePdf } = await import('./exportTitre');
      const resultat = await genererTitrePdf(complet);
      setStatut(resultat.message);
      onMessage(resultat.message);
    } catch {
      // The engine failed: the window stays open and nothing is reported.
      setStatut('');
    } finally {
      setEnCours(false);
    }
  }

  return (
    <div class="kalumo-voile kalumo-voile-titre">
      <div
        class="kalumo-carte kalumo-fenetre-titre"
        role="dialog"
        aria-modal="true"
        aria-label={`Titre officiel ${identiteEditeur.marque}`}
        data-testid="fenetre-titre"
      >
        <div class="kalumo-fenetre-titre-barre">
          <h3>{textes.titreFenetre}</h3>
          <button type="button" ref={boutonFermer} onClick={onFermer}>
            {icone('fermer', 18)} Fermer
          </button>
        </div>
        <TitreEcran titre={complet} />
        <div class="kalumo-fenetre-titre-actions">
          {statut && (
            <span class="kalumo-discret" role="status">
              {statut}
            </span>
          )}
          <button
            type="button"
            class="kalumo-primaire"
            disabled={enCours}
            data-testid="telecharger-titre-pdf"
            onClick={() => void telecharger()}
          >
            {icone('exporter', 18)} Télécharger en PDF officiel
          </button>
        </div>
      </div>
    </div>
  );
}
