// One operation at a time for a button: a second press (double click, double Enter) while the first is
// still waiting for its answer does nothing, and the button shows that it is working.
import { useRef, useState } from 'preact/hooks';

export function useEnCours() {
  // The ref closes the door at the first press, before the disabled state is even rendered.
  const verrou = useRef(false);
  const [enCours, setEnCours] = useState(false);
  const lancer = async <T>(operation: () => Promise<T>): Promise<T | undefined> => {
    if (verrou.current) return undefined;
    verrou.current = true;
    setEnCours(true);
    try {
      return await operation();
    } finally {
      verrou.current = false;
      setEnCours(false);
    }
  };
  return { enCours, lancer };
}
