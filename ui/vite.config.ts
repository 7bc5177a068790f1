import { sveltekit } from '@sveltejs/kit/vite';
import { defineConfig } from 'vitest/config';

// Page-module tests that touch no DOM (no window, document or storage, nothing mounted): they
// run without jsdom, whose loading is most of a file's start. A file left out runs in jsdom,
// as every one did before; one listed here that comes to need the DOM fails for want of it.
const WITHOUT_DOM = [
	'src/lib/cartItemName.test.ts',
	'src/lib/catalogCodes.test.ts',
	'src/lib/checkout/tender.test.ts',
	'src/lib/commands.test.ts',
	'src/lib/cssColor.test.ts',
	'src/lib/dialogRequest.test.ts',
	'src/lib/moneyFormat.test.ts',
	'src/lib/phoneNumber.test.ts',
	'src/lib/register/registerMath.test.ts',
	'src/lib/repairs/repairRecords.test.ts',
	'src/lib/sale/catalogSearch.test.ts',
	'src/lib/sale/customers.test.ts',
	'src/lib/sale/newestLine.test.ts',
	'src/lib/sale/saleCatalog.test.ts',
	'src/lib/shell/navigation.test.ts',
	'src/lib/timeFormat.test.ts',
	'src/lib/warranty/warrantyRules.test.ts',
	'src/routes/checkout/accountCheck.test.ts',
	'src/routes/customers/customerList.test.ts',
	'src/routes/errorPage.test.ts',
	'src/routes/labels/code128.test.ts',
	'src/routes/labels/labelQueue.test.ts',
	'src/routes/login/staff.test.ts',
	'src/routes/refunds/refundRules.test.ts',
	'src/routes/refunds/returnLabels.test.ts',
	'src/routes/register/registerView.test.ts',
	'src/routes/restaurant/floorPlan.test.ts',
	'src/routes/restaurant/payment.test.ts',
	'src/routes/restaurant/paymentFlow.test.ts',
	'src/routes/restaurant/planner/planner.test.ts',
	'src/routes/restaurant/planner/plannerMath.test.ts',
	'src/routes/restaurant/reservations.test.ts',
	'src/routes/restaurant/restaurantPage.test.ts',
	'src/routes/settings/settingsForm.test.ts',
	'src/routes/stock/auditReport.test.ts',
	'src/routes/stock/auditRules.test.ts',
	'src/routes/stock/intakeRules.test.ts',
	'src/routes/stock/stockList.test.ts',
	'src/routes/ticketing/ticketingText.test.ts'
];

export default defineConfig(({ mode }) => ({
	plugins: [sveltekit()],
	// Component tests mount in jsdom, so Svelte must resolve to its browser build there.
	resolve: mode === 'test' ? { conditions: ['browser'] } : undefined,
	test: {
		restoreMocks: true,
		// Fake-timer tests step through minutes of page time; a busy machine needs longer.
		testTimeout: 30_000,
		hookTimeout: 30_000,
		unstubGlobals: true,
		// The files share their worker's process and jsdom, each from fresh modules (freshFile.ts):
		// starting a process and jsdom for every file was most of the suite's time.
		isolate: false,
		setupFiles: ['src/lib/testing/freshFile.ts'],
		projects: [
			{ extends: true, test: { name: 'dom', include: ['src/**/*.test.ts'], exclude: WITHOUT_DOM, environment: 'jsdom' } },
			{ extends: true, test: { name: 'node', include: WITHOUT_DOM, environment: 'node' } }
		]
	}
}));
