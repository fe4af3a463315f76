import { render } from 'preact';
import { RacineApplication } from './cadre/RacineApplication';
import './cadre/cadre.css';
import {
  base64DepuisOctets,
  base64DepuisTexte,
  hotePresent,
  nomDossierApplication,
  pontHote,
} from './core/hote';

// The host bridge, reachable from the developer tools and the end-to-end tests of the real window;
// it gives nothing that the page's own scripts do not already have.
Object.defineProperty(window, 'kalumoPont', {
  value: Object.freeze({
    pontHote,
    hotePresent,
    base64DepuisOctets,
    base64DepuisTexte,
    nomDossierApplication,
  }),
});

render(<RacineApplication />, document.getElementById('root')!);
