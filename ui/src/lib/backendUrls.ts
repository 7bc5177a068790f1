// Backend addresses the pages know without asking (the core's src/backend/backend_urls.hpp).

/** The build's built-in address (POS_DEFAULT_BACKEND_URL, as CMakeLists.txt sets it), for
 *  where no core answers its own: a plain browser, a core that did not answer. A shop's build
 *  sets its own, which the core then answers. */
export const BUILT_IN_BACKEND_URL = 'https://pos-api.example.com';
/** A developer's backend on this machine. */
export const LOCAL_BACKEND_URL = 'http://localhost:5150';
