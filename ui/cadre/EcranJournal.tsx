// Journal screen: the 80 most recent entries as they were when the screen opened, and the chain check.
import { useEffect, useState } from 'preact/hooks';
import { lireDernieresEntrees, verifierJournal, type EntreeJournal } from '../core/journal';

/** "2026-11-29T10:15:30.123Z" reads "2026-11-29 10:15:30". */
export function horodatageLisible(horodatage: string): string {
  return horodatage.replace('T', ' ').slice(0, 19);
}

export function EcranJournal() {
  const [entrees, setEntrees] = useState<EntreeJournal[]>([]);
  const [message, setMessage] = useState('');
  const [verification, setVerification] = useState(false);

  useEffect(() => {
    lireDernieresEntrees()
      .then(setEntrees)
      .catch((e: unknown) => setMessage(`Impossible de lire le journal : ${String(e)}`));
  }, []);

  async function verifier() {
    setVerification(true);
    try {
      const r = await verifierJournal();
      setMessage(
        r.intact
          ? `Chaîne SHA-256 intacte (${r.total} entrées).`
          : `Anomalie détectée à l'index ${r.anomalieIndex}.`,
      );
    } catch (e) {
      setMessage(`Impossible de vérifier le journal : ${String(e)}`);
    } finally {
      setVerification(false);
    }
  }

  return (
    <section class="kalumo-ecran" aria-labelledby="titre-journal">
      <h2 id="titre-journal">Journal d'audit chaîné (SHA-256)</h2>
      <button type="button" class="kalumo-primaire" disabled={verification} onClick={() => void verifier()}>
        Vérifier l'intégrité SHA-256
      </button>
      {message && (
        <div class="kalumo-message" role="status" data-testid="message-journal">
          <span>{message}</span>
        </div>
      )}
      <div class="kalumo-carte kalumo-defilement" style={{ marginTop: '16px' }}>
        <table class="kalumo-table">
          <thead>
            <tr>
              <th>Horodatage UTC</th>
              <th>Utilisateur</th>
              <th>Action</th>
              <th>Cible</th>
              <th>Empreinte</th>
            </tr>
          </thead>
          <tbody>
            {entrees.map((e) => (
              <tr key={e.id}>
                <td>{horodatageLisible(e.horodatage)}</td>
                <td>{e.utilisateur}</td>
                <td>{e.action}</td>
                <td>{e.cible}</td>
                <td>
                  <code>{e.hash_courant.slice(0, 12)}</code>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}
