// What the pages call a number field: an amount or a count, typed as digits. No scanned code
// belongs in one, and the on-screen keyboard opens on its digit rows.

type TextField = HTMLInputElement | HTMLTextAreaElement;

export const isNumberField = (el: TextField): el is HTMLInputElement => el instanceof HTMLInputElement && el.type === 'number';
