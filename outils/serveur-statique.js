// Small static file server on 127.0.0.1 for the built interface: `make run` uses it until the host
// executable serves the interface itself, and the browser tests use it to load the real build.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { pathToFileURL } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json; charset=utf-8',
  '.woff2': 'font/woff2',
};

// Maps a URL path onto a file below one of the mounted folders; ".." never leaves the folder.
async function trouverFichier(montages, chemin) {
  for (const [prefixe, dossier] of montages) {
    if (!chemin.startsWith(prefixe)) continue;
    const racine = resolve(dossier);
    const relatif = normalize(decodeURIComponent(chemin.slice(prefixe.length)) || 'index.html');
    const complet = resolve(join(racine, relatif));
    if (complet !== racine && !complet.startsWith(racine + sep)) return null;
    for (const candidat of [complet, join(complet, 'index.html')]) {
      const infos = await stat(candidat).catch(() => null);
      if (infos?.isFile()) return candidat;
    }
    return null;
  }
  return null;
}

/** Serves each folder under its URL prefix; resolves to { url, fermer }. */
export async function demarrerServeurStatique(racines, port = 0) {
  const montages = Object.entries(racines).sort((a, b) => b[0].length - a[0].length);
  const serveur = createServer(async (requete, reponse) => {
    const chemin = new URL(requete.url ?? '/', 'http://127.0.0.1').pathname;
    const fichier = await trouverFichier(montages, chemin).catch(() => null);
    if (!fichier) {
      reponse.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
      reponse.end('Introuvable');
      return;
    }
    const contenu = await readFile(fichier);
    reponse.writeHead(200, {
      'Content-Type': TYPES[extname(fichier)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    reponse.end(contenu);
  });
  await new Promise((ok, echec) => {
    serveur.once('error', echec);
    serveur.listen(port, '127.0.0.1', ok);
  });
  const adresse = serveur.address();
  return {
    url: `http://127.0.0.1:${adresse.port}/`,
    fermer: () => new Promise((ok) => serveur.close(() => ok())),
  };
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  const dossier = process.argv[2] ?? 'dist';
  const port = Number(process.env.PORT ?? 8080);
  const { url } = await demarrerServeurStatique({ '/': dossier }, port).catch(() =>
    demarrerServeurStatique({ '/': dossier }, 0),
  );
  console.log(`KALUMO Sobalo : ${url}`);
}
