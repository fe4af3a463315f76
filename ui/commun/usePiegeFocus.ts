// The keyboard side of every modal dialog: it takes the focus as it opens, keeps Tab and Shift+Tab
// inside, answers Escape and the back request like its "Annuler", and gives the focus back to what had
// it when it closes. Only the dialog on top listens; a back never reaches the screen behind a dialog.
import type { RefObject } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { inscrireRetour } from '../core/retour';

const FOCALISABLES = [
  'button:not([disabled])',
  'a[href]',
  'input:not([disabled]):not([type=hidden])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]',
].join(',');

/** The open dialogs, the one on top last. */
const ouverts: HTMLElement[] = [];

/** The elements Tab stops on inside a box, in document order: shown, enabled, not taken out of the order. */
function arretsTab(boite: HTMLElement): HTMLElement[] {
  return [...boite.querySelectorAll<HTMLElement>(FOCALISABLES)].filter(
    (e) => e.tabIndex >= 0 && e.getClientRects().length > 0,
  );
}

/**
 * Makes the element of `boite` a modal dialog for the keyboard while it is shown. `onEchap` is what
 * Escape and the back request do (the dialog's "Annuler"); without it they leave the dialog open. The
 * first element marked `data-focus-initial`, or else the first Tab stop, takes the focus.
 */
export function usePiegeFocus(boite: RefObject<HTMLElement | null>, onEchap: (() => void) | undefined): void {
  const echap = useRef(onEchap);
  echap.current = onEchap;
  useLayoutEffect(() => {
    const dialogue = boite.current;
    if (!dialogue) return;
    const precedent = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    ouverts.push(dialogue);
    const initial = dialogue.querySelector<HTMLElement>('[data-focus-initial]') ?? arretsTab(dialogue)[0];
    if (!initial && !dialogue.hasAttribute('tabindex')) dialogue.tabIndex = -1;
    (initial ?? dialogue).focus();

    const clavier = (e: KeyboardEvent) => {
      if (ouverts[ouverts.length - 1] !== dialogue) return;
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        echap.current?.();
        return;
      }
      if (e.key !== 'Tab') return;
      const arrets = arretsTab(dialogue);
      const actif = document.activeElement as HTMLElement | null;
      const i = actif ? arrets.indexOf(actif) : -1;
      const suivant = e.shiftKey
        ? i <= 0
          ? arrets[arrets.length - 1]
          : undefined
        : i === -1 || i === arrets.length - 1
          ? arrets[0]
          : undefined;
      if (suivant || arrets.length === 0) {
        e.preventDefault();
        (suivant ?? dialogue).focus();
      }
    };
    document.addEventListener('keydown', clavier);
    const retirerRetour = inscrireRetour(() => {
      echap.current?.();
      return true;
    });
    return () => {
      document.removeEventListener('keydown', clavier);
      retirerRetour();
      ouverts.splice(ouverts.lastIndexOf(dialogue), 1);
      const actif = document.activeElement;
      const focusPerdu = !actif || actif === document.body || dialogue.contains(actif);
      if (focusPerdu && precedent?.isConnected) precedent.focus();
    };
  }, []);
}
