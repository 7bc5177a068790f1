// Build-time tool: turns every file under the pages folder into a C++ table of byte arrays,
// so the program carries its pages and needs no files beside it at run time.
//
//   dorvo_embed_gen OUT.cpp PAGES_DIR FALLBACK_HTML
//
// A missing pages folder embeds the fallback page as the entry page.
#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string mime_for(const std::string& path) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"},     {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},       {".json", "application/json"},
      {".map", "application/json"},              {".webmanifest", "application/manifest+json"},
      {".txt", "text/plain; charset=utf-8"},     {".xml", "application/xml"},
      {".svg", "image/svg+xml"},                 {".png", "image/png"},
      {".jpg", "image/jpeg"},                    {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},                     {".webp", "image/webp"},
      {".avif", "image/avif"},                   {".ico", "image/x-icon"},
      {".woff", "font/woff"},                    {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},                      {".otf", "font/otf"},
      {".wasm", "application/wasm"},             {".pdf", "application/pdf"},
      {".mp3", "audio/mpeg"},                    {".wav", "audio/wav"},
      {".ogg", "audio/ogg"},                     {".mp4", "video/mp4"},
      {".webm", "video/webm"},
  };
  auto it = types.find(lower(fs::path(path).extension().string()));
  return it == types.end() ? "application/octet-stream" : it->second;
}

std::string sha256_source(const std::string& text) {
  GChecksum* c = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(c, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  guint8 digest[32];
  gsize len = sizeof digest;
  g_checksum_get_digest(c, digest, &len);
  g_checksum_free(c);
  gchar* b64 = g_base64_encode(digest, len);
  std::string out = "'sha256-" + std::string(b64) + "'";
  g_free(b64);
  return out;
}

// The content policy forbids inline scripts; the pages' own inline scripts (a static build's
// start-up snippet) are allowed by their hashes, computed here from the exact bytes.
std::string inline_script_hashes(const std::string& html) {
  const std::string l = lower(html);
  std::vector<std::string> hashes;
  size_t pos = 0;
  while ((pos = l.find("<script", pos)) != std::string::npos) {
    size_t i = pos + 7;
    if (i < l.size() && !std::isspace(static_cast<unsigned char>(l[i])) && l[i] != '>') {
      pos = i;
      continue;
    }
    bool has_src = false;
    char quote = 0;
    for (; i < l.size(); ++i) {
      char ch = l[i];
      if (quote) {
        if (ch == quote) quote = 0;
      } else if (ch == '"' || ch == '\'') {
        quote = ch;
      } else if (ch == '>') {
        break;
      } else if (ch == 's' && l.compare(i, 3, "src") == 0 &&
                 std::isspace(static_cast<unsigned char>(l[i - 1]))) {
        size_t j = i + 3;
        while (j < l.size() && std::isspace(static_cast<unsigned char>(l[j]))) ++j;
        if (j < l.size() && (l[j] == '=' || l[j] == '>' || std::isspace(static_cast<unsigned char>(l[j]))))
          has_src = true;
      }
    }
    if (i >= l.size()) break;
    size_t body = i + 1;
    size_t end = l.find("</script", body);
    if (end == std::string::npos) break;
    if (!has_src) {
      std::string h = sha256_source(html.substr(body, end - body));
      if (std::find(hashes.begin(), hashes.end(), h) == hashes.end()) hashes.push_back(h);
    }
    pos = end;
  }
  // Hashes the page's own policy names (scripts of documents shown in its frames) stand too.
  size_t meta = l.find("http-equiv=\"content-security-policy\"");
  size_t content = meta == std::string::npos ? meta : l.find("content=\"", meta);
  size_t src = content == std::string::npos ? content : l.find("script-src", content);
  size_t close = content == std::string::npos ? content : l.find('"', content + 9);
  if (src != std::string::npos && src < close) {
    size_t end = std::min(l.find(';', src), close);
    std::string directive = html.substr(src, end - src);
    for (size_t p = 0; (p = directive.find("'sha256-", p)) != std::string::npos;) {
      size_t q = directive.find('\'', p + 1);
      if (q == std::string::npos) break;
      std::string h = directive.substr(p, q - p + 1);
      if (std::find(hashes.begin(), hashes.end(), h) == hashes.end()) hashes.push_back(h);
      p = q + 1;
    }
  }
  std::string out;
  for (const auto& h : hashes) out += (out.empty() ? "" : " ") + h;
  return out;
}

// Octal escapes are at most three digits, so a following digit cannot join them.
void write_literal(std::ostream& out, const std::string& data) {
  out << '"';
  size_t col = 0;
  for (unsigned char c : data) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out << static_cast<char>(c);
      col += 1;
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out << buf;
      col += 4;
    }
    if (col >= 120) {
      out << "\"\n\"";
      col = 0;
    }
  }
  out << '"';
}

std::string cpp_string(const std::string& s) {
  std::ostringstream o;
  write_literal(o, s);
  return o.str();
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 4) {
    std::cerr << "usage: dorvo_embed_gen OUT.cpp PAGES_DIR FALLBACK_HTML\n";
    return 2;
  }
  const fs::path out_path = argv[1];
  const fs::path root = argv[2];
  const fs::path fallback = argv[3];

  std::map<std::string, std::string> files;  // sorted: the lookup is a binary search
  bool built = fs::is_directory(root);
  if (built) {
    for (const auto& e : fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink)) {
      if (!e.is_regular_file()) continue;
      files[fs::relative(e.path(), root).generic_string()] = read_file(e.path());
    }
    built = files.count("index.html") > 0;
  }
  if (!built) {
    files.clear();
    files["index.html"] = read_file(fallback);
  }

  std::ostringstream out;
  out << "// Generated by dorvo_embed_gen from " << (built ? root.generic_string() : fallback.generic_string())
      << "; do not edit.\n#include \"shell/pages.hpp\"\n\nnamespace pos::shell::embedded {\n\n";
  size_t n = 0;
  for (const auto& [path, data] : files) {
    out << "static const char d" << n++ << "[] =\n";
    write_literal(out, data);
    out << ";\n";
  }
  out << "\nextern const Page kPages[] = {\n";
  n = 0;
  for (const auto& [path, data] : files) {
    std::string hashes = mime_for(path).rfind("text/html", 0) == 0 ? inline_script_hashes(data) : "";
    out << "  {" << cpp_string(path) << ", " << cpp_string(mime_for(path)) << ", {d" << n++ << ", "
        << data.size() << "}, " << cpp_string(hashes) << "},\n";
  }
  out << "};\nextern const size_t kPageCount = " << files.size() << ";\n"
      << "extern const bool kPagesBuilt = " << (built ? "true" : "false") << ";\n\n}  // namespace pos::shell::embedded\n";

  std::ofstream f(out_path, std::ios::binary | std::ios::trunc);
  f << out.str();
  if (!f) throw std::runtime_error("cannot write " + out_path.string());
  return 0;
} catch (const std::exception& e) {
  std::cerr << "dorvo_embed_gen: " << e.what() << "\n";
  return 1;
}
