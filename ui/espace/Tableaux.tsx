// The two table layouts of the list. A long list renders only the rows in view (and a margin around
// them) inside its scrolling box; the spacer rows keep the scroll bar true to the whole list.
import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { DefinitionModule, ValeursFiche } from '../core/catalogue';
import {
  alignementEffectif,
  LIGNE_ENTETE,
  paddingCss,
  type PorteeAlignement,
  type PreferencesAlignement,
} from '../documents/modele';
import { icone } from '../commun/Icone';
import { colonnesCompactes, colonnesCompletes, totauxColonnes, type EtatListe } from '../core/listes/liste';
import { formaterMontant } from '../core/montants';
import { classeBadge, cleAffichage, texteValeur } from './valeurs';
import { estChampMontant } from '../core/catalogue';

/** From this number of displayed records on, only the rows in view are rendered. */
export const SEUIL_FENETRE = 200;
const HAUTEUR_LIGNE = 48;
const MARGE_LIGNES = 12;

export interface ProprietesTableau {
  module: DefinitionModule;
  fiches: readonly ValeursFiche[];
  etat: EtatListe;
  devise: string;
  selection: ReadonlySet<string>;
  peutEcrire: boolean;
  defilementInitial: number;
  onDefilement: (haut: number) => void;
  onTri: (colonne: string) => void;
  onSelection: (id: string) => void;
  onToutSelectionner: () => void;
  onOuvrir: (fiche: ValeursFiche) => void;
  onModifier: (fiche: ValeursFiche) => void;
  onActions: (fiche: ValeursFiche) => void;
  /** The module's cell alignment and padding, and alignment mode (wide-screen table). */
  alignement?: AlignementTableau;
}

export interface AlignementTableau {
  preferences: PreferencesAlignement;
  actif: boolean;
  cible: { idLigne: string; cle: string } | null;
  cibler: (idLigne: string, cle: string, portee: PorteeAlignement, activer: boolean) => void;
}

function idFiche(f: ValeursFiche): string {
  return String(f.id ?? '');
}

function Badge(p: { valeur: unknown; petit?: boolean }) {
  return <span class={`${classeBadge(p.valeur)}${p.petit ? ' petit' : ''}`}>{texteValeur(p.valeur)}</span>;
}

/** Which rows to render for the current scroll position of the box. */
function useFenetre(total: number, defilementInitial: number, onDefilement: (haut: number) => void) {
  const boite = useRef<HTMLDivElement>(null);
  const [haut, setHaut] = useState(0);
  const [hauteurVue, setHauteurVue] = useState(600);
  const fenetre = total > SEUIL_FENETRE;
  useLayoutEffect(() => {
    const el = boite.current;
    if (!el) return;
    if (defilementInitial > 0) el.scrollTop = defilementInitial;
    setHaut(el.scrollTop);
    setHauteurVue(el.clientHeight || 600);
    // Only the first layout restores the remembered position.
  }, []);
  const image = useRef(0);
  const surDefilement = () => {
    if (image.current) return;
    image.current = requestAnimationFrame(() => {
      image.current = 0;
      const el = boite.current;
      if (!el) return;
      setHaut(el.scrollTop);
      setHauteurVue(el.clientHeight || 600);
      onDefilement(el.scrollTop);
    });
  };
  if (!fenetre) return { boite, fenetre, debut: 0, fin: total, surDefilement };
  const debut = Math.max(0, Math.floor(haut / HAUTEUR_LIGNE) - MARGE_LIGNES);
  const fin = Math.min(total, debut + Math.ceil(hauteurVue / HAUTEUR_LIGNE) + 2 * MARGE_LIGNES);
  return { boite, fenetre, debut, fin, surDefilement };
}

function CaseToutSelectionner(p: {
  fiches: readonly ValeursFiche[];
  selection: ReadonlySet<string>;
  onClick: () => void;
}) {
  const coche = p.selection.size === p.fiches.length && p.fiches.length !== 0;
  return <input type="checkbox" aria-label="Tout sélectionner" checked={coche} onChange={p.onClick} />;
}

function Corps(p: {
  total: number;
  fenetre: ReturnType<typeof useFenetre>;
  ligne: (i: number) => ComponentChildren;
}) {
  const { debut, fin } = p.fenetre;
  const lignes = [];
  for (let i = debut; i < fin; i++) lignes.push(p.ligne(i));
  return (
    <tbody>
      {debut > 0 && (
        <tr aria-hidden="true" class="kalumo-espaceur" style={{ height: `${debut * HAUTEUR_LIGNE}px` }} />
      )}
      {lignes}
      {fin < p.total && (
        <tr
          aria-hidden="true"
          class="kalumo-espaceur"
          style={{ height: `${(p.total - fin) * HAUTEUR_LIGNE}px` }}
        />
      )}
    </tbody>
  );
}

/** The check box of a row, named after the value of its first column, or its id when that is empty. */
function CaseLigne(p: {
  fiche: ValeursFiche;
  premiere: unknown;
  selection: ReadonlySet<string>;
  onSelection: (id: string) => void;
}) {
  const id = idFiche(p.fiche);
  const nom = p.premiere === undefined || p.premiere === null || p.premiere === '' ? id : String(p.premiere);
  return (
    <td class="kalumo-col-case">
      <input
        type="checkbox"
        aria-label={`Sélectionner ${nom}`}
        checked={p.selection.has(id)}
        onChange={() => p.onSelection(id)}
      />
    </td>
  );
}

/** The scrolling box and table of either layout: the headers after "Tout sélectionner", the rows, the foot. */
function CadreTableau(p: {
  tableau: ProprietesTableau;
  compacte: boolean;
  entetes: ComponentChildren;
  /** The column whose value names each row's check box. */
  premiereColonne: string;
  /** A row's cells after its check box. */
  cellules: (fiche: ValeursFiche) => ComponentChildren;
  pied?: ComponentChildren;
}) {
  const { module, fiches, selection, onSelection, onToutSelectionner } = p.tableau;
  const ligne = (i: number) => {
    const f = fiches[i]!;
    return (
      <tr key={idFiche(f)} aria-rowindex={i + 2}>
        <CaseLigne
          fiche={f}
          premiere={f[p.premiereColonne]}
          selection={selection}
          onSelection={onSelection}
        />
        {p.cellules(f)}
      </tr>
    );
  };
  const fenetre = useFenetre(fiches.length, p.tableau.defilementInitial, p.tableau.onDefilement);
  const genre = p.compacte ? ' compacte' : '';
  return (
    <div
      ref={fenetre.boite}
      class={`kalumo-table-boite${genre}${fenetre.fenetre ? ' fenetre' : ''}`}
      data-testid={`liste-${module.id}`}
      onScroll={fenetre.surDefilement}
    >
      <table class={`kalumo-table${genre}`} aria-rowcount={fiches.length + 1}>
        <thead>
          <tr>
            <th class="kalumo-col-case">
              <CaseToutSelectionner fiches={fiches} selection={selection} onClick={onToutSelectionner} />
            </th>
            {p.entetes}
          </tr>
        </thead>
        <Corps total={fiches.length} fenetre={fenetre} ligne={ligne} />
        {p.pied}
      </table>
    </div>
  );
}

export function TableauComplet(p: ProprietesTableau) {
  const { module } = p;
  const colonnes = colonnesCompletes(module);
  const champ = (cle: string) => module.champs.find((c) => c.cle === cle);
  const marque = (cle: string) =>
    p.etat.triColonne === cle ? (p.etat.triSens === 'asc' ? ' [A-Z]' : ' [Z-A]') : '';
  const a = p.alignement;
  const estCible = (idLigne: string, cle: string) => a?.cible?.idLigne === idLigne && a.cible.cle === cle;
  const styleCellule = (idLigne: string, cle: string) => {
    if (!a) return undefined;
    const e = alignementEffectif(a.preferences, idLigne, cle, champ(cle)?.type);
    return { textAlign: e.h, verticalAlign: e.v, padding: paddingCss(e.pad) };
  };
  /** What a data cell does with clicks in and out of alignment mode. */
  const cellule = (f: ValeursFiche, cle: string) => {
    const id = idFiche(f);
    return {
      style: styleCellule(id, cle),
      onClick: () => a?.cibler(id, cle, 'cellule', false),
      onDblClick: () => a?.cibler(id, cle, 'cellule', true),
    };
  };
  return (
    <CadreTableau
      tableau={p}
      compacte={false}
      entetes={
        <>
          {colonnes.map((cle) => (
            <th
              key={cle}
              class={`triable${estCible(LIGNE_ENTETE, cle) ? ' kalumo-cible-alignement' : ''}`}
              style={styleCellule(LIGNE_ENTETE, cle)}
              title={
                a?.actif
                  ? 'Cliquer pour aligner cette colonne'
                  : 'Cliquer pour trier (double-clic pour aligner)'
              }
              onClick={() => (a?.actif ? a.cibler(LIGNE_ENTETE, cle, 'colonne', false) : p.onTri(cle))}
              onDblClick={() => a?.cibler(LIGNE_ENTETE, cle, 'colonne', true)}
              aria-sort={
                p.etat.triColonne === cle
                  ? p.etat.triSens === 'asc'
                    ? 'ascending'
                    : 'descending'
                  : undefined
              }
            >
              {(champ(cle)?.libelle ?? cle) + marque(cle)}
            </th>
          ))}
          <th>Actions</th>
        </>
      }
      premiereColonne={colonnes[0] ?? ''}
      cellules={(f) => (
        <>
          {colonnes.map((cle, j) => {
            const c = champ(cle);
            const v = f[cle];
            const marquee = estCible(idFiche(f), cle) ? 'kalumo-cible-alignement' : undefined;
            if (c?.type === 'statut')
              return (
                <td key={cle} class={marquee} {...cellule(f, cle)}>
                  <Badge valeur={v} />
                </td>
              );
            if (c && estChampMontant(c.cle, c.type))
              return (
                <td key={cle} class={`montant${marquee ? ` ${marquee}` : ''}`} {...cellule(f, cle)}>
                  {formaterMontant(v, p.devise)}
                </td>
              );
            return (
              <td key={cle} class={marquee} title={texteValeur(v)} {...cellule(f, cle)}>
                {j === 0 && f.est_exemple === true && (
                  <span class="kalumo-badge kalumo-badge-gris exemple">EXEMPLE</span>
                )}
                {texteValeur(v)}
              </td>
            );
          })}
          <td class="kalumo-actions-cellule">
            <button type="button" onClick={() => p.onOuvrir(f)}>
              Ouvrir
            </button>
            {p.peutEcrire && (
              <button
                type="button"
                class="kalumo-bouton-icone"
                aria-label="Modifier"
                data-testid={`modifier-ligne-${module.id}`}
                onClick={() => p.onModifier(f)}
              >
                {icone('crayon', 16)}
              </button>
            )}
          </td>
        </>
      )}
    />
  );
}

export function TableauCompact(p: ProprietesTableau) {
  const { module, fiches } = p;
  const colonnes = colonnesCompactes(module);
  const avecTotaux = fiches.length > 0 && colonnes.some((c) => c.estMontant);
  const totaux = avecTotaux ? totauxColonnes(colonnes, fiches) : {};
  return (
    <CadreTableau
      tableau={p}
      compacte
      entetes={
        <>
          {colonnes.map((c) => (
            <th
              key={c.cle}
              class="triable"
              style={{ textAlign: c.alignement }}
              onClick={() => p.onTri(c.cle)}
            >
              {c.entete}
              {p.etat.triColonne === c.cle ? (p.etat.triSens === 'asc' ? ' ▲' : ' ▼') : ''}
            </th>
          ))}
          <th aria-label="Actions">⋮</th>
        </>
      }
      premiereColonne={colonnes[0]?.cle ?? ''}
      cellules={(f) => (
        <>
          {colonnes.map((c, j) => {
            const v = f[c.cle];
            const contenu =
              c.type === 'statut' ? (
                <Badge valeur={v} petit />
              ) : c.estMontant ? (
                formaterMontant(v, p.devise)
              ) : (
                <>
                  {j === 0 && f.est_exemple === true && (
                    <span class="kalumo-badge kalumo-badge-gris petit exemple">EX</span>
                  )}
                  {texteValeur(v)}
                </>
              );
            return (
              <td
                key={c.cle}
                class={c.estMontant ? 'montant' : ''}
                style={{ textAlign: c.alignement }}
                title={c.estMontant || c.type === 'statut' ? undefined : texteValeur(v)}
                onClick={() => p.onOuvrir(f)}
              >
                {contenu}
              </td>
            );
          })}
          <td class="kalumo-actions-cellule">
            <button
              type="button"
              aria-label={`Actions pour ${cleAffichage(f)}`}
              data-testid={`btn-actions-ligne-${module.id}`}
              onClick={() => p.onActions(f)}
            >
              ⋮
            </button>
          </td>
        </>
      )}
      pied={
        avecTotaux && (
          <tfoot>
            <tr class="kalumo-totaux" data-testid={`ligne-totaux-${module.id}`}>
              <td colSpan={2}>{`Total (${fiches.length})`}</td>
              {colonnes.slice(1).map((c) => (
                <td key={c.cle} class={c.estMontant ? 'montant' : ''} style={{ textAlign: c.alignement }}>
                  {c.estMontant ? formaterMontant(totaux[c.cle], p.devise) : ''}
                </td>
              ))}
              <td />
            </tr>
          </tfoot>
        )
      }
    />
  );
}
