// The codes a core refusal may carry beside its Hungarian text (the core names the same in
// base/error_codes.hpp). Pages decide on these; the text is only ever shown.

export const ErrorCode = {
	/** Money cannot be taken or paid out in cash: no register shift is open. */
	registerClosed: 'register_closed',
	/** The core has no command of that name. */
	commandNotFound: 'command_not_found',
	/** The backend no longer knows the companion session being polled. */
	sessionNotFound: 'session_not_found',
	/** The warranty card's number was issued meanwhile; another number may be tried. */
	warrantyNumberTaken: 'warranty_number_taken',
	/** Saved, but the system's program could not open it; the text says where it lies. */
	savedNotOpened: 'saved_not_opened',
	/** The backend issued an invoice whose answer cannot be read; asking again may issue a second. */
	invoiceUnreadable: 'invoice_unreadable',
	/** The backend already made the order's parcel; its label can be fetched. */
	parcelExists: 'parcel_exists'
} as const;

export type ErrorCode = (typeof ErrorCode)[keyof typeof ErrorCode];

/** A core refusal that carries a code. It reads as its text alone, as a bare refusal does. */
export class CommandError extends Error {
	readonly code: string;

	constructor(message: string, code: string) {
		super(message);
		this.name = 'CommandError';
		this.code = code;
	}

	override toString(): string {
		return this.message;
	}
}

/** The code a failure carries, or undefined for a refusal told by its text alone. */
export function errorCode(err: unknown): string | undefined {
	const code = (err as { code?: unknown } | null | undefined)?.code;
	return typeof code === 'string' ? code : undefined;
}

export const hasErrorCode = (err: unknown, code: ErrorCode): boolean => errorCode(err) === code;

/** The shell's coded refusal as a CommandError; anything else is passed on as it came. */
export function commandError(err: unknown): unknown {
	if (err instanceof CommandError) return err;
	const code = errorCode(err);
	if (code === undefined) return err;
	const message = (err as { message?: unknown }).message;
	return new CommandError(typeof message === 'string' ? message : String(err), code);
}
