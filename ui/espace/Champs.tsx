// The controls of a generated form: one per field type, with its label, help mark, hint and message,
// placed by the layout engine. Shared by the record form and the quick-create dialog.
import type { JSX } from 'preact';
import { useRef, useState } from 'preact/hooks';
import type { DefinitionChamp, ValeursFiche } from '../core/catalogue';
import { formaterMontant } from '../core/montants';
import { ChampDate } from './ChampDate';
import type { ColonneMobile, Placement } from './agencement';
import { afficherNombre, estTypeNombre, lireSaisieNombre, presentationChamp, texteValeur } from './valeurs';

export interface ProprietesChamp {
  champ: DefinitionChamp;
  valeur: unknown;
  devise: string;
  placement: Placement | undefined;
  /** Placement used when the layout gave none: 25 % in the form, 50 % in the quick-create dialog. */
  ratioParDefaut: number;
  mobCol: ColonneMobile;
  erreur?: string | undefined;
  /** Prefix of element ids: "" in the form, "qa-" in the quick-create dialog. */
  prefixe: string;
  avecAide: boolean;
  /** Choice lists start with "Sélectionner..." in the form only. */
  choixVide: boolean;
  suggestions?: { id: string; valeurs: readonly string[] } | undefined;
  creationRapide?: { titre: string; ouvrir: () => void } | undefined;
  onChange: (cle: string, valeur: unknown) => void;
}

const CLE_TELEPHONE = /telephone|tel|whatsapp/i;

export function Champ(p: ProprietesChamp) {
  const { champ, devise } = p;
  const [focus, setFocus] = useState(false);
  // A refused keystroke or paste in a numeric field: the field keeps its text and says why.
  const [refus, setRefus] = useState<{ message: string; colle: boolean } | null>(null);
  const texteSaisi = useRef('');
  // The "?" mark opens its text on a tap: a phone has no hover to show a tooltip.
  const [aideOuverte, setAideOuverte] = useState(false);
  const ratio = p.placement?.pourcentage ?? p.ratioParDefaut;
  const profil = p.placement?.profil ?? 'modere';
  const ligne = p.placement?.ligneIndex ?? 0;

  if (champ.type === 'date') {
    return (
      <ChampDate
        id={`${p.prefixe}${champ.cle}`}
        libelle={champ.libelle}
        valeur={texteValeur(p.valeur)}
        obligatoire={champ.obligatoire === true}
        erreurExterne={p.erreur}
        ratioPct={ratio}
        profilLargeur={profil}
        ligneIndex={ligne}
        mobCol={p.mobCol}
        onChange={(v) => p.onChange(champ.cle, v)}
      />
    );
  }

  const presentation = presentationChamp(champ, devise);
  const idControle = `${p.prefixe === '' ? 'f-' : p.prefixe}${champ.cle}`;
  const idAide = `hint-${p.prefixe}${champ.cle}`;
  const idInfo = `info-${p.prefixe}${champ.cle}`;
  const numerique = estTypeNombre(champ.type);
  const commun = {
    id: idControle,
    'data-testid': `champ-${p.prefixe}${champ.cle}`,
    'aria-describedby': p.avecAide ? `${idAide} ${idInfo}` : undefined,
    'aria-invalid': p.erreur ? ('true' as const) : undefined,
  };

  let controle: JSX.Element;
  if (champ.type === 'select' || champ.type === 'statut') {
    // A stored value outside the list (a cancelled line's "Annulée") is shown and kept as it is.
    const actuelle = texteValeur(p.valeur);
    const options = champ.options ?? [];
    const choix = actuelle === '' || options.includes(actuelle) ? options : [actuelle, ...options];
    controle = (
      <select
        {...commun}
        value={actuelle}
        onChange={(e) => p.onChange(champ.cle, (e.currentTarget as HTMLSelectElement).value)}
      >
        {p.choixVide && <option value="">Sélectionner...</option>}
        {choix.map((o) => (
          <option key={o} value={o}>
            {o}
          </option>
        ))}
      </select>
    );
  } else if (champ.type === 'textarea') {
    controle = (
      <textarea
        {...commun}
        placeholder={presentation.placeholder}
        value={texteValeur(p.valeur)}
        onInput={(e) => p.onChange(champ.cle, (e.currentTarget as HTMLTextAreaElement).value)}
      />
    );
  } else if (champ.type === 'calcule') {
    const v = p.valeur;
    controle = (
      <input
        {...commun}
        type="text"
        readOnly
        value={typeof v === 'number' ? formaterMontant(v, devise) : texteValeur(v)}
      />
    );
  } else {
    const telephone = CLE_TELEPHONE.test(champ.cle);
    controle = (
      <input
        {...commun}
        type={telephone ? 'tel' : 'text'}
        inputMode={
          champ.type === 'entier' || champ.type === 'montant'
            ? 'numeric'
            : champ.type === 'decimal'
              ? 'decimal'
              : telephone
                ? 'tel'
                : undefined
        }
        placeholder={presentation.placeholder}
        list={p.suggestions && p.suggestions.valeurs.length > 0 ? p.suggestions.id : undefined}
        value={numerique ? afficherNombre(p.valeur, champ.type, focus) : texteValeur(p.valeur)}
        onFocus={(e) => {
          if (!numerique) return;
          // The raw digits replace the grouped text at once, all selected, so typing replaces them.
          const el = e.currentTarget as HTMLInputElement;
          const brut = afficherNombre(p.valeur, champ.type, true);
          if (el.value !== brut) {
            el.value = brut;
            el.select();
          }
          texteSaisi.current = brut;
          setFocus(true);
        }}
        onBlur={() => {
          if (!numerique) return;
          setFocus(false);
          setRefus(null);
        }}
        onInput={(e) => {
          const el = e.currentTarget as HTMLInputElement;
          if (!numerique) {
            p.onChange(champ.cle, el.value);
            return;
          }
          const lu = lireSaisieNombre(el.value, champ.type);
          if (lu.ok) {
            texteSaisi.current = el.value;
            setRefus(null);
            p.onChange(champ.cle, lu.valeur);
            return;
          }
          // The text goes back to what it was, the caret where it stood before the refused input.
          const caret =
            (el.selectionStart ?? el.value.length) - (el.value.length - texteSaisi.current.length);
          el.value = texteSaisi.current;
          const position = Math.max(0, Math.min(caret, el.value.length));
          el.setSelectionRange(position, position);
          setRefus({ message: lu.message, colle: (e as InputEvent).inputType === 'insertFromPaste' });
        }}
      />
    );
  }

  return (
    <div
      class={`kalumo-champ${champ.court ? ' court' : ''}`}
      data-ratio-pct={ratio}
      data-profil-largeur={profil}
      data-ligne-form={ligne}
      data-mob-col={p.mobCol}
      style={{ '--kalumo-ratio': String(ratio) }}
    >
      <div class="kalumo-champ-tete">
        <label for={idControle} title={presentation.tooltip}>
          {presentation.label}
          {champ.obligatoire ? ' *' : ''}
        </label>
        {p.avecAide && (
          // Out of the Tab order: its text is announced with the control (`idInfo`), a tap shows it.
          <button
            type="button"
            tabIndex={-1}
            class="kalumo-aide kalumo-cible-etendue"
            title={presentation.tooltip}
            aria-label={`Aide : ${presentation.labelComplet}`}
            aria-expanded={aideOuverte ? 'true' : 'false'}
            onClick={() => setAideOuverte(!aideOuverte)}
          >
            ?
          </button>
        )}
      </div>
      {aideOuverte && (
        <div class="kalumo-bulle-aide" role="note">
          {presentation.tooltip}
        </div>
      )}
      <div class="kalumo-champ-ligne">
        {controle}
        {p.creationRapide && (
          <button
            type="button"
            class="kalumo-bouton-icone"
            title={p.creationRapide.titre}
            aria-label={p.creationRapide.titre}
            onClick={p.creationRapide.ouvrir}
          >
            +
          </button>
        )}
      </div>
      {p.suggestions && p.suggestions.valeurs.length > 0 && (
        <datalist id={p.suggestions.id}>
          {p.suggestions.valeurs.map((v) => (
            <option key={v} value={v} />
          ))}
        </datalist>
      )}
      {p.avecAide && (
        <div id={idAide} class="kalumo-champ-aide">
          {presentation.hint}
          <span id={idInfo} hidden>
            {presentation.tooltip}
          </span>
        </div>
      )}
      {refus && (
        <div
          class={refus.colle ? 'kalumo-champ-erreur' : 'kalumo-champ-refus'}
          role={refus.colle ? 'alert' : 'status'}
          data-testid={`refus-${p.prefixe}${champ.cle}`}
        >
          {refus.colle ? `Valeur collée illisible : ${refus.message.toLowerCase()}.` : refus.message}
        </div>
      )}
      {p.erreur && (
        <div class="kalumo-champ-erreur" role="alert">
          {p.erreur}
        </div>
      )}
    </div>
  );
}

/** The fields of a form in order, with their placements. */
export function GrilleChamps(p: {
  champs: readonly DefinitionChamp[];
  valeurs: ValeursFiche;
  placements: Record<string, Placement>;
  mobiles: Record<string, ColonneMobile>;
  rendre: (champ: DefinitionChamp, placement: Placement | undefined, mobCol: ColonneMobile) => JSX.Element;
}) {
  return (
    <div class="kalumo-grille-form" data-agencement-adaptatif="1">
      {p.champs.map((c) => p.rendre(c, p.placements[c.cle], p.mobiles[c.cle] ?? 'full'))}
    </div>
  );
}
