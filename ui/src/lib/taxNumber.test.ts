import { describe, expect, it } from 'vitest';
import { TAX_NUMBER_CHECK_DIGIT, TAX_NUMBER_COUNTY, TAX_NUMBER_FORM, TAX_NUMBER_VAT_CODE, taxNumberProblem } from './taxNumber';

describe('the Hungarian tax number', () => {
	it.each([
		// Base numbers whose check digits are right: 1077338 gives 1, 1062579 gives 0.
		['10773381-2-44', null],
		[' 10625790-4-44 ', null],
		['12345676-1-02', null],
		['12345676-5-20', null],
		['12345676-2-22', null],
		['12345676-3-51', null],
		['12345676', null],
		['', null],
		['  ', null],
		['abc', TAX_NUMBER_FORM],
		['1234567-6-42', TAX_NUMBER_FORM],
		['12345676242', TAX_NUMBER_FORM],
		['12345676-2-4', TAX_NUMBER_FORM],
		['HU12345676', TAX_NUMBER_FORM],
		['12345676 -2-42', TAX_NUMBER_FORM],
		['12345678-2-42', TAX_NUMBER_CHECK_DIGIT],
		['12345678', TAX_NUMBER_CHECK_DIGIT],
		// Two neighbours swapped.
		['10773318-2-44', TAX_NUMBER_CHECK_DIGIT],
		['12345676-0-42', TAX_NUMBER_VAT_CODE],
		['12345676-6-42', TAX_NUMBER_VAT_CODE],
		['12345676-2-01', TAX_NUMBER_COUNTY],
		['12345676-2-21', TAX_NUMBER_COUNTY],
		['12345676-2-45', TAX_NUMBER_COUNTY],
		['12345676-2-99', TAX_NUMBER_COUNTY]
	])('%j is refused with %j', (text, problem) => {
		expect(taxNumberProblem(text)).toBe(problem);
	});
});
