// Cards to test the warranty page's pieces with; the shop's own cards come from the till.
import type { WarrantyCard } from '$lib/warranty/warrantyRules';

const sample = (c: Omit<WarrantyCard, 'status' | 'customerEmail'>): WarrantyCard => ({ ...c, customerEmail: '', status: 'active' });

export const SAMPLE_CARDS: readonly WarrantyCard[] = Object.freeze([
	sample({ id: 'pos-w-1', cardNumber: 'JOT-2026-98124', customerName: 'Szabó Péter', customerPhone: '+36 30 412 5561', productName: 'Apple iPhone 15 Pro 128GB Natúr Titán', brand: 'Apple', deviceType: 'Okostelefon', condition: 'new', imei: '356728115934021', serialNumber: 'F4HXK2M1Q7', purchasePrice: 419900, purchaseDate: '2026-09-08', invoiceNumber: 'POS-2026/0412', warrantyMonths: 36, warrantyExpiry: '2029-09-08' }),
	sample({ id: 'pos-w-4', cardNumber: 'JOT-2026-97990', customerName: 'Kovács Éva', customerPhone: '+36 20 318 7742', productName: 'Apple iPhone 13 Pro 128GB Grafit (Használt)', brand: 'Apple', deviceType: 'Okostelefon', condition: 'used', imei: '353901087712345', serialNumber: 'DX3QP8L2N1', purchasePrice: 189900, purchaseDate: '2026-08-01', invoiceNumber: 'POS-2026/0388', warrantyMonths: 6, warrantyExpiry: '2027-02-01' }),
	sample({ id: 'pos-w-2', cardNumber: 'JOT-2026-97810', customerName: 'Tóth Gábor', customerPhone: '+36 70 555 0193', productName: 'Samsung Galaxy S24 Ultra 256GB', brand: 'Samsung', deviceType: 'Okostelefon', condition: 'new', imei: '350112233445566', serialNumber: 'R5CX21ABCDE', purchasePrice: 489900, purchaseDate: '2026-09-07', invoiceNumber: 'POS-2026/0401', warrantyMonths: 36, warrantyExpiry: '2029-09-07' }),
	sample({ id: 'pos-w-3', cardNumber: 'JOT-2026-96540', customerName: 'Nagy Lilla', customerPhone: '+36 30 987 6543', productName: 'Anker 737 GaNPrime Power Bank 140W', brand: 'Anker', deviceType: 'Powerbank', condition: 'new', imei: '', serialNumber: 'AK737-2026-0815', purchasePrice: 49900, purchaseDate: '2026-08-20', invoiceNumber: 'POS-2026/0322', warrantyMonths: 12, warrantyExpiry: '2027-08-20' })
]);
