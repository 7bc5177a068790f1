#pragma once
// What the window's web views may do. The pages navigate only within the program's own
// scheme, open no window, download nothing, and are granted no permission but notifications
// for their own origin; a label's document may only show itself, print and close.
#include <webkit2/webkit2.h>

#include <string>

namespace pos::shell {

inline constexpr const char* kScheme = "dorvo";
inline constexpr const char* kEntryUri = "dorvo://app/";

// Whether `uri` is one of the program's own pages (null is not).
bool is_own_uri(const char* uri);

// The context's side: downloads are cancelled, notifications allowed for kEntryUri's origin.
void limit_web_context(WebKitWebContext* context);

// The pages' view: its navigations, new windows, responses it cannot show, permissions.
void limit_page_view(WebKitWebView* view);

// A label's view: it navigates to `url` alone and opens no window.
void limit_label_view(WebKitWebView* view, const std::string& url);

}  // namespace pos::shell
