// The back request's handlers. Whatever a back closes while it is open (a calendar, a dialog, a
// record form, a certificate window) registers a handler for that time; a back runs the most recent
// first and stops at the first that handled it. Pure: typed functions, no window events.

/** Closes what it stands for and says true, or says false when it has nothing to close. */
export type GestionnaireRetour = () => boolean;

const pile: GestionnaireRetour[] = [];

/** Registers a handler on top of the others; the returned function takes it off again. */
export function inscrireRetour(gestionnaire: GestionnaireRetour): () => void {
  pile.push(gestionnaire);
  return () => {
    const i = pile.lastIndexOf(gestionnaire);
    if (i >= 0) pile.splice(i, 1);
  };
}

/** Offers a back to the handlers, most recent first; true when one of them handled it. */
export function traiterRetour(): boolean {
  for (let i = pile.length - 1; i >= 0; i--) if (pile[i]!()) return true;
  return false;
}
