// The record sheet: a read-only view of one record with its actions.
import type { ComponentChildren } from 'preact';
import type { DefinitionModule, ValeursFiche } from '../core/catalogue';
import { icone } from '../commun/Icone';
import { formaterMontant } from '../core/montants';
import { classeBadge, presentationChamp, texteValeur } from './valeurs';
import { estChampMontant } from '../core/catalogue';

export function VueFiche(p: {
  module: DefinitionModule;
  fiche: ValeursFiche;
  devise: string;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  onSupprimer: () => void;
  onModifier: () => void;
  /** The record's document actions. */
  outils?: ComponentChildren;
}) {
  const { module, fiche } = p;
  const premiere = fiche[module.colonnes[0] ?? ''];
  const reference =
    premiere === undefined || premiere === null || premiere === ''
      ? String(fiche.id ?? '').slice(0, 8)
      : String(premiere);
  const statut = module.champs.find((c) => c.type === 'statut');
  const valeurStatut = statut ? texteValeur(fiche[statut.cle]) : '';
  return (
    <section class="kalumo-fiche" data-testid={`fiche-${module.id}`}>
      <header class="kalumo-fiche-tete">
        <div>
          <h3>{`Fiche ${module.objetCentral} — ${reference}`}</h3>
          <small>Version {texteValeur(fiche.version_enregistrement)}</small>
        </div>
        {valeurStatut !== '' && <span class={classeBadge(valeurStatut)}>{valeurStatut}</span>}
      </header>
      <dl class="kalumo-fiche-grille">
        {module.champs.map((c) => {
          const v = fiche[c.cle];
          const texte = estChampMontant(c.cle, c.type)
            ? formaterMontant(v, p.devise)
            : v === undefined || v === null
              ? '—'
              : String(v);
          const large = c.type === 'textarea' || texte.length > 26;
          return (
            <div key={c.cle} class="kalumo-fiche-item" data-fiche-col={large ? 'full' : 'half'}>
              <dt>{presentationChamp(c, p.devise).label}</dt>
              <dd>
                {c.type === 'statut' && texte !== '—' ? <span class={classeBadge(v)}>{texte}</span> : texte}
              </dd>
            </div>
          );
        })}
      </dl>
      <div class="kalumo-actions kalumo-sans-impression">
        {p.outils}
        {p.peutSupprimer && (
          <button
            type="button"
            class="destructif"
            data-testid={`supprimer-fiche-${module.id}`}
            onClick={p.onSupprimer}
          >
            {icone('corbeille', 16)} Supprimer
          </button>
        )}
        {p.peutEcrire && (
          <button type="button" data-testid={`modifier-fiche-${module.id}`} onClick={p.onModifier}>
            {icone('crayon', 16)} Modifier
          </button>
        )}
      </div>
    </section>
  );
}
