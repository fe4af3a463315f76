// A screen whose script is loaded when it is first opened, so that it never weighs on the first
// screen: a line while it loads, a French message when it cannot.
import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';

export function EcranDiffere<P extends object>(p: {
  charger: () => Promise<ComponentType<P>>;
  proprietes: P;
}) {
  const [Ecran, setEcran] = useState<ComponentType<P> | null>(null);
  const [erreur, setErreur] = useState('');
  const { charger } = p;
  useEffect(() => {
    let actuel = true;
    charger().then(
      (c) => actuel && setEcran(() => c),
      (e: unknown) =>
        actuel && setErreur(`Écran indisponible : ${e instanceof Error ? e.message : String(e)}`),
    );
    return () => {
      actuel = false;
    };
  }, [charger]);
  if (erreur)
    return (
      <p class="kalumo-erreur kalumo-ecran" role="alert">
        {erreur}
      </p>
    );
  if (!Ecran)
    return (
      <p class="kalumo-discret kalumo-ecran" role="status">
        Chargement…
      </p>
    );
  return <Ecran {...p.proprietes} />;
}
