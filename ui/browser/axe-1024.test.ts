// Every page read by axe-core on a 1024×768 till (axe.ts).
import { describeAxeAt } from './axe';

describeAxeAt({ width: 1024, height: 768 });
