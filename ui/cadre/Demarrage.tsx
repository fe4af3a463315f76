// Start-up screen: opens the local database and shows the number of records of each module.
import { useEffect, useState } from 'preact/hooks';
import { compter, ouvrirBaseLocale } from '../core/base';
import { catalogueModules, descripteurApplication } from '../core/catalogue';

type Etat =
  { etape: 'ouverture' } | { etape: 'pret'; comptes: number[] } | { etape: 'erreur'; message: string };

export function Demarrage() {
  const [etat, setEtat] = useState<Etat>({ etape: 'ouverture' });

  useEffect(() => {
    ouvrirBaseLocale()
      .then(() => Promise.all(catalogueModules.map((m) => compter(m.table))))
      .then((comptes) => setEtat({ etape: 'pret', comptes }))
      .catch((e: unknown) =>
        setEtat({ etape: 'erreur', message: `Impossible d'ouvrir la base locale : ${String(e)}` }),
      );
  }, []);

  return (
    <main>
      <h1>{descripteurApplication.nom}</h1>
      {etat.etape === 'ouverture' && <p>Ouverture de la base locale…</p>}
      {etat.etape === 'erreur' && <p role="alert">{etat.message}</p>}
      {etat.etape === 'pret' && (
        <ul data-testid="comptes-modules">
          {catalogueModules.map((m, i) => (
            <li key={m.id} data-testid={`compte-${m.id}`}>
              {m.nom} : {etat.comptes[i]}
            </li>
          ))}
        </ul>
      )}
    </main>
  );
}
