import { describe, expect, it } from 'vitest';
import { repoFile } from './testing/coreSource';
import { BUILT_IN_BACKEND_URL, LOCAL_BACKEND_URL } from './backendUrls';

describe('the backend addresses', () => {
	it('are the build’s and the core’s', () => {
		expect(repoFile('CMakeLists.txt')).toMatch(
			new RegExp(`set\\(POS_DEFAULT_BACKEND_URL "${BUILT_IN_BACKEND_URL.replace(/\./g, '\\.')}" CACHE`)
		);
		expect(repoFile('src/backend/backend_urls.hpp')).toContain(`kLoopbackDevUrl = "${LOCAL_BACKEND_URL}";`);
	});
});
