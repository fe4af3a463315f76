import { render } from 'preact';
import { Demarrage } from './cadre/Demarrage';

render(<Demarrage />, document.getElementById('racine')!);
