/*
 * Finds the embedded page for a request path, trying the path itself, then its .html and
 * index.html forms, then the entry page, and builds the content policy for a page.
 */
#include "shell/pages.hpp"

#include <algorithm>

namespace pos::shell {

namespace {

const Page* find_exact(std::string_view path) {
  const Page* begin = embedded::kPages;
  const Page* end = embedded::kPages + embedded::kPageCount;
  // The binary search needs the table in byte order of path, as the generator's sorted map writes
  // it.
  auto it = std::lower_bound(begin, end, path, [](const Page& p, std::string_view k) { return p.path < k; });
  return it != end && it->path == path ? it : nullptr;
}

// ".." or "." segments never name a stored file; they get the entry page like any unknown path.
bool has_dot_segment(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    auto seg = path.substr(start, end - start);
    if (seg == "." || seg == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

const Page& resolve_page(std::string_view request_path) {
  std::string path(request_path);
  while (!path.empty() && path.front() == '/') path.erase(path.begin());
  if (!has_dot_segment(path)) {
    if (path.empty() || path.back() == '/') path += "index.html";
    if (const Page* p = find_exact(path)) return *p;
    // A static build may store a route as "route.html" or "route/index.html".
    if (const Page* p = find_exact(path + ".html")) return *p;
    if (const Page* p = find_exact(path + "/index.html")) return *p;
  }
  // Not null, since the generator stores an index.html whether the pages were built or not.
  return *find_exact("index.html");
}

bool pages_built() { return embedded::kPagesBuilt; }

std::string content_security_policy(const Page& page) {
  std::string csp = "default-src 'self'; ";
  // A script-src replaces default-src for scripts, so 'self' is named again; without hashes
  // default-src governs them and inline scripts stay blocked.
  if (!page.script_hashes.empty()) {
    csp += "script-src 'self' ";
    csp += page.script_hashes;
    csp += "; ";
  }
  csp += "connect-src 'self' http: https: ws: wss:; img-src 'self' data: http: https:; "
         "style-src 'self' 'unsafe-inline'";
  return csp;
}

}  // namespace pos::shell
