// The customer's ticket (the pre-bill "Addition" and the "Reçu" after payment) as a pure model: rows
// of text that a screen, a narrow PDF or a thermal printer lays out at its own width in characters.

export interface LigneArticle {
  designation: string;
  quantite: number;
  prixUnitaire: number;
  total: number;
  note?: string;
}

export interface PaiementRecu {
  mode: string;
  montant: number;
  recu?: number;
  monnaie?: number;
  reference?: string;
  telephone?: string;
  enCompte?: boolean;
}

export interface DonneesRecu {
  sorte: 'addition' | 'recu';
  /** The restaurant's name, then its address, phone and tax number lines when known. */
  nom: string;
  entete: readonly string[];
  numero: string;
  date: string;
  table: string;
  serveur: string;
  couverts: number;
  articles: readonly LigneArticle[];
  total: number;
  devise: string;
  paiement?: PaiementRecu;
  /** Still due on the order after this ticket. */
  reste: number;
}

/** One row of the ticket: centred text, text alone, a label with an amount at the right, a rule. */
export type RangRecu =
  | { sorte: 'centre'; texte: string; gras?: boolean }
  | { sorte: 'texte'; texte: string }
  | { sorte: 'paire'; gauche: string; droite: string; gras?: boolean }
  | { sorte: 'trait' };

/** An amount with its digits grouped by plain spaces (what any printer shows): "12 500". */
export function montantTexte(n: number): string {
  const arrondi = Math.round(n);
  const chiffres = String(Math.abs(arrondi)).replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
  return `${arrondi < 0 ? '-' : ''}${chiffres}`;
}

export function modeleRecu(d: DonneesRecu): RangRecu[] {
  const m = (n: number) => `${montantTexte(n)} ${d.devise}`;
  const rangs: RangRecu[] = [
    { sorte: 'centre', texte: d.nom, gras: true },
    ...d.entete.filter((l) => l.trim() !== '').map((texte): RangRecu => ({ sorte: 'centre', texte })),
    { sorte: 'trait' },
    { sorte: 'centre', texte: d.sorte === 'addition' ? 'ADDITION' : 'REÇU', gras: true },
    { sorte: 'texte', texte: `N° ${d.numero}` },
    { sorte: 'paire', gauche: d.date, droite: d.couverts > 0 ? `${d.couverts} couv.` : '' },
    { sorte: 'texte', texte: `Table : ${d.table}` },
    { sorte: 'texte', texte: `Serveur : ${d.serveur}` },
    { sorte: 'trait' },
  ];
  for (const a of d.articles) {
    rangs.push({ sorte: 'texte', texte: a.designation });
    rangs.push({
      sorte: 'paire',
      gauche: `  ${a.quantite} x ${montantTexte(a.prixUnitaire)}`,
      droite: montantTexte(a.total),
    });
    if (a.note) rangs.push({ sorte: 'texte', texte: `  (${a.note})` });
  }
  rangs.push({ sorte: 'trait' }, { sorte: 'paire', gauche: 'TOTAL', droite: m(d.total), gras: true });
  const p = d.paiement;
  if (p) {
    if (p.enCompte) rangs.push({ sorte: 'paire', gauche: 'Note en compte', droite: m(p.montant) });
    else {
      rangs.push({ sorte: 'paire', gauche: `Payé (${p.mode})`, droite: m(p.montant) });
      if (p.recu !== undefined) rangs.push({ sorte: 'paire', gauche: 'Reçu', droite: m(p.recu) });
      if (p.monnaie !== undefined)
        rangs.push({ sorte: 'paire', gauche: 'Monnaie rendue', droite: m(p.monnaie) });
      if (p.reference) rangs.push({ sorte: 'texte', texte: `Réf. ${p.reference}` });
      if (p.telephone) rangs.push({ sorte: 'texte', texte: `Payeur ${p.telephone}` });
    }
  }
  if (d.reste > 0) rangs.push({ sorte: 'paire', gauche: 'Reste dû', droite: m(d.reste) });
  rangs.push(
    { sorte: 'trait' },
    { sorte: 'centre', texte: d.sorte === 'addition' ? 'Addition non acquittée' : 'Merci de votre visite !' },
  );
  return rangs;
}

/** Cuts a text into pieces of at most `largeur` characters, at spaces when it can. */
function couper(texte: string, largeur: number): string[] {
  const morceaux: string[] = [];
  let reste = texte.trimEnd();
  while (reste.length > largeur) {
    const espace = reste.lastIndexOf(' ', largeur);
    const coupure = espace > 0 ? espace : largeur;
    morceaux.push(reste.slice(0, coupure).trimEnd());
    reste = reste.slice(coupure).replace(/^ +/, '  ');
  }
  morceaux.push(reste);
  return morceaux;
}

/** The ticket as lines of exactly `largeur` characters at most (32 or 48 on thermal printers). */
export function texteRecu(rangs: readonly RangRecu[], largeur: number): string[] {
  const lignes: string[] = [];
  for (const r of rangs) {
    if (r.sorte === 'trait') lignes.push('-'.repeat(largeur));
    else if (r.sorte === 'texte') lignes.push(...couper(r.texte, largeur));
    else if (r.sorte === 'centre')
      for (const morceau of couper(r.texte.trim(), largeur))
        lignes.push(' '.repeat(Math.floor((largeur - morceau.length) / 2)) + morceau);
    else {
      const droite = r.droite.slice(0, largeur);
      const place = largeur - droite.length - 1;
      if (droite === '') lignes.push(...couper(r.gauche, largeur));
      else if (r.gauche.length <= place) lignes.push(r.gauche.padEnd(largeur - droite.length) + droite);
      else {
        lignes.push(...couper(r.gauche, largeur));
        lignes.push(droite.padStart(largeur));
      }
    }
  }
  return lignes;
}
