// The settings card "Imprimantes" (owner, main device): the receipt printers of this computer, each
// with its connection, paper width, character table, cutter, cash drawer and what it prints, and a
// test page to check the accents and the width on paper.
import { useEffect, useState } from 'preact/hooks';
import { lireFichesModule } from '../core/listes/chargement';
import { nouvelUuid } from '../core/temps';
import { TABLE_CARTE } from '../service/regles';
import {
  enregistrerImprimantes,
  imprimantesEnregistrees,
  imprimantesSysteme,
  imprimerSur,
  rangsPageTest,
} from './appareil';
import { ouvrirRegistre } from './cuisine';
import {
  decrireConnexion,
  LARGEURS,
  nouvelleImprimante,
  PORT_RESEAU,
  USAGES,
  verifierImprimante,
  type Connexion,
  type Imprimante,
  type Usage,
} from './imprimantes';
import { PAGES_CODE, type PageCode } from './pagesCode';
import './impression.css';

const CONNEXIONS: readonly { valeur: Connexion['type']; libelle: string }[] = [
  { valeur: 'reseau', libelle: 'Réseau (Wi-Fi ou câble Ethernet)' },
  { valeur: 'systeme', libelle: "Installée dans l'ordinateur (USB, Windows ou CUPS)" },
  { valeur: 'peripherique', libelle: "Fichier de l'imprimante (Linux, /dev/usb/lp0)" },
];

function connexionVide(type: Connexion['type']): Connexion {
  if (type === 'reseau') return { type, adresse: '', port: PORT_RESEAU };
  if (type === 'systeme') return { type, nom: '' };
  return { type, chemin: '/dev/usb/lp0' };
}

export function CarteImprimantes() {
  const [liste, setListe] = useState<Imprimante[]>(imprimantesEnregistrees);
  const [edition, setEdition] = useState<Imprimante | null>(null);
  const [message, setMessage] = useState('');
  const [occupe, setOccupe] = useState(false);
  const [systeme, setSysteme] = useState<string[] | null>(null);
  const [categories, setCategories] = useState<string[]>([]);

  useEffect(() => {
    void lireFichesModule(TABLE_CARTE, false).then((carte) =>
      setCategories(
        [...new Set(carte.map((p) => String(p.categorie ?? '').trim()).filter(Boolean))].sort((a, b) =>
          a.localeCompare(b, 'fr'),
        ),
      ),
    );
  }, []);

  async function chargerSysteme() {
    setSysteme(null);
    const r = await imprimantesSysteme();
    if (!r.ok) setMessage(r.message);
    setSysteme(r.ok ? r.valeur : []);
  }

  const changer = (maj: Partial<Imprimante>) => setEdition((e) => (e ? { ...e, ...maj } : e));
  const changerConnexion = (maj: Partial<Connexion>) =>
    setEdition((e) => (e ? { ...e, connexion: { ...e.connexion, ...maj } as Connexion } : e));

  async function tester(i: Imprimante) {
    const v = verifierImprimante(i, liste);
    if (!v.ok) return setMessage(v.message);
    setOccupe(true);
    setMessage('Impression de la page de test…');
    const r = await imprimerSur(v.valeur, rangsPageTest(v.valeur));
    setOccupe(false);
    setMessage(r.ok ? `Page de test envoyée à « ${v.valeur.nom} ».` : r.message);
  }

  function enregistrer() {
    if (!edition) return;
    const v = verifierImprimante(edition, liste);
    if (!v.ok) return setMessage(v.message);
    const apres = liste.some((i) => i.id === v.valeur.id)
      ? liste.map((i) => (i.id === v.valeur.id ? v.valeur : i))
      : [...liste, v.valeur];
    const r = enregistrerImprimantes(apres);
    if (!r.ok) return setMessage(r.message);
    ouvrirRegistre(r.valeur);
    setListe(r.valeur);
    setEdition(null);
    setMessage(`Imprimante « ${v.valeur.nom} » enregistrée.`);
  }

  function supprimer(i: Imprimante) {
    const r = enregistrerImprimantes(liste.filter((x) => x.id !== i.id));
    if (!r.ok) return setMessage(r.message);
    setListe(r.valeur);
    setMessage(`Imprimante « ${i.nom} » supprimée.`);
  }

  const e = edition;
  const papier = LARGEURS.find((l) => l.caracteres === e?.largeur)?.mm ?? 0;
  const basculerUsage = (u: Usage, oui: boolean) =>
    e && changer({ usages: oui ? [...e.usages, u] : e.usages.filter((x) => x !== u) });

  return (
    <div class="kalumo-imprimantes">
      <p>
        Les reçus, les bons de cuisine et le Z s'impriment sur les imprimantes de tickets (58 ou 80 mm)
        reliées à cet ordinateur. Sans imprimante, le reçu s'imprime par la fenêtre d'impression du
        navigateur.
      </p>
      {message && (
        <p class="kalumo-imprimantes-message" role="status" data-testid="message-imprimantes">
          {message}
        </p>
      )}
      {liste.length > 0 && (
        <ul class="kalumo-imprimantes-liste">
          {liste.map((i) => (
            <li key={i.id} data-testid={`imprimante-${i.nom}`}>
              <div>
                <strong>{i.nom}</strong>
                <span class="kalumo-discret">
                  {decrireConnexion(i.connexion)} · {i.largeur} caractères ·{' '}
                  {USAGES.filter((u) => i.usages.includes(u.valeur))
                    .map((u) => u.libelle)
                    .join(', ')}
                  {i.categories.length > 0 ? ` (${i.categories.join(', ')})` : ''}
                </span>
              </div>
              {!e && (
                <div class="kalumo-imprimantes-actions">
                  <button type="button" disabled={occupe} onClick={() => void tester(i)}>
                    Page de test
                  </button>
                  <button type="button" onClick={() => setEdition(i)}>
                    Modifier
                  </button>
                  <button type="button" class="kalumo-destructif" onClick={() => supprimer(i)}>
                    Supprimer
                  </button>
                </div>
              )}
            </li>
          ))}
        </ul>
      )}
      {!e && (
        <button type="button" onClick={() => setEdition(nouvelleImprimante(nouvelUuid()))}>
          Ajouter une imprimante
        </button>
      )}
      {e && (
        <form
          class="kalumo-imprimante-formulaire"
          noValidate
          onSubmit={(ev) => {
            ev.preventDefault();
            enregistrer();
          }}
        >
          <label class="kalumo-champ">
            <span>Nom</span>
            <input
              type="text"
              data-testid="imprimante-nom"
              placeholder="Caisse, Cuisine, Bar…"
              value={e.nom}
              onInput={(ev) => changer({ nom: ev.currentTarget.value })}
            />
          </label>
          <label class="kalumo-champ">
            <span>Connexion</span>
            <select
              data-testid="imprimante-connexion"
              value={e.connexion.type}
              onChange={(ev) => {
                const type = ev.currentTarget.value as Connexion['type'];
                changer({ connexion: connexionVide(type) });
                if (type === 'systeme') void chargerSysteme();
              }}
            >
              {CONNEXIONS.map((c) => (
                <option key={c.valeur} value={c.valeur}>
                  {c.libelle}
                </option>
              ))}
            </select>
          </label>
          {e.connexion.type === 'reseau' && (
            <div class="kalumo-imprimante-ligne">
              <label class="kalumo-champ">
                <span>Adresse IP</span>
                <input
                  type="text"
                  inputMode="decimal"
                  data-testid="imprimante-adresse"
                  placeholder="192.168.1.50"
                  value={e.connexion.adresse}
                  onInput={(ev) => changerConnexion({ adresse: ev.currentTarget.value })}
                />
              </label>
              <label class="kalumo-champ kalumo-imprimante-court">
                <span>Port</span>
                <input
                  type="number"
                  min={1}
                  max={65535}
                  data-testid="imprimante-port"
                  value={e.connexion.port}
                  onInput={(ev) => changerConnexion({ port: Number(ev.currentTarget.value) })}
                />
              </label>
            </div>
          )}
          {e.connexion.type === 'systeme' && (
            <div class="kalumo-imprimante-ligne">
              <label class="kalumo-champ">
                <span>Imprimante installée</span>
                <select
                  data-testid="imprimante-systeme"
                  value={e.connexion.nom}
                  onChange={(ev) => changerConnexion({ nom: ev.currentTarget.value })}
                >
                  <option value="">{systeme === null ? 'Lecture de la liste…' : '— Choisir —'}</option>
                  {(systeme ?? []).map((n) => (
                    <option key={n} value={n}>
                      {n}
                    </option>
                  ))}
                  {e.connexion.nom && !(systeme ?? []).includes(e.connexion.nom) && (
                    <option value={e.connexion.nom}>{e.connexion.nom}</option>
                  )}
                </select>
              </label>
              <button type="button" onClick={() => void chargerSysteme()}>
                Actualiser la liste
              </button>
            </div>
          )}
          {e.connexion.type === 'peripherique' && (
            <label class="kalumo-champ">
              <span>Fichier</span>
              <input
                type="text"
                data-testid="imprimante-chemin"
                value={e.connexion.chemin}
                onInput={(ev) => changerConnexion({ chemin: ev.currentTarget.value })}
              />
            </label>
          )}
          <div class="kalumo-imprimante-ligne">
            <label class="kalumo-champ">
              <span>Papier</span>
              <select
                value={papier}
                onChange={(ev) => {
                  const l = LARGEURS.find((x) => x.mm === Number(ev.currentTarget.value));
                  if (l) changer({ largeur: l.caracteres });
                }}
              >
                {LARGEURS.map((l) => (
                  <option key={l.mm} value={l.mm}>
                    {l.mm} mm ({l.caracteres} caractères)
                  </option>
                ))}
                <option value={0}>Autre largeur</option>
              </select>
            </label>
            <label class="kalumo-champ kalumo-imprimante-court">
              <span>Caractères par ligne</span>
              <input
                type="number"
                min={16}
                max={80}
                data-testid="imprimante-largeur"
                value={e.largeur}
                onInput={(ev) => changer({ largeur: Number(ev.currentTarget.value) })}
              />
            </label>
          </div>
          <label class="kalumo-champ">
            <span>Table de caractères</span>
            <select
              data-testid="imprimante-page-code"
              value={e.pageCode}
              onChange={(ev) => changer({ pageCode: ev.currentTarget.value as PageCode })}
            >
              {PAGES_CODE.map((p) => (
                <option key={p.valeur} value={p.valeur}>
                  {p.libelle}
                </option>
              ))}
            </select>
          </label>
          <label class="kalumo-imprimante-case">
            <input
              type="checkbox"
              checked={e.coupe}
              onChange={(ev) => changer({ coupe: ev.currentTarget.checked })}
            />{' '}
            Coupe le papier après chaque ticket
          </label>
          <label class="kalumo-imprimante-case">
            <input
              type="checkbox"
              data-testid="imprimante-tiroir"
              checked={e.tiroir}
              onChange={(ev) => changer({ tiroir: ev.currentTarget.checked })}
            />{' '}
            Ouvre le tiroir-caisse (reçus)
          </label>
          <fieldset class="kalumo-imprimante-usages">
            <legend>Imprime</legend>
            {USAGES.map((u) => (
              <label key={u.valeur} class="kalumo-imprimante-case">
                <input
                  type="checkbox"
                  data-testid={`imprimante-usage-${u.valeur}`}
                  checked={e.usages.includes(u.valeur)}
                  onChange={(ev) => basculerUsage(u.valeur, ev.currentTarget.checked)}
                />{' '}
                {u.libelle}
              </label>
            ))}
          </fieldset>
          {(e.usages.includes('cuisine') || e.usages.includes('bar')) && categories.length > 0 && (
            <fieldset class="kalumo-imprimante-usages">
              <legend>Catégories de la carte (aucune cochée : les plats des catégories sans poste)</legend>
              {categories.map((c) => (
                <label key={c} class="kalumo-imprimante-case">
                  <input
                    type="checkbox"
                    checked={e.categories.includes(c)}
                    onChange={(ev) =>
                      changer({
                        categories: ev.currentTarget.checked
                          ? [...e.categories, c]
                          : e.categories.filter((x) => x !== c),
                      })
                    }
                  />{' '}
                  {c}
                </label>
              ))}
            </fieldset>
          )}
          <div class="kalumo-imprimantes-actions">
            <button type="submit" class="kalumo-primaire">
              Enregistrer l'imprimante
            </button>
            <button type="button" disabled={occupe} onClick={() => void tester(e)}>
              Page de test
            </button>
            <button type="button" onClick={() => setEdition(null)}>
              Annuler
            </button>
          </div>
        </form>
      )}
    </div>
  );
}
