// Rapid intake against the stand-in's own shop (as the demo runs it): the card shows the stock
// the till holds, "Készlet +1" books it at the till and at the backend, and a refused booking
// says why.
import { describe, expect, it } from 'vitest';
import { catalogSeed, plainProduct } from './backend';
import { setShop } from './shop';
import { backend, message, tab, till, useStockPage } from './stockPage';

const CABLE = { id: 1, pid: 'p-kab', name: 'USB-C kábel 1 m', sku: 'KAB-16', price: 1990, barcode: '5990000001668' };

useStockPage(catalogSeed([plainProduct(CABLE, 16)]));

const tillStock = () => Number(till.sql('SELECT quantity FROM stock_levels WHERE variant_id = 1;'));

async function backendStock(): Promise<number> {
	const res = await fetch(`${backend.url}/api/products?search=${CABLE.sku}&limit=5`);
	const [product] = await res.json();
	return product.total_stock;
}

describe('rapid intake with the stand-in shop', () => {
	it('shows the stock held, books one in at both ends, and shows why a booking is refused', async () => {
		const { page } = till;
		await setShop(backend, {
			categories: [{ id: 1, pid: 'c1', name: 'Tokok', parent_id: null }],
			products: [{ ...CABLE, category_id: 1, total_stock: 16, is_active: true }]
		});
		await tab('⚡ Gyors Termékfelvétel').click();
		const code = page.getByPlaceholder('Vonalkód beolvasása kézi szkennerrel (Enter)...');
		// The product's barcode, not its SKU: the catalog names it, not a stock line.
		await code.fill(CABLE.barcode);
		await code.press('Enter');
		const card = page.locator('.card.existing');
		await expect.poll(() => card.innerText()).toContain('Jelenlegi készlet: 16 db');

		await card.getByRole('button', { name: 'Készlet +1 db (Enter)' }).click();
		await expect.poll(() => message().innerText()).toBe(`✓ ${CABLE.name} készlete megnövelve (+1 db)`);
		await expect.poll(tillStock).toBe(17);
		expect(await backendStock()).toBe(17);

		await code.fill(CABLE.barcode);
		await code.press('Enter');
		await expect.poll(() => card.innerText()).toContain('Jelenlegi készlet: 17 db');
		await page.getByLabel('Bolti ár (Ft):').fill('-5');
		await card.getByRole('button', { name: 'Készlet +1 db (Enter)' }).click();
		await expect
			.poll(() => message().innerText())
			.toBe('Készlet növelése sikertelen: Készlet frissítése sikertelen: A bolti ár nem lehet negatív');
		expect(await message().getAttribute('class')).toContain('error');
		// Nothing was booked, and the card stays for another try.
		expect(await card.isVisible()).toBe(true);
		expect(tillStock()).toBe(17);
		expect(await backendStock()).toBe(17);
	});
});
