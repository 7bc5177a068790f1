// The shop's day played plainly on a 1024×768 till (day-plain.ts).
import { describePlainDay } from './day-plain';

describePlainDay({ width: 1024, height: 768 });
