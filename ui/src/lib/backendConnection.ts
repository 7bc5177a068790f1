// The backend connection of the pages that call the backend themselves (internal accounts):
// the catalog service's resolver, falling back to a backend on this machine.
import {
	LOCAL_BACKEND_URL,
	resolveBackendConnection as resolveWithFallback,
	type BackendConnection
} from './catalogService';

export { LOCAL_BACKEND_URL, type BackendConnection };

export function resolveBackendConnection(): Promise<BackendConnection> {
	return resolveWithFallback(LOCAL_BACKEND_URL);
}
