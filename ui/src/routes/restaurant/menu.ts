// The restaurant menu as the menu dialog offers it: the course tabs, the search, and the
// built-in menu used while the backend lists no dishes.
import type { Course, HospitalityOrderLine, MenuProduct } from '$lib/hospitalityService';

export type CourseFilter = Course | 'all';

export const COURSE_TABS: { id: CourseFilter; label: string }[] = [
	{ id: 'all', label: 'Mind' },
	{ id: 'appetizer', label: '🍲 Előétel' },
	{ id: 'main', label: '🍽️ Főétel' },
	{ id: 'dessert', label: '🍰 Desszert' },
	{ id: 'beverage', label: '☕ Ital & Kávé' },
	{ id: 'side', label: '🍟 Köret' }
];

export const COURSE_NAMES: Record<Course, string> = {
	appetizer: 'Előétel',
	main: 'Főétel',
	dessert: 'Desszert',
	beverage: 'Ital',
	side: 'Köret'
};

/** A line without a known course counts as a main course. */
export const courseName = (course: string | undefined | null) =>
	COURSE_NAMES[(course ?? '') as Course] ?? COURSE_NAMES.main;

/** Ids from here up belong to the built-in menu: no product of the backend behind them. */
export const BUILT_IN_ID_FROM = 9000;

const dish = (id: number, name: string, price: number, course: Course): MenuProduct => ({
	id,
	name,
	price,
	course,
	category_name: COURSE_NAMES[course],
	sku: '',
	image_url: ''
});

export const DEMO_MENU: MenuProduct[] = [
	dish(9001, 'Húsleves cérnametélttel', 1890, 'appetizer'),
	dish(9002, 'Gulyásleves marhahúsból', 2490, 'appetizer'),
	dish(9003, 'Tatár beefsteak pirítóssal', 3890, 'appetizer'),
	dish(9004, 'Görög saláta fetával', 2190, 'appetizer'),
	dish(9005, 'Bécsi szelet burgonyapürével', 4290, 'main'),
	dish(9006, 'Csirkemell roston friss salátával', 3690, 'main'),
	dish(9007, 'Marhapörkölt galuskával', 4490, 'main'),
	dish(9008, 'BBQ Oldalas steakburgonyával', 4990, 'main'),
	dish(9009, 'Quattro Formaggi Pizza (32cm)', 3290, 'main'),
	dish(9010, 'Somlói galuska tejszínhabbal', 1790, 'dessert'),
	dish(9011, 'Gundel palacsinta (2 db)', 1690, 'dessert'),
	dish(9012, 'Eszpresszó / Ristretto', 790, 'beverage'),
	dish(9013, 'Cappuccino / Tejeskávé', 990, 'beverage'),
	dish(9014, 'Házi Limonádé 0.5L', 1290, 'beverage'),
	dish(9015, 'Csapolt Sör 0.5L (Pilsner)', 1390, 'beverage'),
	dish(9016, 'Kézműves IPA 0.33L', 1790, 'beverage'),
	dish(9017, 'Steakburgonya', 990, 'side')
];

export const menuOrDemo = (menu: MenuProduct[]) => (menu.length > 0 ? menu : DEMO_MENU);

export function filterMenu(menu: MenuProduct[], course: CourseFilter, search: string): MenuProduct[] {
	const q = search.trim().toLowerCase();
	return menu.filter(
		(p) =>
			(course === 'all' || p.course === course) &&
			(q === '' || p.name.toLowerCase().includes(q) || (p.sku ?? '').toLowerCase().includes(q))
	);
}

/** The line a click on a dish puts on the order. */
export function lineOfDish(p: MenuProduct) {
	return {
		product_id: p.id < BUILT_IN_ID_FROM ? p.id : null,
		product_name: p.name,
		quantity: 1,
		unit_price: p.price,
		course: p.course
	};
}

export const isPaid = (l: HospitalityOrderLine) => l.status === 'paid';
