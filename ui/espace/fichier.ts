// Saving a file produced by the workspace. Until the host's file command is wired in, the browser
// downloads it through a temporary object address; this is the one place to change then.

export interface ResultatFichier {
  ok: boolean;
  message: string;
}

export function enregistrerFichier(nom: string, type: string, contenu: string): Promise<ResultatFichier> {
  try {
    const url = URL.createObjectURL(new Blob([contenu], { type }));
    const lien = document.createElement('a');
    lien.href = url;
    lien.download = nom;
    lien.style.display = 'none';
    document.body.appendChild(lien);
    lien.click();
    lien.remove();
    setTimeout(() => URL.revokeObjectURL(url), 30_000);
    return Promise.resolve({ ok: true, message: `Fichier « ${nom} » téléchargé.` });
  } catch (e) {
    return Promise.resolve({ ok: false, message: `Échec de l'enregistrement du fichier : ${String(e)}` });
  }
}
