// Gives browser tests and benchmarks the document functions of the interface, inside the real browser.
import { catalogueModules, moduleParId } from '../../../ui/core/catalogue';
import { structureParDefaut } from '../../../ui/core/structure';
import { construireDocument, genererFicheVierge } from '../../../ui/documents/construction';
import { imprimerDocument, imprimerPage } from '../../../ui/documents/impression';
import { pageImpression } from '../../../ui/documents/pageImpression';
import { pagesDocument } from '../../../ui/documents/pagination';
import { exporterPdf, rendPdfSurFilPrincipal, rendrePdfOctets } from '../../../ui/documents/rendu';

const banc = {
  catalogueModules,
  moduleParId,
  structureParDefaut,
  construireDocument,
  genererFicheVierge,
  exporterPdf,
  rendrePdfOctets,
  rendPdfSurFilPrincipal,
  imprimerDocument,
  imprimerPage,
  pageImpression,
  pagesDocument,
};
export type BancDocuments = typeof banc;

declare global {
  interface Window {
    bancDocuments: BancDocuments;
  }
}

window.bancDocuments = banc;
