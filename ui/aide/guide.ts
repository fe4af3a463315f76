// What the help page of a module says about it. Pure.
import type { DefinitionModule } from '../core/catalogue';

/** Labels of the required fields, or of the first four fields when none is required. */
export function champsAConnaitre(module: DefinitionModule): string[] {
  const obligatoires = module.champs.filter((c) => c.obligatoire);
  return (obligatoires.length > 0 ? obligatoires : module.champs.slice(0, 4)).map((c) => c.libelle);
}

/** The module's first document, or "Document A4" when it has none. */
export function documentAssocie(module: DefinitionModule): string {
  return module.documents[0]?.nom ?? 'Document A4';
}
