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
import { fusionnerVersions } from '../core/fusionVersions';
import { VALEURS_SUPPLEMENTAIRES_FORMULAIRE } from '../core/stocks/regles';
import { enregistrerDepuisEspace, type ContexteEnregistrement } from './donnees';
import { ecrireBrouillon, effacerBrouillon, lireBrouillon } from './memoire';
import { useEnCours } from './useEnCours';
import type { ListeModule } from './useListeModule';
import { cleAffichage, validerChamps } from './valeurs';

export interface Edition {
  valeurs: ValeursFiche;
  idEdition: string | null;
  versionBase: number;
  /** The record's values at `versionBase`: what the person started from. */
  base: ValeursFiche;
  sale: boolean;
  erreurs: Record<string, string>;
  /** Said once the record was changed elsewhere while the form was open. */
  avis: string;
  /** Fields the person changed that were changed differently elsewhere, until the person chooses. */
  conflits: string[];
}

const EDITION_VIDE: Edition = {
  valeurs: {},
  idEdition: null,
  versionBase: 1,
  base: {},
  sale: false,
  erreurs: {},
  avis: '',
  conflits: [],
};

export const AVIS_MODIFIEE_AILLEURS =
  "Cette fiche a été modifiée ailleurs : les champs que vous n'avez pas changés montrent sa nouvelle version.";
export const AVIS_CONFLIT_AILLEURS =
  'Cette fiche a été modifiée ailleurs pendant votre saisie : choisissez entre votre saisie et la version enregistrée.';

/** The form's values of a stored record: its id, each field (absent as empty) and the extra values it edits. */
function valeursFormulaire(module: DefinitionModule, fiche: ValeursFiche): ValeursFiche {
  const valeurs: ValeursFiche = { id: fiche.id };
  for (const c of module.champs) valeurs[c.cle] = fiche[c.cle] ?? '';
  for (const cle of VALEURS_SUPPLEMENTAIRES_FORMULAIRE[module.table] ?? [])
    if (fiche[cle] !== undefined) valeurs[cle] = fiche[cle];
  return valeurs;
}

/**
 * The open form after its record was read again: when it is newer than the version the form started
 * from, the fields the person did not change take the new values, those the person changed stay, and
 * a field changed on both sides waits for the person's choice. Pure.
 */
export function suivreFicheRelue(
  module: DefinitionModule,
  ed: Edition,
  lues: readonly ValeursFiche[],
): Edition {
  if (ed.idEdition === null) return ed;
  const relue = lues.find((f) => String(f.id) === ed.idEdition);
  const version = Number(relue?.version_enregistrement) || 1;
  if (!relue || version <= ed.versionBase) return ed;
  const nouvelles = valeursFormulaire(module, relue);
  const fusion = fusionnerVersions(module, ed.base, ed.valeurs, nouvelles);
  const conflits = [...new Set([...ed.conflits, ...fusion.conflits])];
  const miennes = Object.fromEntries(conflits.map((c) => [c, ed.valeurs[c]]));
  return {
    ...ed,
    valeurs: { ...nouvelles, ...fusion.valeurs, ...miennes },
    base: nouvelles,
    versionBase: version,
    avis: conflits.length > 0 ? AVIS_CONFLIT_AILLEURS : AVIS_MODIFIEE_AILLEURS,
    conflits,
  };
}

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
  /** A collaborator's browser: its changes are checked by the main device, which settles conflicts. */
  distant: boolean;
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
    const valeurs = valeursFormulaire(module, fiche);
    setEdition({
      ...EDITION_VIDE,
      valeurs,
      idEdition: String(fiche.id),
      versionBase: Number(fiche.version_enregistrement) || 1,
      base: valeurs,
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
    if (edition.conflits.length > 0) {
      setProtection(false);
      return false;
    }
    const calculees = evaluerCalcules(module, edition.valeurs);
    const erreurs = validerChamps(module, calculees, edition.base);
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
      enEdition ? { version: edition.versionBase, valeurs: edition.base } : undefined,
    );
    if (!r.ok) {
      setProtection(false);
      // Here the record is read again and the form shows what changed, for the person to choose; a
      // collaborator's browser gets the main device's conflict dialog.
      if (r.conflit && !s.distant) {
        await liste.charger();
        return false;
      }
      s.setMessage(r.message);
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

  /** The open form takes a new reading of the module's records. */
  const recevoirLecture = (lues: readonly ValeursFiche[]) =>
    setEdition((ed) => suivreFicheRelue(module, ed, lues));

  /** Settles the fields changed on both sides: the person's input, or the version stored elsewhere. */
  const choisirConflit = (choix: 'saisie' | 'enregistree') =>
    setEdition((ed) => {
      const valeurs = { ...ed.valeurs };
      if (choix === 'enregistree') for (const c of ed.conflits) valeurs[c] = ed.base[c];
      return { ...ed, valeurs, conflits: [], avis: AVIS_MODIFIEE_AILLEURS };
    });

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
    recevoirLecture,
    choisirConflit,
  };
}

export type EditionModule = ReturnType<typeof useEdition>;
