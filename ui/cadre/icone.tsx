// The icon element: an SVG of the icon set, decorative (its button carries the label).

export function icone(nom: string, taille = 20) {
  const fichier = nom.endsWith('.svg') ? nom : `${nom}.svg`;
  return (
    <img
      src={`./icones/${fichier}`}
      width={taille}
      height={taille}
      style={{ width: `${taille}px`, height: `${taille}px` }}
      alt=""
      aria-hidden="true"
      class="kalumo-icone"
    />
  );
}
