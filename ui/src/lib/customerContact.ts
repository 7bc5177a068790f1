// A new customer's name, phone and e-mail as the till takes them: the name not blank, the phone
// by the one phone rule (`phoneNumber.ts`), the e-mail by the rule of the browser's own e-mail
// field, which the sale page's registration form is held to.
import { phoneProblem } from './phoneNumber';

export const NAME_MISSING = 'Kérjük, adja meg a vevő nevét!';
export const EMAIL_INVALID = 'Érvénytelen e-mail cím. Adjon meg egy nev@pelda.hu formájú címet, vagy hagyja üresen.';

// The HTML standard's valid e-mail address: what an <input type="email"> lets through.
const LABEL = '[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?';
const EMAIL = new RegExp(`^[a-zA-Z0-9.!#$%&'*+/=?^_\`{|}~-]+@${LABEL}(?:\\.${LABEL})*$`);

export const isEmailAddress = (text: string) => EMAIL.test(text.trim());

export interface CustomerContact {
	name: string;
	phone: string;
	email: string;
}

/** Why the customer cannot be registered so, or null. `phoneRequired`: an empty phone is
 *  refused too; an empty e-mail never is. */
export function customerContactProblem(c: CustomerContact, phoneRequired: boolean): string | null {
	if (c.name.trim() === '') return NAME_MISSING;
	const phone = phoneProblem(c.phone, phoneRequired);
	if (phone) return phone;
	const email = c.email.trim();
	return email === '' || isEmailAddress(email) ? null : EMAIL_INVALID;
}
