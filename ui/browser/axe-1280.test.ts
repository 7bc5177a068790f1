// Every page read by axe-core on a 1280×800 till (axe.ts).
import { describeAxeAt } from './axe';

describeAxeAt({ width: 1280, height: 800 });
