import { render } from 'preact';
import { RacineApplication } from './cadre/RacineApplication';
import './cadre/cadre.css';

render(<RacineApplication />, document.getElementById('root')!);
