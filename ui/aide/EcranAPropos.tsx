// The about screen: the application, its purpose and version, and the publisher behind it.
import { descripteurApplication } from '../core/catalogue';
import { identiteEditeur } from '../core/editeur';
import './aide.css';

export function EcranAPropos() {
  const { nom, finalite, version } = descripteurApplication;
  const e = identiteEditeur;
  return (
    <section class="kalumo-ecran kalumo-apropos" data-testid="ecran-apropos" aria-labelledby="titre-apropos">
      <div class="kalumo-carte">
        <div class="kalumo-apropos-entete">
          <img
            src="./favicon.svg"
            alt={`Logo HDR ${nom}`}
            width={58}
            height={58}
            class="kalumo-apropos-logo"
          />
          <span class="kalumo-apropos-editeur">
            <img src={e.logo} alt={`Logo officiel ${e.marque}`} height={40} />
          </span>
          <div>
            <h2 id="titre-apropos">{`À propos — ${nom}`}</h2>
            <span class="kalumo-discret">{`Version publique ${version}`}</span>
          </div>
        </div>
        <p>{finalite}</p>
        <p class="kalumo-apropos-infos">
          <strong>Version publique :</strong> {version}
          <br />
          <strong>{`Assistance officielle ${e.marque} (WhatsApp) :`}</strong> {e.numeroAssistanceAffiche}
          <br />
          <strong>Portail officiel :</strong> {e.adresseWeb}
        </p>
        <hr />
        <div class="kalumo-carte-editeur" data-testid="carte-editeur">
          <div class="kalumo-editeur-titre">Éditeur officiel</div>
          <p class="kalumo-editeur-slogan">{e.slogan}</p>
          <div class="kalumo-editeur-signature">
            <span class="kalumo-editeur-pour">{`POUR ${e.marque}`}</span>
            <span class="kalumo-editeur-fonction">{e.signataireTitre}</span>
            <span class="kalumo-editeur-visuels">
              <img
                src={e.signature}
                alt={`Signature officielle du Manager ${e.marque}`}
                class="kalumo-editeur-sign"
              />
              <img
                src={e.cachet}
                alt={`Cachet circulaire officiel ${e.marque}`}
                class="kalumo-editeur-cachet"
              />
            </span>
            <span class="kalumo-editeur-trait" aria-hidden="true" />
            <span class="kalumo-editeur-nom">{e.signataireNom}</span>
          </div>
        </div>
      </div>
    </section>
  );
}
