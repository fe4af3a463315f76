// The date input of forms: a JJ/MM/AAAA text with a typing mask and its own error line, a calendar
// with year and decade steps, and the platform's date picker through a hidden system input.
import { useEffect, useRef, useState } from 'preact/hooks';
import { inscrireRetour } from '../core/retour';
import { dateDuJour } from '../core/temps';
import { icone } from '../commun/Icone';
import type { ColonneMobile, ProfilLargeur } from './agencement';
import {
  dateIsoVersFr,
  MESSAGE_DATE_OBLIGATOIRE,
  masqueDate,
  presentationChamp,
  segmentDate,
  validerDate,
  validerDateEnSaisie,
} from './valeurs';

export interface ProprietesChampDate {
  id: string;
  libelle: string;
  valeur: string;
  obligatoire?: boolean;
  erreurExterne?: string | undefined;
  ratioPct?: number;
  profilLargeur?: ProfilLargeur;
  ligneIndex?: number;
  mobCol?: ColonneMobile;
  onChange: (valeur: string) => void;
}

const MOIS = [
  'Janvier',
  'Février',
  'Mars',
  'Avril',
  'Mai',
  'Juin',
  'Juillet',
  'Août',
  'Septembre',
  'Octobre',
  'Novembre',
  'Décembre',
];
const JOURS = ['Lu', 'Ma', 'Me', 'Je', 'Ve', 'Sa', 'Di'];
const ANNEE_MIN = 1920;
const ANNEE_MAX = 2050;

function deux(n: number): string {
  return String(n).padStart(2, '0');
}

export function ChampDate(p: ProprietesChampDate) {
  const obligatoire = p.obligatoire === true;
  const ratio = p.ratioPct ?? 25;
  const presentation = presentationChamp({
    cle: p.id,
    libelle: p.libelle,
    type: 'date',
    obligatoire,
    court: true,
  });
  const [erreur, setErreur] = useState<string | null>(null);
  const [ouvert, setOuvert] = useState(false);
  const [mois, setMois] = useState(0);
  const [annee, setAnnee] = useState(2026);
  const conteneur = useRef<HTMLDivElement>(null);
  const texte = useRef<HTMLInputElement>(null);
  const systeme = useRef<HTMLInputElement>(null);
  const dernierToucher = useRef(0);

  useEffect(() => {
    if (!ouvert) return;
    const clavier = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      setOuvert(false);
    };
    const souris = (e: MouseEvent) => {
      if (conteneur.current && !conteneur.current.contains(e.target as Node)) setOuvert(false);
    };
    const retirerRetour = inscrireRetour(() => {
      setOuvert(false);
      return true;
    });
    window.addEventListener('keydown', clavier, true);
    document.addEventListener('mousedown', souris);
    return () => {
      window.removeEventListener('keydown', clavier, true);
      document.removeEventListener('mousedown', souris);
      retirerRetour();
    };
  }, [ouvert]);

  const changer = (brut: string) => {
    const v = masqueDate(brut);
    if (texte.current && texte.current.value !== v) texte.current.value = v;
    p.onChange(v);
    setErreur(validerDateEnSaisie(v, obligatoire).erreur ?? null);
  };

  const quitter = () => {
    const v = p.valeur ?? '';
    if (v.trim() === '') setErreur(obligatoire ? MESSAGE_DATE_OBLIGATOIRE : null);
    else setErreur(validerDate(v).erreur ?? null);
  };

  const selectionnerSegment = () => {
    const el = texte.current;
    if (!el) return;
    const [debut, fin] = segmentDate(el.selectionStart ?? 0);
    el.setSelectionRange(debut, fin);
  };

  const choisir = (v: string) => {
    const r = validerDate(v);
    setErreur(r.erreur ?? null);
    p.onChange(v);
    if (systeme.current && r.iso) systeme.current.value = r.iso;
    setOuvert(false);
  };

  const basculer = () => {
    if (ouvert) {
      setOuvert(false);
      return;
    }
    const r = validerDate(p.valeur ?? '');
    if (r.valide && r.iso) {
      if (systeme.current) systeme.current.value = r.iso;
      const [a, m] = r.iso.split('-');
      setAnnee(Number(a));
      setMois(Number(m) - 1);
    } else {
      const aujourdhui = new Date();
      setAnnee(aujourdhui.getFullYear());
      setMois(aujourdhui.getMonth());
    }
    setOuvert(true);
  };

  const ouvrirSysteme = () => {
    const el = systeme.current;
    if (!el) return;
    try {
      if (typeof el.showPicker === 'function') el.showPicker();
      else el.click();
    } catch {
      el.click();
    }
  };

  const valeurValide = validerDate(p.valeur ?? '');
  const [aVal, mVal, jVal] = valeurValide.iso?.split('-').map(Number) ?? [];
  const decalage = (new Date(annee, mois, 1).getDay() + 6) % 7;
  const joursDuMois = new Date(annee, mois + 1, 0).getDate();
  const annees = Array.from({ length: ANNEE_MAX - ANNEE_MIN + 1 }, (_, i) => ANNEE_MIN + i);
  const messageAffiche = erreur ?? p.erreurExterne ?? null;

  return (
    <div
      ref={conteneur}
      class="kalumo-champ court kalumo-champ-date"
      data-ratio-pct={ratio}
      data-profil-largeur={p.profilLargeur ?? 'modere'}
      data-ligne-form={p.ligneIndex ?? 0}
      data-mob-col={p.mobCol ?? 'full'}
      style={{ '--kalumo-ratio': String(ratio), position: 'relative' }}
    >
      <label for={p.id} title={presentation.tooltip}>
        {presentation.label}
        {obligatoire ? ' *' : ''}
      </label>
      <div class="kalumo-date-ligne">
        <input
          ref={texte}
          id={p.id}
          data-testid={`champ-${p.id}`}
          data-date-fr="1"
          type="text"
          inputMode="numeric"
          maxLength={10}
          autoComplete="off"
          placeholder="JJ/MM/AAAA"
          aria-invalid={messageAffiche ? 'true' : 'false'}
          value={p.valeur ?? ''}
          onInput={(e) => changer((e.currentTarget as HTMLInputElement).value)}
          onBlur={quitter}
          onDblClick={selectionnerSegment}
          onTouchEnd={() => {
            const maintenant = Date.now();
            if (maintenant - dernierToucher.current <= 320) setTimeout(selectionnerSegment, 0);
            dernierToucher.current = maintenant;
          }}
        />
        <button
          type="button"
          class="kalumo-bouton-icone"
          title="Choisir dans le calendrier (sélection directe année / décennie)"
          aria-label={`Ouvrir le calendrier pour ${p.libelle}`}
          aria-expanded={ouvert ? 'true' : 'false'}
          onClick={basculer}
        >
          {icone('calendrier', 18)}
        </button>
        <input
          ref={systeme}
          type="date"
          class="kalumo-date-systeme"
          tabIndex={-1}
          aria-hidden="true"
          onChange={(e) => {
            const v = (e.currentTarget as HTMLInputElement).value;
            if (v !== '') choisir(dateIsoVersFr(v));
          }}
        />
      </div>
      {ouvert && (
        <div
          class="kalumo-calendrier kalumo-cal-popover"
          role="dialog"
          aria-label={`Calendrier ${p.libelle}`}
        >
          <div class="kalumo-calendrier-nav">
            <button
              type="button"
              title="Reculer de 10 ans"
              onClick={() => setAnnee(Math.max(ANNEE_MIN, annee - 10))}
            >
              -10a
            </button>
            <select
              aria-label="Mois"
              value={String(mois)}
              onChange={(e) => setMois(Number((e.currentTarget as HTMLSelectElement).value))}
            >
              {MOIS.map((m, i) => (
                <option key={m} value={String(i)}>
                  {m}
                </option>
              ))}
            </select>
            <select
              aria-label="Année"
              value={String(annee)}
              onChange={(e) => setAnnee(Number((e.currentTarget as HTMLSelectElement).value))}
            >
              {annees.map((a) => (
                <option key={a} value={String(a)}>
                  {a}
                </option>
              ))}
            </select>
            <button
              type="button"
              title="Avancer de 10 ans"
              onClick={() => setAnnee(Math.min(ANNEE_MAX, annee + 10))}
            >
              +10a
            </button>
          </div>
          <div class="kalumo-calendrier-grille">
            {JOURS.map((j) => (
              <span key={j} class="kalumo-calendrier-entete">
                {j}
              </span>
            ))}
            {Array.from({ length: decalage }, (_, i) => (
              <span key={`vide-${i}`} />
            ))}
            {Array.from({ length: joursDuMois }, (_, i) => i + 1).map((jour) => (
              <button
                key={jour}
                type="button"
                class={aVal === annee && mVal === mois + 1 && jVal === jour ? 'actif' : ''}
                onClick={() => choisir(`${deux(jour)}/${deux(mois + 1)}/${annee}`)}
              >
                {jour}
              </button>
            ))}
          </div>
          <div class="kalumo-calendrier-pied">
            <button
              type="button"
              onClick={() => {
                setErreur(null);
                p.onChange(dateDuJour());
                setOuvert(false);
              }}
            >
              Aujourd'hui
            </button>
            <button type="button" title="Sélecteur système" onClick={ouvrirSysteme}>
              Système
            </button>
            <button type="button" onClick={() => setOuvert(false)}>
              Fermer
            </button>
          </div>
        </div>
      )}
      {messageAffiche && (
        <div class="kalumo-champ-erreur" role="alert">
          {messageAffiche}
        </div>
      )}
    </div>
  );
}
