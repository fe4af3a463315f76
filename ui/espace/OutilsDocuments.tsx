// The document buttons of the workspace: the list tools and the record view's actions.
import type { DefinitionModule, ValeursFiche } from '../core/catalogue';
import { nombreReglagesAlignement } from '../documents/modele';
import { SelecteurOrientation } from '../documents/SelecteurOrientation';
import type { Documents } from '../documents/useDocuments';
import { icone } from '../commun/Icone';

export function OutilsDocumentsListe(p: {
  module: DefinitionModule;
  documents: Documents;
  nombreAffichees: number;
  etroit: boolean;
  onFermerOutils: () => void;
}) {
  const { documents: d, module } = p;
  const reglages = nombreReglagesAlignement(d.preferences);
  const puis = (action: () => unknown) => () => {
    p.onFermerOutils();
    void action();
  };
  return (
    <>
      <button
        type="button"
        data-testid={`apercu-${module.id}`}
        disabled={p.nombreAffichees === 0}
        onClick={puis(d.apercuListe)}
      >
        {icone('apercu', 16)} Aperçu
      </button>
      <button type="button" data-testid={`fiche-vierge-${module.id}`} onClick={puis(d.ficheVierge)}>
        {icone('document', 16)} Fiche vierge
      </button>
      {!p.etroit && (
        <button
          type="button"
          data-testid={`alignement-cellules-${module.id}`}
          title="Ajuster l'alignement horizontal, vertical et les marges de chaque cellule du tableau"
          aria-pressed={d.alignement.actif}
          class={d.alignement.actif ? 'kalumo-alignement-actif' : undefined}
          onClick={d.alignement.basculer}
        >
          {`Alignement${reglages > 0 ? ` (${reglages})` : ''}`}
        </button>
      )}
      <SelecteurOrientation
        valeur={d.orientationListe}
        typeDocument="liste"
        compact
        testIdPrefix="orientation-liste"
        onChange={(o) => d.changerOrientation('liste', o)}
      />
    </>
  );
}

export function OutilsDocumentsFiche(p: {
  module: DefinitionModule;
  fiche: ValeursFiche;
  documents: Documents;
  etroit: boolean;
}) {
  const { documents: d, module, fiche } = p;
  return (
    <>
      <SelecteurOrientation
        valeur={d.orientationFiche}
        typeDocument="fiche"
        compact
        testIdPrefix="orientation-fiche"
        onChange={(o) => d.changerOrientation('fiche', o)}
      />
      <button type="button" onClick={() => d.apercuFiche(fiche)}>
        {icone('apercu', 16)} Aperçu
      </button>
      <button type="button" data-testid={`imprimer-${module.id}`} onClick={() => void d.imprimerFiche(fiche)}>
        {icone('imprimer', 16)} Imprimer
      </button>
      {p.etroit ? (
        <button type="button" data-testid={`pdf-${module.id}`} onClick={() => d.apercuFiche(fiche)}>
          {icone('document', 16)} PDF interne
        </button>
      ) : (
        <button type="button" data-testid={`pdf-${module.id}`} onClick={() => void d.exporterFiche(fiche)}>
          {icone('exporter', 16)} Exporter PDF
        </button>
      )}
      <button type="button" onClick={() => d.whatsApp(fiche)}>
        {icone('partage', 16)} WhatsApp
      </button>
    </>
  );
}
