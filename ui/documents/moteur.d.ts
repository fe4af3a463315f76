// The PDF engine ships no types: the little of it that the interface calls.
declare module 'pdfmake/build/pdfmake' {
  export interface DocumentPdfMake {
    getBuffer(): Promise<Uint8Array>;
  }
  export interface PdfMake {
    createPdf(definition: object, options?: object): DocumentPdfMake;
    addVirtualFileSystem(vfs: Record<string, string>): void;
    setFonts(polices: Record<string, Record<string, string>>): void;
    setProgressCallback(rappel: ((avancement: number) => void) | undefined): void;
    setUrlAccessPolicy(politique: (url: string) => boolean): void;
  }
  const pdfMake: PdfMake;
  export default pdfMake;
}

declare module '*?url' {
  const url: string;
  export default url;
}

declare module '*?worker&url' {
  const url: string;
  export default url;
}
