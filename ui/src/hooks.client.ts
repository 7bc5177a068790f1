import type { HandleClientError } from '@sveltejs/kit';

export const handleError: HandleClientError = ({ error, status }) => {
	console.error(error);
	if (status !== 404 && error instanceof Error) {
		return { message: error.message };
	}
};
