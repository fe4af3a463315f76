// For the tests: the digest that chains the journal, made to fail at a chosen call, so that a test
// can check that a write whose journal entry fails leaves nothing behind.
import type * as Empreinte from './empreinte';

const panne = { appels: 0, a: 0 };

/** The digest module with its immediate digest failing at the call set by `digestEnPanne`. */
export async function empreinteAvecPanne(
  original: () => Promise<typeof Empreinte>,
): Promise<typeof Empreinte> {
  const module = await original();
  return {
    ...module,
    sha256HexImmediat: (texte: string) => {
      panne.appels += 1;
      if (panne.appels === panne.a) throw new Error('panne');
      return module.sha256HexImmediat(texte);
    },
  };
}

/** Makes the journal's digest fail at its `n`-th call from now (1 for the next one). */
export function digestEnPanne(n = 1): void {
  panne.appels = 0;
  panne.a = n;
}

/** The digest works again. */
export function digestRetabli(): void {
  panne.a = 0;
}
