import { describe, expect, it } from 'vitest';
import type { WebReturn } from './refundRules';
import { recordedOrder, returnRecord } from '$lib/testing/records';
import {
	orderCustomer,
	paymentBadge,
	returnHeading,
	storeReturnCard,
	webActions,
	webReturnCard
} from './returnLabels';

// Intl puts a no-break space between the thousands and before "Ft".
const plain = (text: string) => text.replace(/\s/g, ' ');
const plainFacts = (facts: [string, string][]) => facts.map(([label, value]) => `${label}: ${plain(value)}`);

describe('order cards', () => {
	it.each([
		['cash', '💵 Készpénz'],
		['card', '💳 Bankkártya'],
		['szep', '🌐 Web'],
		['internal', '🌐 Web']
	])('shows payment %s as %s', (method, badge) => {
		expect(paymentBadge(method)).toBe(badge);
	});

	it.each([
		{ name: 'Kiss Anna', phone: '+36301234567', shown: 'Kiss Anna (+36301234567)' },
		{ name: 'Kiss Anna', phone: null, shown: 'Kiss Anna' },
		{ name: null, phone: '+36301234567', shown: 'Névtelen vásárló' },
		{ name: '', phone: undefined, shown: 'Névtelen vásárló' }
	])('names the customer $name / $phone as "$shown"', ({ name, phone, shown }) => {
		expect(orderCustomer(recordedOrder({ customer_name: name, customer_phone: phone }))).toBe(shown);
	});
});

describe('lists', () => {
	const base = returnRecord({
		pid: 'abcdef123456',
		reason: 'Méretcsere',
		refund_amount: 2000,
		created_at: '2024-05-10 10:00:00'
	});

	it('heads a return by order number, else by its pid', () => {
		expect(returnHeading({ ...base, order_number: 'ORD-000007', product_name: 'Tok' })).toBe('ORD-000007 · Tok');
		expect(returnHeading({ ...base, order_number: null })).toBe('#abcdef12');
	});

	it.each([
		['pending', ['approve', 'reject']],
		['approved', ['complete']],
		['rejected', []],
		['completed', []],
		['shipped', []]
	])('offers a %s web return %j', (status, actions) => {
		expect(webActions(status).map((a) => a.action)).toEqual(actions);
	});

	it('shows a till return with its customer and pieces, and without them when it has none', () => {
		const full = storeReturnCard({ ...base, customer_name: 'Kiss Anna', quantity: 2, refund_method: 'card', refund_amount: 12000 });
		expect(full).toMatchObject({ heading: '#abcdef12', status: 'Függőben', tone: 'warning' });
		expect(plainFacts(full.facts)).toEqual([
			'Vevő: Kiss Anna',
			'Mennyiség: 2 db',
			'Mód: Bankkártya',
			'Indoklás: Méretcsere',
			'Visszatérítés: 12 000 Ft',
			`Dátum: ${new Date(Date.UTC(2024, 4, 10, 10)).toLocaleDateString('hu-HU')}`
		]);
		const bare = storeReturnCard({ ...base, quantity: 0, status: 'completed', reason: null as unknown as string });
		expect(bare).toMatchObject({ status: 'Befejezve', tone: 'success' });
		expect(plainFacts(bare.facts).slice(0, 2)).toEqual(['Mód: Készpénz', 'Indoklás: ']);
	});

	it.each([
		{
			name: 'a pending one',
			r: { pid: 'wr-12345678-aaaa', order_id: 4711, status: 'pending', reason: 'Elállás', refund_amount: '12990', refund_method: 'card' },
			heading: '#wr-12345 · rendelés #4711',
			status: 'Függőben',
			tone: 'warning',
			facts: ['Indoklás: Elállás', 'Visszatérítés: 12 990 Ft', 'Mód: Bankkártya']
		},
		{
			name: 'one with gaps and a status of its own',
			r: { pid: 'wr-1', order_id: null, status: 'shipped', reason: null, refund_amount: 'n/a' },
			heading: '#wr-1 · rendelés #',
			status: 'shipped',
			tone: 'warning',
			facts: ['Indoklás: ', 'Visszatérítés: 0 Ft', 'Mód: Készpénz']
		},
		{
			name: 'a rejected one',
			r: { pid: 'wr-2', order_id: 'W-9', status: 'rejected', refund_amount: 500 },
			heading: '#wr-2 · rendelés #W-9',
			status: 'Elutasítva',
			tone: 'danger',
			facts: ['Indoklás: ', 'Visszatérítés: 500 Ft', 'Mód: Készpénz']
		}
	] as { name: string; r: WebReturn; heading: string; status: string; tone: string; facts: string[] }[])(
		'shows $name web return',
		({ r, heading, status, tone, facts }) => {
			const card = webReturnCard(r);
			expect(card).toMatchObject({ heading, status, tone });
			expect(plainFacts(card.facts)).toEqual(facts);
		}
	);
});
