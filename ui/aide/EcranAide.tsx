// The interactive help: a short offline guide, one tab to get started and one per module, each
// leading straight to its module or to the training.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { icone } from '../commun/Icone';
import { descripteurApplication, type DefinitionModule } from '../core/catalogue';
import { identiteEditeur } from '../core/editeur';
import { champsAConnaitre, documentAssocie } from './guide';
import './aide.css';

interface Props {
  modules: readonly DefinitionModule[];
  onOuvrirModule: (moduleId: string) => void;
  onOuvrirFormation: () => void;
}

function Demarrage() {
  return (
    <>
      <div class="kalumo-carte kalumo-aide-etape">
        <h3>1. Travail 100 % hors ligne et données locales</h3>
        <p>
          Toutes vos données sont enregistrées directement sur votre appareil. Aucune connexion Internet n'est
          requise pour saisir, rechercher, filtrer, imprimer ou exporter vos documents PDF et CSV.
        </p>
      </div>
      <div class="kalumo-carte kalumo-aide-etape">
        <h3>2. Sauvegardes chiffrées et sécurité</h3>
        <p>
          Dans <strong>Paramètres</strong>, exportez régulièrement une sauvegarde chiffrée AES-256-GCM
          protégée par votre phrase secrète. Verrouillez votre session en un clic avec le bouton cadenas dans
          la barre supérieure.
        </p>
      </div>
    </>
  );
}

function PageModule({ module, onOuvrir }: { module: DefinitionModule; onOuvrir: () => void }) {
  return (
    <div class="kalumo-carte kalumo-aide-etape" data-testid={`aide-${module.id}`}>
      <h3>{`Module : ${module.nom}`}</h3>
      <p>
        Objet géré : <strong>{module.objetCentral}</strong> · Document associé :{' '}
        <strong>{documentAssocie(module)}</strong>.
      </p>
      <ol class="kalumo-aide-pas">
        <li>
          Touchez le bouton carré <strong>« + »</strong> en haut à droite de la liste pour ouvrir le
          formulaire de création.
        </li>
        <li>
          Renseignez les champs obligatoires : <strong>{champsAConnaitre(module).join(', ')}</strong>.
        </li>
        <li>
          Cliquez sur <strong>Ouvrir</strong> sur n'importe quelle ligne pour consulter la fiche complète,
          modifier, partager sur WhatsApp, afficher l'<strong>Aperçu A4</strong>, <strong>Imprimer</strong> ou{' '}
          <strong>Exporter en PDF</strong>.
        </li>
        <li>
          Utilisez <strong>Fiche vierge</strong> pour imprimer un relevé papier à remplir sur le terrain puis
          reporter sans doublon, ou <strong>CSV</strong> pour exporter / importer vos tableaux.
        </li>
      </ol>
      <button
        type="button"
        class="kalumo-primaire"
        data-testid={`aide-ouvrir-${module.id}`}
        onClick={onOuvrir}
      >
        {icone(module.icone, 18)} {`Ouvrir ${module.nom}`}
      </button>
    </div>
  );
}

export function EcranAide({ modules, onOuvrirModule, onOuvrirFormation }: Props) {
  const [onglet, setOnglet] = useState('demarrage');
  const module = modules.find((m) => m.id === onglet);
  const ongletBouton = (id: string, contenu: ComponentChildren) => (
    <button
      key={id}
      type="button"
      role="tab"
      aria-selected={onglet === id}
      class={onglet === id ? 'kalumo-primaire' : undefined}
      data-testid={`onglet-aide-${id}`}
      onClick={() => setOnglet(id)}
    >
      {contenu}
    </button>
  );
  return (
    <section class="kalumo-ecran kalumo-ecran-aide" data-testid="ecran-aide" aria-labelledby="titre-aide">
      <div class="kalumo-carte">
        <div class="kalumo-aide-entete">
          <div>
            <h2 id="titre-aide">{`Aide interactive hors ligne — ${descripteurApplication.nom}`}</h2>
            <p class="kalumo-discret">
              Guide pas-à-pas disponible sans Internet · Assistance WhatsApp :{' '}
              <strong>{identiteEditeur.numeroAssistanceAffiche}</strong>
            </p>
          </div>
          <button type="button" class="kalumo-primaire" onClick={onOuvrirFormation}>
            {icone('formation', 18)} Ouvrir la Formation
          </button>
        </div>
        <div class="kalumo-onglets" role="tablist" aria-label="Pages du guide">
          {ongletBouton('demarrage', 'Prise en main')}
          {modules.map((m) =>
            ongletBouton(
              m.id,
              <>
                {icone(m.icone, 15)} {m.nomCourt || m.nom}
              </>,
            ),
          )}
        </div>
        <div role="tabpanel">
          {module ? <PageModule module={module} onOuvrir={() => onOuvrirModule(module.id)} /> : <Demarrage />}
        </div>
      </div>
    </section>
  );
}
