// The form side of the workspace: opening a new record (with its draft) or an existing one, typing
// (with the price copied from a referenced record), saving, and leaving with the unsaved-changes guard.
import { useMemo, useState } from 'preact/hooks';
import type { VueEspace } from './affichage';
import {
  evaluerCalcules,
  valeursInitiales,
  type DefinitionModule,
  type ValeursFiche,
} from '../core/catalogue';
import { enregistrerDepuisEspace, type ContexteEnregistrement } from './donnees';
import { ecrireBrouillon, effacerBrouillon, lireBrouillon } from './memoire';
import { useEnCours } from './useEnCours';
import type { ListeModule } from './useListeModule';
import { cleAffichage, validerChamps } from './valeurs';

export interface Edition {
  valeurs: ValeursFiche;
  idEdition: string | null;
  versionBase: number;
  sale: boolean;
  erreurs: Record<string, string>;
}

const EDITION_VIDE: Edition = { valeurs: {}, idEdition: null, versionBase: 1, sale: false, erreurs: {} };

export interface SourceEdition {
  module: DefinitionModule;
  modeFormation: boolean;
  peutEcrire: boolean;
  contexte: ContexteEnregistrement;
  liste: ListeModule;
  vue: VueEspace;
  setVue: (vue: VueEspace) => void;
  setMessage: (message: string) => void;
  fermerFiche: () => void;
  onDonneesModifiees: (() => void) | undefined;
}

export function useEdition(s: SourceEdition) {
  const { module, modeFormation, peutEcrire, liste } = s;
  const [edition, setEdition] = useState<Edition>(EDITION_VIDE);
  const [protection, setProtection] = useState(false);
  const enregistrement = useEnCours();
  const enEdition = edition.idEdition !== null;
  const valeursCalculees = useMemo(() => evaluerCalcules(module, edition.valeurs), [edition.valeurs]);

  const ouvrirNouvelleFiche = () => {
    if (!peutEcrire) {
      s.setMessage("Rôle Lecteur : la création d'enregistrements n'est pas autorisée.");
      return;
    }
    liste.retenirDefilement();
    const brouillon = lireBrouillon(module.id, modeFormation);
    const initiales = valeursInitiales(module);
    const valeurs: ValeursFiche = {};
    for (const c of module.champs) {
      const v = brouillon?.[c.cle];
      valeurs[c.cle] = v === undefined || v === '' ? (initiales[c.cle] ?? '') : v;
    }
    setEdition({ ...EDITION_VIDE, valeurs });
    setProtection(false);
    s.setVue('formulaire');
  };

  const ouvrirModification = (fiche: ValeursFiche) => {
    if (!peutEcrire) {
      s.setMessage("Rôle Lecteur : la modification n'est pas autorisée.");
      return;
    }
    liste.retenirDefilement();
    const valeurs: ValeursFiche = { id: fiche.id };
    for (const c of module.champs) valeurs[c.cle] = fiche[c.cle] ?? '';
    setEdition({
      valeurs,
      idEdition: String(fiche.id),
      versionBase: Number(fiche.version_enregistrement) || 1,
      sale: false,
      erreurs: {},
    });
    s.setVue('formulaire');
  };

  const modifierValeur = (
    cle: string,
    valeur: unknown,
    refs: Record<string, ValeursFiche[]> = liste.referencees,
  ) => {
    setEdition((ed) => {
      const valeurs = { ...ed.valeurs, [cle]: valeur };
      const champ = module.champs.find((c) => c.cle === cle);
      if (
        champ?.type === 'reference' &&
        champ.reference &&
        typeof valeur === 'string' &&
        valeur.trim() !== ''
      ) {
        const cible = (refs[champ.reference] ?? []).find((f) => cleAffichage(f) === valeur.trim());
        const avecPrix = module.champs.some((c) => c.cle === 'prix_unitaire');
        if (cible && cible.prix_unitaire !== undefined && cible.prix_unitaire !== '' && avecPrix) {
          const prix = Number(cible.prix_unitaire);
          if (Number.isFinite(prix)) valeurs.prix_unitaire = prix;
        }
      }
      if (ed.idEdition === null) ecrireBrouillon(module.id, modeFormation, valeurs);
      return { ...ed, valeurs, sale: true };
    });
  };

  const retourListe = () => {
    setEdition(EDITION_VIDE);
    setProtection(false);
    s.setVue('liste');
    liste.restaurerDefilement();
  };

  const enregistrerFormulaire = async (): Promise<boolean> =>
    (await enregistrement.lancer(enregistrer)) ?? false;

  const enregistrer = async (): Promise<boolean> => {
    if (!peutEcrire) {
      s.setMessage('Rôle Lecteur : enregistrement refusé (lecture seule).');
      return false;
    }
    const calculees = evaluerCalcules(module, edition.valeurs);
    const erreurs = validerChamps(module, calculees);
    if (Object.keys(erreurs).length > 0) {
      setEdition((ed) => ({ ...ed, erreurs }));
      setProtection(false);
      return false;
    }
    const valeurs: ValeursFiche = { ...calculees, est_exemple: false };
    if (enEdition) valeurs.id = edition.idEdition;
    const r = await enregistrerDepuisEspace(
      s.contexte,
      module.table,
      valeurs,
      enEdition ? edition.versionBase : undefined,
    );
    if (!r.ok) {
      s.setMessage(r.message);
      setProtection(false);
      if (r.conflit) retourListe();
      return false;
    }
    if (!enEdition) effacerBrouillon(module.id, modeFormation);
    s.setMessage(
      r.message || (enEdition ? 'Modifications enregistrées.' : 'Enregistrement créé avec succès.'),
    );
    retourListe();
    await liste.charger();
    s.onDonneesModifiees?.();
    return true;
  };

  const quitterVue = (forcer = false) => {
    if (!forcer && s.vue === 'formulaire' && edition.sale) {
      setProtection(true);
      return;
    }
    s.fermerFiche();
    retourListe();
  };

  return {
    edition,
    enEdition,
    valeursCalculees,
    protection,
    setProtection,
    ouvrirNouvelleFiche,
    ouvrirModification,
    modifierValeur,
    enregistrerFormulaire,
    enregistrementEnCours: enregistrement.enCours,
    quitterVue,
  };
}

export type EditionModule = ReturnType<typeof useEdition>;
