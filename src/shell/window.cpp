#include "shell/window.hpp"

#include <gio/gunixinputstream.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "app/core.hpp"
#include "app/paths.hpp"
#include "app/till_lock.hpp"
#include "shell/channel.hpp"
#include "shell/logging.hpp"
#include "shell/pages.hpp"
#include "shell/window_geometry.hpp"
#include "shell/window_host.hpp"
#include "shell/window_menu.hpp"
#include "shell/window_policy.hpp"
#include "shell/window_spool.hpp"

namespace pos::shell {

namespace {

struct App {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WindowHost host;
  std::unique_ptr<Core> core;
  std::unique_ptr<CommandChannel> channel;
  WindowGeometry geometry;
  bool stopping = false;
};

void drop_answer(gpointer text) { delete static_cast<std::string*>(text); }

// ---- the program's scheme ----------------------------------------------------------------

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
  webkit_uri_scheme_request_finish_error(request, e);
  g_error_free(e);
}

// A 200 answer of `size` bytes read from `stream` (taken over), with its full MIME type and the
// headers beside it.
void finish_ok(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size, const std::string& mime,
               std::initializer_list<std::pair<const char*, std::string>> extra) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, mime.substr(0, mime.find(';')).c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  for (const auto& [name, value] : extra) soup_message_headers_append(headers, name, value.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// The same with `body` (taken over).
void finish_ok(WebKitURISchemeRequest* request, GBytes* body, const std::string& mime,
               std::initializer_list<std::pair<const char*, std::string>> extra) {
  const auto size = static_cast<gint64>(g_bytes_get_size(body));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  g_bytes_unref(body);
  finish_ok(request, stream, size, mime, extra);
}

// Each held answer is read once.
void serve_answer(WebKitURISchemeRequest* request, std::string_view name) {
  std::optional<Answer> held = take_held_answer(name);
  if (!held) return finish_not_found(request);
  Answer& a = *held;
  const std::string mime = "application/json; charset=utf-8";
  if (a.fd >= 0) {
    // The stream closes the file when it is done, and the file's space goes with it.
    return finish_ok(request, g_unix_input_stream_new(a.fd, TRUE), static_cast<gint64>(a.size), mime,
                     {{"Cache-Control", "no-store"}});
  }
  auto* text = new std::string(std::move(a.text));
  finish_ok(request, g_bytes_new_with_free_func(text->data(), text->size(), drop_answer, text), mime,
            {{"Cache-Control", "no-store"}});
}

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  if (!is_own_uri(webkit_uri_scheme_request_get_uri(request))) return finish_not_found(request);
  gchar* decoded = g_uri_unescape_string(webkit_uri_scheme_request_get_path(request), nullptr);
  std::string path = decoded ? decoded : "";
  g_free(decoded);
  if (path.starts_with(kAnswerPath))
    return serve_answer(request, std::string_view(path).substr(std::string_view(kAnswerPath).size()));
  const Page& page = resolve_page(path);

  // The pages are static data of the program; the stream borrows them.
  finish_ok(request, g_bytes_new_static(page.body.data(), page.body.size()), std::string(page.mime),
            {{"Content-Security-Policy", content_security_policy(page)}});
}

// ---- command channel -----------------------------------------------------------------

struct PendingReply {
  JSCContext* context;
  WebKitScriptMessageReply* reply;
  Answer answer;
};

gboolean deliver_reply(gpointer data) {
  auto* p = static_cast<PendingReply*>(data);
  const std::string reply = hold_if_large(std::move(p->answer));
  JSCValue* value = jsc_value_new_string(p->context, reply.c_str());
  webkit_script_message_reply_return_value(p->reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(p->reply);
  g_object_unref(p->context);
  delete p;
  return G_SOURCE_REMOVE;
}

gboolean on_page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                         gpointer data) {
  auto* app = static_cast<App*>(data);
  auto* pending = new PendingReply{JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))),
                                   webkit_script_message_reply_ref(reply), {}};
  // WebKit is touched only on this thread; task commands answer from workers.
  auto answer = [pending](std::string text) {
    pending->answer.text = std::move(text);
    spool_if_large(pending->answer);
    g_main_context_invoke(nullptr, deliver_reply, pending);
  };
  if (!app->channel || !is_own_uri(webkit_web_view_get_uri(app->view)) || !jsc_value_is_string(value)) {
    answer(answer_text({false, "invalid command request"}));
    return TRUE;
  }
  gchar* request = jsc_value_to_string(value);
  std::string text(request);
  g_free(request);
  app->channel->call(text, &app->host, std::move(answer));
  return TRUE;
}

// ---- the view ------------------------------------------------------------------------

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  spdlog::warn("The web view's process ended (reason {})", static_cast<int>(reason));
}

// The window is named after the page it shows, as a browser tab is; a page without a title
// leaves the program's name.
void on_title(WebKitWebView* view, GParamSpec*, gpointer data) {
  const char* title = webkit_web_view_get_title(view);
  gtk_window_set_title(static_cast<App*>(data)->window, title && *title ? title : kProductName);
}

// ---- assembly --------------------------------------------------------------------------

WebKitWebContext* build_web_context() {
  std::filesystem::path data, cache = std::filesystem::path(g_get_user_cache_dir()) / kAppId / "webview";
  if (auto d = app_data_dir()) data = *d / "webview";
  else data = cache.parent_path() / "data";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);

  webkit_web_context_register_uri_scheme(context, kScheme, serve_page, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure: the notification interface exists only in secure contexts. CORS: module scripts.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  limit_web_context(context);
  return context;
}

WebKitWebView* build_web_view(App* app, WebKitWebContext* context) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const char* allow[] = {"dorvo://app/*", nullptr};
  std::string script = shell_script(Transport::WindowMessages);
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(on_page_message), app);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  limit_page_view(view);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), app);
  return view;
}

gboolean on_stop_signal(gpointer data) {
  auto* app = static_cast<App*>(data);
  // Not a close request: the toolkit drops those while a popup (a menu, a select list) holds
  // the pointer and keyboard.
  if (!app->stopping) {
    app->stopping = true;
    app->geometry.save();
    gtk_widget_destroy(GTK_WIDGET(app->window));
  }
  return G_SOURCE_CONTINUE;
}

[[noreturn]] void finish(int status) {
  spdlog::shutdown();
  std::fflush(nullptr);
  // Commands in flight end with the process; the database needs no closing step.
  _exit(status);
}

void build_main_window(App& app) {
  app.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(app.window, kProductName);
  gtk_window_set_role(app.window, "main");
  GdkGeometry limits{};
  limits.min_width = kMinWidth;
  limits.min_height = kMinHeight;
  gtk_window_set_geometry_hints(app.window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  app.geometry.apply_to(app.window);

  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(app.window, accel);
  app.view = build_web_view(&app, build_web_context());
  app.host.window = app.window;
  app.host.view = app.view;

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), build_app_menu(app.window, app.view, accel), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(app.view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(app.window), box);

  g_signal_connect(app.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_unix_signal_add(SIGTERM, on_stop_signal, &app);
  g_unix_signal_add(SIGINT, on_stop_signal, &app);

  gtk_widget_show_all(GTK_WIDGET(app.window));
  gtk_widget_grab_focus(GTK_WIDGET(app.view));
  webkit_web_view_load_uri(app.view, kEntryUri);
}

// Started from a menu there is no terminal: the reason (a data folder it cannot write, say)
// is shown before the window goes. Without a main window (another till holds the data
// folder) the dialog stands alone.
[[noreturn]] void show_start_failure(App& app, const std::string& why) {
  // The page would only tell of commands no core answers.
  if (app.view) gtk_widget_hide(GTK_WIDGET(app.view));
  GtkWidget* dialog = gtk_message_dialog_new(app.window, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE,
                                             "%s", "A program nem tud elindulni");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", why.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), "Bezárás", GTK_RESPONSE_CLOSE);
  // The window's own loop, so that a stop signal (which closes the window) ends it too.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_main_quit), nullptr);
  if (!app.window) {
    gtk_window_set_title(GTK_WINDOW(dialog), kProductName);
    auto quit = [](gpointer) -> gboolean {
      gtk_main_quit();
      return G_SOURCE_REMOVE;
    };
    g_unix_signal_add(SIGTERM, quit, nullptr);
    g_unix_signal_add(SIGINT, quit, nullptr);
  }
  gtk_widget_show(dialog);
  gtk_main();
  finish(1);
}

}  // namespace

int run_window(int& argc, char**& argv) {
  g_set_prgname("dorvo-pos");
  g_set_application_name(kProductName);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "Failed to setup app: cannot open display %s\n", gdk_get_display_arg_name()
                                                                               ? gdk_get_display_arg_name()
                                                                               : "");
    return 1;
  }
  if (argc > 1) {
    std::fprintf(stderr, "usage: dorvo-pos [--serve [--port N]]\n");
    return 2;
  }
  if (auto r = init_logging(false); !r) {
    std::fprintf(stderr, "Failed to run app: %s\n", r.error().c_str());
    return 1;
  }

  static App app;
  // Before the web view, which keeps its own data in the folder too.
  static auto lock = TillLock::take();
  if (!lock) {
    std::fprintf(stderr, "%s\n", lock.error().c_str());
    show_start_failure(app, lock.error());
  }
  app.geometry.load();

  build_main_window(app);

  // The setup step runs before the loop, so no page command can be answered before it.
  auto core = Core::start(CoreOptions{.data_dir = lock->data_dir()});
  if (!core) {
    std::fprintf(stderr, "%s\n", core.error().c_str());
    show_start_failure(app, core.error());
  }
  app.core = std::move(core).value();
  app.channel = std::make_unique<CommandChannel>(app.core->dispatcher());
  if (!pages_built()) spdlog::warn("The pages are not built; showing the fallback page");

  gtk_main();
  finish(0);
}

}  // namespace pos::shell
