// The record form: generated fields placed by the layout engine, live computed values, suggestions and
// quick creation on reference fields.
import { useMemo } from 'preact/hooks';
import { moduleParTable, type DefinitionModule, type ValeursFiche } from '../core/catalogue';
import { Champ, GrilleChamps } from './Champs';
import { icone } from '../commun/Icone';
import { agencerFormulaire, colonnesMobiles } from './agencement';
import { cleAffichage, texteValeur } from './valeurs';
import { EditeurRecette } from '../stock/EditeurRecette';
import { TABLE_CARTE } from '../core/stocks/regles';

/** A field changed differently here and elsewhere: both values, side by side. */
export interface ConflitChamp {
  cle: string;
  saisie: unknown;
  enregistree: unknown;
}

function ConflitsFormulaire(p: {
  module: DefinitionModule;
  conflits: readonly ConflitChamp[];
  onChoisir: (choix: 'saisie' | 'enregistree') => void;
}) {
  const libelle = (cle: string) => p.module.champs.find((c) => c.cle === cle)?.libelle ?? cle;
  const texte = (v: unknown) => (texteValeur(v) === '' ? '—' : texteValeur(v));
  return (
    <div class="kalumo-message" role="alert" data-testid="conflits-formulaire">
      <table class="kalumo-table">
        <thead>
          <tr>
            <th>Champ</th>
            <th>Ma saisie</th>
            <th>Version enregistrée ailleurs</th>
          </tr>
        </thead>
        <tbody>
          {p.conflits.map((c) => (
            <tr key={c.cle}>
              <td>{libelle(c.cle)}</td>
              <td>{texte(c.saisie)}</td>
              <td>{texte(c.enregistree)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <div class="kalumo-actions">
        <button type="button" onClick={() => p.onChoisir('enregistree')}>
          Prendre la version enregistrée
        </button>
        <button type="button" class="primaire" onClick={() => p.onChoisir('saisie')}>
          Garder ma saisie
        </button>
      </div>
    </div>
  );
}

export function VueFormulaire(p: {
  module: DefinitionModule;
  valeurs: ValeursFiche;
  erreurs: Record<string, string>;
  /** Said when the record was changed elsewhere while the form was open. */
  avis: string;
  conflits: readonly ConflitChamp[];
  onChoisirConflit: (choix: 'saisie' | 'enregistree') => void;
  enEdition: boolean;
  devise: string;
  peutEcrire: boolean;
  referencees: Readonly<Record<string, readonly ValeursFiche[]>>;
  formationProposee: boolean;
  onEntrainer: () => void;
  onChange: (cle: string, valeur: unknown) => void;
  /** From the first press of the save button until the answer. */
  enregistrementEnCours: boolean;
  onEnregistrer: () => void;
  onAnnuler: () => void;
  onCreationRapide: (cle: string) => void;
}) {
  const { module, valeurs } = p;
  const champs = module.champs.filter((c) => !c.afficheSi || c.afficheSi(valeurs));
  const cleChamps = champs.map((c) => c.cle).join('|');
  const placements = useMemo(() => agencerFormulaire(champs), [module, cleChamps]);
  const mobiles = useMemo(() => colonnesMobiles(champs, p.devise), [module, cleChamps, p.devise]);
  const suggestions = useMemo(() => {
    const parTable: Record<string, string[]> = {};
    for (const c of module.champs) {
      if (c.type !== 'reference' || !c.reference || parTable[c.reference]) continue;
      parTable[c.reference] = (p.referencees[c.reference] ?? []).map(cleAffichage);
    }
    return parTable;
  }, [module, p.referencees]);

  return (
    <form
      class="kalumo-formulaire"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        p.onEnregistrer();
      }}
    >
      <div class="kalumo-formulaire-tete">
        <h3>{`${p.enEdition ? 'Modifier' : 'Enregistrer'} — ${module.objetCentral}`}</h3>
        {!p.enEdition && p.formationProposee && (
          <button type="button" onClick={p.onEntrainer}>
            {icone('formation', 16)} S'entraîner sur ce formulaire
          </button>
        )}
      </div>
      {p.avis !== '' && (
        <p class="kalumo-message" role="status" data-testid="avis-fiche-modifiee">
          {p.avis}
        </p>
      )}
      {p.conflits.length > 0 && (
        <ConflitsFormulaire module={module} conflits={p.conflits} onChoisir={p.onChoisirConflit} />
      )}
      <GrilleChamps
        champs={champs}
        valeurs={valeurs}
        placements={placements}
        mobiles={mobiles}
        rendre={(champ, placement, mobCol) => {
          const cible =
            champ.type === 'reference' && champ.reference ? moduleParTable(champ.reference) : undefined;
          return (
            <Champ
              key={champ.cle}
              champ={champ}
              valeur={valeurs[champ.cle]}
              devise={p.devise}
              placement={placement}
              ratioParDefaut={25}
              mobCol={mobCol}
              erreur={p.erreurs[champ.cle]}
              prefixe=""
              avecAide
              choixVide
              suggestions={
                champ.type === 'reference' && champ.reference
                  ? { id: `dl-${module.id}-${champ.cle}`, valeurs: suggestions[champ.reference] ?? [] }
                  : undefined
              }
              creationRapide={
                cible && p.peutEcrire
                  ? {
                      titre: `Créer rapidement : ${cible.objetCentral}`,
                      ouvrir: () => p.onCreationRapide(champ.cle),
                    }
                  : undefined
              }
              onChange={p.onChange}
            />
          );
        }}
      />
      {module.table === TABLE_CARTE && (
        <EditeurRecette valeurs={valeurs} devise={p.devise} onChange={p.onChange} />
      )}
      <div class="kalumo-actions">
        <button type="button" onClick={p.onAnnuler}>
          Annuler
        </button>
        <button
          type="submit"
          class="primaire"
          data-testid="bouton-enregistrer"
          disabled={p.enregistrementEnCours || p.conflits.length > 0}
          aria-busy={p.enregistrementEnCours ? 'true' : undefined}
        >
          {p.enregistrementEnCours ? 'Enregistrement…' : p.enEdition ? 'Mettre à jour' : 'Enregistrer'}
        </button>
      </div>
    </form>
  );
}
