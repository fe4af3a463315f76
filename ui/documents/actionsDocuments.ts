// What the workspace's document actions need once the user asks for a document: building it, the PDF,
// the print, the WhatsApp summary and the viewer. Loaded on first use, apart from the first screen.
export { construireDocument, genererFicheVierge, nomFichierExport, nomFichierVierge } from './construction';
export { imprimerDocument } from './impression';
export { recapitulatifWhatsApp } from './partage';
export { exporterPdf, produirePdf } from './rendu';
export { VisualiseurA4 } from './VisualiseurA4';
