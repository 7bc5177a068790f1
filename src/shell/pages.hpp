#pragma once
// The pages built into the program and the policy they are served with. Both hosts (the
// window and the loopback host) answer page requests through here.
#include <cstddef>
#include <string>
#include <string_view>

namespace pos::shell {

struct Page {
  std::string_view path;  // relative to the pages root, e.g. "_app/start.js"
  std::string_view mime;
  std::string_view body;
  std::string_view script_hashes;  // CSP sources of the page's own inline scripts
};

namespace embedded {
extern const Page kPages[];
extern const size_t kPageCount;
extern const bool kPagesBuilt;
}  // namespace embedded

// The stored file a request path names, else the entry page "index.html", so that the pages
// can route themselves. The path is already percent-decoded.
const Page& resolve_page(std::string_view request_path);

// False when the program was built without the pages and carries only the fallback page.
bool pages_built();

// The content security policy sent with `page`.
std::string content_security_policy(const Page& page);

}  // namespace pos::shell
