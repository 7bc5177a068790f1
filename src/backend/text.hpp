#pragma once
// Text helpers of backend access: URL path segments, Unicode trimming, digits.
#include <string>
#include <string_view>

namespace pos::backend {

// Percent-encodes everything but RFC 3986's unreserved characters, so the value stays one
// path segment whatever it holds ("/", "?", "#", "%"); "." and ".." are encoded too, since
// clients and servers would otherwise resolve them as dot segments.
std::string encode_path_segment(std::string_view value);

// One query value percent-encoded: everything but RFC 3986's unreserved characters.
std::string encode_query_component(std::string_view value);

// One query value in the form encoding (application/x-www-form-urlencoded): a blank becomes
// "+", everything but letters, digits and "*-._" is percent-encoded.
std::string encode_form_component(std::string_view value);

// Removes Unicode White_Space at both ends of UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

// The ASCII digits of the text, in order.
std::string keep_ascii_digits(std::string_view text);

// Valid UTF-8, with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The text with every occurrence of `secret` (a token, a PIN) masked; an empty secret masks nothing.
std::string redact(std::string text, std::string_view secret);

}  // namespace pos::backend
