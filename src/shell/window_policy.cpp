/*
 * Decides through WebKit signals what a web view may load, open, download or ask for. A context
 * gets the download and notification handlers, a page view the navigation and permission handlers,
 * and a label view its own handler bound to one address. Handlers see only what happens after they
 * are connected, so the limit functions belong before the first load.
 */
#include "shell/window_policy.hpp"

#include <string_view>

namespace pos::shell {

namespace {

const char* navigation_uri(WebKitPolicyDecision* decision) {
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

// TRUE tells WebKit the decision is made; FALSE passes it on to the default handling.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      const char* uri = navigation_uri(decision);
      // A string_view must not be built from null; a missing address turns into an empty one and
      // is refused.
      std::string_view u = uri ? uri : "";
      if (is_own_uri(uri) || u == "about:blank" || u == "about:srcdoc") webkit_policy_decision_use(decision);
      else webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      // A response the view cannot show would become a download.
      if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

gboolean on_label_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                         gpointer data) {
  const auto* allowed = static_cast<const std::string*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    const char* uri = navigation_uri(decision);
    // Compared byte for byte: the same address with a fragment added is refused.
    if (uri && *allowed == uri) webkit_policy_decision_use(decision);
    else webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void on_download(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  // Judged by the page the view shows at that moment, so a view with no address is denied.
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) && is_own_uri(webkit_web_view_get_uri(view)))
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

void on_initialize_notification_permissions(WebKitWebContext* context, gpointer) {
  // The call only borrows the list, so both it and the origin are released here.
  GList* allowed = g_list_append(nullptr, webkit_security_origin_new_for_uri(kEntryUri));
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

}  // namespace

bool is_own_uri(const char* uri) {
  // The prefix includes the closing slash, so a host that merely begins with "app" does not match,
  // nor does the address without that slash.
  return uri && std::string_view(uri).starts_with(kEntryUri);
}

void limit_web_context(WebKitWebContext* context) {
  g_signal_connect(context, "initialize-notification-permissions",
                   G_CALLBACK(on_initialize_notification_permissions), nullptr);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download), nullptr);
}

void limit_page_view(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

void limit_label_view(WebKitWebView* view, const std::string& url) {
  // The handler outlives this call, so it gets its own copy of the address; the closure's destroy
  // notify deletes it when the handler goes.
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_label_policy), new std::string(url),
                        [](gpointer d, GClosure*) { delete static_cast<std::string*>(d); }, GConnectFlags{});
}

}  // namespace pos::shell
