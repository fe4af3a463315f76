// One bar chart drawn by uPlot: categories along the bottom (days, months, services), one series per
// figure, drawn in order over each other (a series holding a running sum shows as a stack, a narrower
// one as a bar in front), in the theme's colours and at the width of its box.
import { useEffect, useRef, useState } from 'preact/hooks';
import uPlot from 'uplot';
import 'uplot/dist/uPlot.min.css';

export interface SerieGraphique {
  libelle: string;
  /** Heights of the bars. */
  valeurs: readonly number[];
  /** Values shown in the legend when they differ from the heights (a stacked series). */
  affichees?: readonly number[];
  couleur: string;
  /** Share of a category's width the bar takes (0.8 by default). */
  largeur?: number;
}

function couleurTheme(nom: string, defaut: string): string {
  return getComputedStyle(document.documentElement).getPropertyValue(nom).trim() || defaut;
}

/** "12 500", then "45 k", "1,2 M" on the axis: short enough for a phone. */
function montantAxe(v: number): string {
  const a = Math.abs(v);
  if (a >= 1_000_000) return `${(v / 1_000_000).toLocaleString('fr-FR', { maximumFractionDigits: 1 })} M`;
  if (a >= 10_000) return `${Math.round(v / 1000)} k`;
  return v.toLocaleString('fr-FR');
}

const HAUTEUR = 220;

export function Graphique(p: {
  titre: string;
  etiquettes: readonly string[];
  series: readonly SerieGraphique[];
  testId: string;
}) {
  const boite = useRef<HTMLDivElement>(null);
  // The axes take the theme's colours when drawn: a change of theme draws the chart again.
  const [theme, setTheme] = useState(0);
  useEffect(() => {
    const observateur = new MutationObserver(() => setTheme((n) => n + 1));
    observateur.observe(document.documentElement, {
      attributes: true,
      attributeFilter: ['data-theme', 'class'],
    });
    return () => observateur.disconnect();
  }, []);
  useEffect(() => {
    const el = boite.current;
    if (!el) return;
    const texte = couleurTheme('--kalumo-text', '#111318');
    const grille = couleurTheme('--kalumo-border', '#e4e7ec');
    const axe = { stroke: texte, grid: { stroke: grille, width: 1 }, ticks: { stroke: grille, width: 1 } };
    const x = p.etiquettes.map((_, i) => i);
    const largeur = () => Math.max(260, el.clientWidth);
    const graphique = new uPlot(
      {
        width: largeur(),
        height: HAUTEUR,
        cursor: { points: { show: false } },
        scales: {
          x: { time: false, range: [-0.6, x.length - 0.4] },
          y: { range: (_u, _min, max) => [0, max > 0 ? max * 1.1 : 1] },
        },
        axes: [
          {
            ...axe,
            space: 46,
            values: (_u, valeurs) => valeurs.map((v) => (Number.isInteger(v) ? (p.etiquettes[v] ?? '') : '')),
          },
          { ...axe, size: 48, values: (_u, valeurs) => valeurs.map(montantAxe) },
        ],
        series: [
          { label: 'Période', value: (_u, v) => (v === null ? '—' : (p.etiquettes[v] ?? '')) },
          ...p.series.map((s) => ({
            label: s.libelle,
            stroke: s.couleur,
            fill: s.couleur,
            width: 0,
            points: { show: false },
            paths: uPlot.paths.bars!({ size: [s.largeur ?? 0.8, 64], gap: 1 }),
            value: (_u: uPlot, _v: number | null, _serie: number, i: number | null) =>
              i === null ? '—' : `${(s.affichees ?? s.valeurs)[i]?.toLocaleString('fr-FR') ?? ''}`,
          })),
        ],
      },
      [x, ...p.series.map((s) => [...s.valeurs])],
      el,
    );
    const observateur = new ResizeObserver(() => graphique.setSize({ width: largeur(), height: HAUTEUR }));
    observateur.observe(el);
    return () => {
      observateur.disconnect();
      graphique.destroy();
    };
  }, [p.etiquettes, p.series, theme]);
  return (
    <figure class="kalumo-carte kalumo-graphique" data-testid={p.testId}>
      <figcaption>{p.titre}</figcaption>
      <div ref={boite} />
    </figure>
  );
}
