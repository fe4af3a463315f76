// The workspace's actions beside the form: quick creation of a referenced record, deletion after
// confirmation, and the CSV export and import of the displayed list.
import { useState } from 'preact/hooks';
import type { VueEspace } from '../cadre/ecrans';
import {
  moduleParTable,
  valeursInitiales,
  type DefinitionModule,
  type ValeursFiche,
} from '../core/catalogue';
import { lireCsv, nomFichierCsv, texteCsv, TYPE_CSV } from './csv';
import { enregistrerDepuisEspace, supprimerDepuisEspace, type ContexteEnregistrement } from './donnees';
import { enregistrerFichier } from './fichier';
import type { EditionModule } from './useEdition';
import type { ListeModule } from './useListeModule';
import { cleAffichage, validerDate } from './valeurs';

export interface Rapide {
  champCle: string;
  cible: DefinitionModule;
  valeurs: ValeursFiche;
  erreur: string;
}

export interface SourceActions {
  module: DefinitionModule;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  contexte: ContexteEnregistrement;
  liste: ListeModule;
  edition: EditionModule;
  vue: VueEspace;
  ficheOuverte: ValeursFiche | null;
  setMessage: (message: string) => void;
  setSelection: (maj: (s: ReadonlySet<string>) => ReadonlySet<string>) => void;
  fermerOutils: () => void;
  onDonneesModifiees: (() => void) | undefined;
}

export function useActions(s: SourceActions) {
  const { module, peutEcrire, peutSupprimer, liste } = s;
  const [confirmation, setConfirmation] = useState<{ ids: string[]; libelle: string } | null>(null);
  const [rapide, setRapide] = useState<Rapide | null>(null);

  // ------------------------------------------------------------------------- quick creation

  const ouvrirCreationRapide = (champCle: string) => {
    const champ = module.champs.find((c) => c.cle === champCle);
    const cible = champ?.reference ? moduleParTable(champ.reference) : undefined;
    if (!peutEcrire || !cible) return;
    setRapide({ champCle, cible, valeurs: valeursInitiales(cible), erreur: '' });
  };

  const creerRapidement = async () => {
    if (!rapide) return;
    if (!peutEcrire) {
      setRapide({ ...rapide, erreur: 'Rôle Lecteur : création refusée.' });
      return;
    }
    const { cible } = rapide;
    const montres = new Set(
      cible.champs
        .filter((c) => c.type !== 'calcule' && c.type !== 'textarea')
        .slice(0, 6)
        .map((c) => c.cle),
    );
    const valeurs: ValeursFiche = { ...rapide.valeurs };
    let erreur = '';
    for (const c of cible.champs) {
      if (c.type === 'calcule' && c.calcule) valeurs[c.cle] = c.calcule(valeurs);
      if (erreur !== '' || !montres.has(c.cle)) continue;
      const v = valeurs[c.cle];
      const vide = v === undefined || v === null || String(v).trim() === '';
      if (c.obligatoire && vide) erreur = `Le champ « ${c.libelle} » est obligatoire.`;
      else if (c.type === 'date' && !vide) {
        const d = validerDate(String(v));
        if (!d.valide) erreur = `${c.libelle} : ${d.erreur}`;
      }
    }
    if (erreur !== '') {
      setRapide({ ...rapide, erreur });
      return;
    }
    const r = await enregistrerDepuisEspace(s.contexte, cible.table, {
      ...valeurs,
      est_exemple: false,
    }).catch((e: unknown) => ({ ok: false, message: String(e), record: undefined }));
    if (!r.ok || !r.record) {
      setRapide({ ...rapide, erreur: r.message || 'Création rapide refusée.' });
      return;
    }
    const cle = cleAffichage(r.record);
    const refs = await liste.charger();
    s.edition.modifierValeur(rapide.champCle, cle, refs);
    setRapide(null);
    s.onDonneesModifiees?.();
    s.setMessage(r.message || `${cible.objetCentral} « ${cle} » créé et sélectionné.`);
  };

  // ------------------------------------------------------------------------------- deletion

  const demanderSuppression = (ids: string[], libelle: string) => {
    if (!peutSupprimer) {
      s.setMessage("Votre rôle ne permet pas la suppression d'enregistrements.");
      return;
    }
    setConfirmation({ ids, libelle });
  };

  const supprimerSelection = async () => {
    if (!confirmation || !peutSupprimer) return;
    const { ids } = confirmation;
    const r = await supprimerDepuisEspace(s.contexte, module.table, ids).catch((e: unknown) => ({
      ok: false,
      message: `Suppression impossible : ${String(e)}`,
    }));
    setConfirmation(null);
    if (!r.ok) {
      s.setMessage(r.message ?? '');
      return;
    }
    const retirees = new Set(ids);
    s.setSelection((sel) => new Set([...sel].filter((id) => !retirees.has(id))));
    if (s.vue === 'fiche' && s.ficheOuverte && retirees.has(String(s.ficheOuverte.id)))
      s.edition.quitterVue(true);
    await liste.charger();
    s.onDonneesModifiees?.();
    s.setMessage(`${ids.length} élément(s) supprimé(s) définitivement.`);
  };

  // ------------------------------------------------------------------------------------ CSV

  const exporterCsv = async () => {
    s.fermerOutils();
    const affichees = liste.affichees;
    if (affichees.length === 0) return;
    const r = await enregistrerFichier(nomFichierCsv(module), TYPE_CSV, texteCsv(module, affichees));
    s.setMessage(r.ok ? `${affichees.length} ligne(s) CSV exportée(s). ${r.message}` : r.message);
  };

  const importerCsv = async (entree: HTMLInputElement) => {
    const fichierChoisi = entree.files?.[0];
    entree.value = '';
    if (!fichierChoisi) return;
    if (!peutEcrire) {
      s.setMessage('Rôle Lecteur : import CSV refusé.');
      return;
    }
    let importees = 0;
    let echec = false;
    try {
      const lu = lireCsv(module, await fichierChoisi.text());
      if (!lu.ok) {
        s.setMessage(lu.message);
        return;
      }
      for (const f of lu.fiches) {
        const r = await enregistrerDepuisEspace(s.contexte, module.table, f);
        if (r.ok) importees++;
      }
    } catch {
      echec = true;
    }
    await liste.charger();
    s.onDonneesModifiees?.();
    s.setMessage(
      echec
        ? "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes."
        : `${importees} ligne(s) importée(s) depuis le fichier CSV.`,
    );
  };

  return {
    confirmation,
    setConfirmation,
    rapide,
    setRapide,
    ouvrirCreationRapide,
    creerRapidement,
    demanderSuppression,
    supprimerSelection,
    exporterCsv,
    importerCsv,
  };
}
