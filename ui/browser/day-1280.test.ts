// The shop's day played plainly on a 1280×800 till (day-plain.ts).
import { describePlainDay } from './day-plain';

describePlainDay({ width: 1280, height: 800 });
