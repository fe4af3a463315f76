// Form layout: each field gets a width profile, the fields are packed into rows of at most 100 % and
// four fields, short orphan rows are merged, and on phones compatible neighbours share a row.
import type { DefinitionChamp } from '../core/catalogue';
import { presentationChamp } from './valeurs';

export type ProfilLargeur = 'pleine_largeur' | 'compact' | 'modere' | 'genereux' | 'etendu';

export interface Placement {
  cle: string;
  profil: ProfilLargeur;
  poidsBase: number;
  pourcentage: number;
  ligneIndex: number;
}

export type ColonneMobile = 'half' | 'full';

const POIDS: Record<ProfilLargeur, number> = {
  pleine_largeur: 100,
  compact: 10,
  modere: 20,
  genereux: 30,
  etendu: 40,
};

const TEXTE_LONG =
  /(observations?|commentaires?|remarques?|notes?_?long|description_?long|protocole|programme_?detail|consignes|bibliographie)/i;
const COMPTE =
  /^(age|coefficient|coef|credits?(_ects|_valides)?|seuil(_alerte|_mini)?|nb_[a-z0-9_]+|nombre_[a-z0-9_]+|quantite(_stock)?|qte|effectif(_presents)?|nouveaux_visiteurs|taille_foyer|duree(_jours|_minutes)?|heures(_prevues)?|temps_compose|note(_obtenue|_visee)?|taux|pourcent(age)?|rang|etage|places|chambres|pax|score|code_postal|cp)$/i;
const GRANDEUR =
  /(kilometr|compteur|annee|surface|superficie|montant|prix|cout|valeur|budget|solde|reste|verse|attendu|salaire|loyer|taxe)/i;
const CODE = /^(code|ref|reference|numero|num|matricule)(_|$)/i;
const LIEU =
  /(adresse|rue|avenue|boulevard|voie|lieu|emplacement|etablissement|universite|centre|organisme|prestataire|fournisseur|grossiste|bailleur|compagnie|hotel|destination|consulat|departement|ministere|classe_therapeutique|categorie|rubrique|poste|volet|bloc|service|guichet|chapitre|procedure|itineraire|trajet|bien|logement|immeuble|fonction|signataire_fonction|mutuelle|entite)/i;
const NOM =
  /(nom_complet|nom_prenom|client_nom|patient_nom|conducteur_nom|nom_patient|nom_client|nom_fidele|nom_organisme|nom_structure|signataire_nom|chauffeur|beneficiaire|employe|salarie|fidele|responsable|prescripteur|enseignant|designation|intitule|libelle|motif|sujet|theme|objet|formation|matiere|medicament|article|prestation|evenement|email|courriel)/i;
const MODERE =
  /(ville|commune|localite|quartier|cellule|pays|zone|telephone|tel|whatsapp|date|statut|etat|mode_|sens|type_|session|serie|niveau|salle|amphi|rayon|creneau|plaque|immatriculation|lot|code|ref|reference|numero|num|matricule|civilite|sexe|genre|pin|identifiant|kilometr|surface|superficie)/i;

function profil(p: ProfilLargeur): { profil: ProfilLargeur; poidsBase: number } {
  return { profil: p, poidsBase: POIDS[p] };
}

/** The width profile of a field and its base weight, first matching rule. */
export function profilLargeur(
  champ: Pick<DefinitionChamp, 'cle' | 'libelle' | 'type' | 'court' | 'options'>,
): {
  profil: ProfilLargeur;
  poidsBase: number;
} {
  const k = champ.cle;
  const l = champ.libelle ?? '';
  const t = String(champ.type || 'texte').toLowerCase();
  if (t === 'textarea' || TEXTE_LONG.test(k)) return profil('pleine_largeur');
  if (COMPTE.test(k) || /\b[âa]ge\b/i.test(l)) return profil('compact');
  if ((t === 'entier' || t === 'decimal') && !GRANDEUR.test(k)) return profil('compact');
  if (['date', 'montant', 'calcule', 'statut', 'booleen'].includes(t)) return profil('modere');
  if (CODE.test(k) || t === 'reference') return profil('modere');
  if (t === 'select') {
    const plusLongue = Math.max(0, ...(champ.options ?? []).map((o) => o.length));
    return profil(plusLongue > 24 || LIEU.test(k) ? 'genereux' : 'modere');
  }
  if (NOM.test(k) || /\bnom\s+complet\b/i.test(l)) return profil('etendu');
  if (LIEU.test(k) || /\badresse\b/i.test(l)) return profil('genereux');
  if (MODERE.test(k) || /\b(ville|commune|localit[ée]|t[ée]l[ée]phone)\b/i.test(l)) return profil('modere');
  if (champ.court) return profil('modere');
  return profil('genereux');
}

/** Integer percentages of one row's weights, adding up to 100, none below 10. */
export function repartirPourcentages(poids: readonly number[]): number[] {
  const n = poids.length;
  if (n === 0) return [];
  if (n === 1) return [100];
  const somme = poids.reduce((a, b) => a + b, 0);
  if (somme <= 0) {
    const part = Math.floor(100 / n);
    return poids.map((_, i) => (i === 0 ? part + (100 - part * n) : part));
  }
  if (somme === 100) return [...poids];
  const exacts = poids.map((p) => (p / somme) * 100);
  const valeurs = exacts.map((e) => Math.max(10, Math.floor(e)));
  let ecart = 100 - valeurs.reduce((a, b) => a + b, 0);
  const positions = poids.map((_, i) => i);
  if (ecart > 0) {
    const ordre = positions.sort(
      (a, b) =>
        exacts[b]! - Math.floor(exacts[b]!) - (exacts[a]! - Math.floor(exacts[a]!)) ||
        poids[b]! - poids[a]! ||
        a - b,
    );
    for (let k = 0; ecart > 0; k = (k + 1) % n, ecart--) valeurs[ordre[k]!]! += 1;
  } else if (ecart < 0) {
    const ordre = positions.sort((a, b) => valeurs[b]! - valeurs[a]! || a - b);
    for (let visites = 0, k = 0; ecart < 0 && visites < 4 * n; visites++, k = (k + 1) % n) {
      const i = ordre[k]!;
      if (valeurs[i]! > 10) {
        valeurs[i]! -= 1;
        ecart++;
      }
    }
  }
  return valeurs;
}

/** Places the fields in rows with width percentages. */
export function agencerFormulaire(champs: readonly DefinitionChamp[]): Record<string, Placement> {
  type Element = { cle: string; profil: ProfilLargeur; poidsBase: number };
  const lignes: Element[][] = [];
  let courante: Element[] = [];
  let somme = 0;
  const fermer = () => {
    if (courante.length > 0) lignes.push(courante);
    courante = [];
    somme = 0;
  };
  for (const champ of champs) {
    const e = { cle: champ.cle, ...profilLargeur(champ) };
    if (e.poidsBase >= 100) {
      fermer();
      lignes.push([e]);
      continue;
    }
    if (courante.length > 0 && (somme + e.poidsBase > 100 || courante.length >= 4)) fermer();
    courante.push(e);
    somme += e.poidsBase;
  }
  fermer();

  for (let i = 1; i < lignes.length; i++) {
    const ligne = lignes[i]!;
    const precedente = lignes[i - 1]!;
    if (ligne.length !== 1 || ligne[0]!.poidsBase > 30 || precedente[0]!.poidsBase >= 100) continue;
    const sommePrecedente = precedente.reduce((a, e) => a + e.poidsBase, 0);
    if (precedente.length < 4 && sommePrecedente + ligne[0]!.poidsBase <= 115) {
      precedente.push(ligne[0]!);
      lignes.splice(i, 1);
      i--;
    } else if (precedente.length >= 2) {
      ligne.unshift(precedente.pop()!);
    }
  }

  const placements: Record<string, Placement> = {};
  lignes.forEach((ligne, ligneIndex) => {
    const pourcentages = repartirPourcentages(ligne.map((e) => e.poidsBase));
    ligne.forEach((e, j) => {
      placements[e.cle] = { ...e, pourcentage: pourcentages[j]!, ligneIndex };
    });
  });
  return placements;
}

/** On phones, consecutive compatible fields go two by two; every other field takes the whole width. */
export function colonnesMobiles(
  champs: readonly DefinitionChamp[],
  devise?: string,
): Record<string, ColonneMobile> {
  const colonnes: Record<string, ColonneMobile> = {};
  let enAttente: string | null = null;
  for (const champ of champs) {
    if (presentationChamp(champ, devise).compatibleDemiColonne) {
      if (enAttente === null) enAttente = champ.cle;
      else {
        colonnes[enAttente] = 'half';
        colonnes[champ.cle] = 'half';
        enAttente = null;
      }
    } else {
      if (enAttente !== null) colonnes[enAttente] = 'full';
      enAttente = null;
      colonnes[champ.cle] = 'full';
    }
  }
  if (enAttente !== null) colonnes[enAttente] = 'full';
  return colonnes;
}
