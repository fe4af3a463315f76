import { expect, it } from 'vitest';
import { catalogueModules, type DefinitionModule } from '../core/catalogue';
import { champsAConnaitre, documentAssocie } from './guide';

const module1 = catalogueModules[0]!;

it('names the required fields of a module, else its first four, and its first document', () => {
  expect(champsAConnaitre(module1)).toEqual(
    module1.champs.filter((c) => c.obligatoire).map((c) => c.libelle),
  );
  const libre = {
    ...module1,
    champs: module1.champs.map((c) => ({ ...c, obligatoire: false })),
    documents: [],
  } as DefinitionModule;
  expect(champsAConnaitre(libre)).toEqual(module1.champs.slice(0, 4).map((c) => c.libelle));
  expect(documentAssocie(module1)).toBe(module1.documents[0]!.nom);
  expect(documentAssocie(libre)).toBe('Document A4');
});
