#include "shell/window.hpp"

#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <glib-unix.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include <spdlog/spdlog.h>

#include "app/core.hpp"
#include "app/paths.hpp"
#include "shell/channel.hpp"
#include "shell/logging.hpp"
#include "shell/pages.hpp"
#include "shell/window_state.hpp"

namespace pos::shell {

namespace {

constexpr const char* kScheme = "dorvo";
constexpr const char* kEntryUri = "dorvo://app/";

bool is_own_uri(const char* uri) {
  return uri && std::string_view(uri).starts_with(kEntryUri);
}

constexpr const char* kLabelWindow = "label-print";

// The dialog is not run in a loop of its own: a stop signal or a closing window must still
// end the program while it is open.
void on_print_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* op = WEBKIT_PRINT_OPERATION(data);
  if (response == GTK_RESPONSE_OK) {
    auto* d = GTK_PRINT_UNIX_DIALOG(dialog);
    GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(d);
    if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(d))
      gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
    webkit_print_operation_set_print_settings(op, settings);
    g_object_unref(settings);
    webkit_print_operation_set_page_setup(op, gtk_print_unix_dialog_get_page_setup(d));
    g_signal_connect(op, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* e, gpointer) {
                       spdlog::warn("Printing the window failed: {}", e ? e->message : "");
                     }), nullptr);
    g_signal_connect(op, "finished", G_CALLBACK(+[](WebKitPrintOperation* o, gpointer) { g_object_unref(o); }),
                     nullptr);
    webkit_print_operation_print(op);
  } else {
    g_object_unref(op);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The label's own document may do nothing but show itself, print and close.
gboolean on_label_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                         gpointer data) {
  const auto* allowed = static_cast<const std::string*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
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

void on_label_view_close(WebKitWebView* view, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
}

// What the direct commands get to reach the window that called them.
class WindowHost : public Host {
 public:
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;

  Result<void> print_view() override {
    if (!view) return err("the window has no web view");
    GtkWidget* dialog = gtk_print_unix_dialog_new("Nyomtatás", window);
    auto* d = GTK_PRINT_UNIX_DIALOG(dialog);
    gtk_print_unix_dialog_set_embed_page_setup(d, TRUE);
    gtk_print_unix_dialog_set_manual_capabilities(
        d, static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                                             GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                                             GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_NUMBER_UP |
                                             GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_print_response), webkit_print_operation_new(view));
    gtk_widget_show(dialog);
    return {};
  }

  Result<void> open_label_window(const std::string& url, uint32_t width_px, uint32_t height_px) override {
    if (label_window) return err(std::string("a window with label `") + kLabelWindow + "` already exists");
    GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return err("invalid label document address " + url);
    g_uri_unref(parsed);

    auto* win = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_role(win, kLabelWindow);
    gtk_window_set_title(win, "Nyomtatás...");
    const int w = static_cast<int>(std::clamp<uint32_t>(width_px, 1, 16384));
    const int h = static_cast<int>(std::clamp<uint32_t>(height_px, 1, 16384));
    gtk_window_set_default_size(win, w, h);
    gtk_widget_set_size_request(GTK_WIDGET(win), w, h);
    gtk_window_set_resizable(win, FALSE);
    gtk_window_set_decorated(win, FALSE);
    gtk_window_set_skip_taskbar_hint(win, TRUE);
    if (window) gtk_window_set_transient_for(win, window);

    auto* allowed = new std::string(url);
    auto* label_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                                    webkit_web_view_get_context(view), nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(label_view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // The label reads no other file; its own script prints and closes the window.
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    g_signal_connect_data(label_view, "decide-policy", G_CALLBACK(on_label_policy), allowed,
                          [](gpointer d, GClosure*) { delete static_cast<std::string*>(d); }, GConnectFlags{});
    g_signal_connect(label_view, "close", G_CALLBACK(on_label_view_close), nullptr);
    gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(label_view));

    label_window = win;
    g_signal_connect(win, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<WindowHost*>(self)->label_window = nullptr;
                     }), this);
    gtk_widget_show_all(GTK_WIDGET(win));
    gtk_window_present(win);
    gtk_widget_grab_focus(GTK_WIDGET(label_view));
    webkit_web_view_load_uri(label_view, url.c_str());
    spdlog::info("Label window opened at {}×{} px", w, h);
    return {};
  }

 private:
  GtkWindow* label_window = nullptr;
};

struct App {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WindowHost host;
  std::unique_ptr<Core> core;
  std::unique_ptr<CommandChannel> channel;
  std::optional<std::filesystem::path> state_file;
  WindowState state;  // the last geometry while neither maximized nor full-screen
  bool stopping = false;
};

// ---- large answers ---------------------------------------------------------------------

// A large answer does not travel back as a script value: the UI process would keep each as a
// JavaScript string (twice its size) until its own collector ran, hundreds of megabytes after
// a few catalog reads. The reply names it instead, and the page reads it once as a resource.
// Until then it waits in an unlinked file of the cache directory, written by the thread that
// made it: the web process reads catalog answers slower than the core makes them, and a few
// 10 MB answers waiting in this process's own memory were most of the window's peak. The
// file's pages are the kernel's to write back or drop. Without a usable file the answer waits
// in memory.
constexpr size_t kLargeAnswer = 64 * 1024;
// An answer the page never came for (it was left mid-call) is dropped after this long.
constexpr gint64 kHeldAnswerUs = 120 * G_USEC_PER_SEC;

// An answer on its way to the page: its text, or the spool file holding it.
struct Answer {
  std::string text;
  int fd = -1;
  size_t size = 0;
};

// The folder of the spool files, made once; empty when there is none to be had.
const std::string& spool_dir() {
  static const std::string dir = [] {
    const std::string d = std::string(g_get_user_cache_dir()) + "/" + kAppId + "/answers";
    if (g_mkdir_with_parents(d.c_str(), 0700) != 0) {
      spdlog::warn("No folder for large answers at {}; they wait in memory", d);
      return std::string();
    }
    // Left by a window that ended between making a file and unlinking it.
    if (GDir* old = g_dir_open(d.c_str(), 0, nullptr)) {
      while (const char* f = g_dir_read_name(old))
        if (g_str_has_prefix(f, "answer-")) g_unlink((d + "/" + f).c_str());
      g_dir_close(old);
    }
    return d;
  }();
  return dir;
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Moves a large answer's text into a spool file; a failed write leaves it as it was.
void spool_if_large(Answer& a) {
  if (a.text.size() < kLargeAnswer || spool_dir().empty()) return;
  std::string name = spool_dir() + "/answer-XXXXXX";
  const int fd = g_mkstemp_full(name.data(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return;
  unlink(name.c_str());
  if (!write_all(fd, a.text) || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return;
  }
  a.fd = fd;
  a.size = a.text.size();
  std::string().swap(a.text);
}

struct HeldAnswer {
  Answer answer;
  gint64 since;
};
// Touched only on the main thread.
std::unordered_map<std::string, HeldAnswer> held_answers;

void drop_answer(gpointer text) { delete static_cast<std::string*>(text); }


// The reply to send for `answer`: itself, or the mark and the name it is held under.
std::string hold_if_large(Answer answer) {
  if (answer.fd < 0 && answer.text.size() < kLargeAnswer) return std::move(answer.text);
  const gint64 now = g_get_monotonic_time();
  std::erase_if(held_answers, [now](const auto& h) {
    if (now - h.second.since < kHeldAnswerUs) return false;
    if (h.second.answer.fd >= 0) close(h.second.answer.fd);
    return true;
  });
  gchar* name = g_uuid_string_random();
  std::string reply = std::string(kAnswerMark) + name;
  held_answers.emplace(name, HeldAnswer{std::move(answer), now});
  g_free(name);
  return reply;
}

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
  auto held = held_answers.find(std::string(name));
  if (held == held_answers.end()) return finish_not_found(request);
  Answer a = std::move(held->second.answer);
  held_answers.erase(held);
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

// ---- pages ---------------------------------------------------------------------------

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

// ---- what pages may not do -------------------------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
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

void on_download(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) && is_own_uri(webkit_web_view_get_uri(view)))
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

void on_initialize_notification_permissions(WebKitWebContext* context, gpointer) {
  GList* allowed = g_list_append(nullptr, webkit_security_origin_new_for_uri(kEntryUri));
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  spdlog::warn("The web view's process ended (reason {})", static_cast<int>(reason));
}

// The window is named after the page it shows, as a browser tab is; a page without a title
// leaves the program's name.
void on_title(WebKitWebView* view, GParamSpec*, gpointer data) {
  const char* title = webkit_web_view_get_title(view);
  gtk_window_set_title(static_cast<App*>(data)->window, title && *title ? title : kProductName);
}

// ---- window geometry -------------------------------------------------------------------

bool normal_state(GtkWidget* widget) {
  GdkWindow* w = gtk_widget_get_window(widget);
  if (!w) return true;
  auto s = gdk_window_get_state(w);
  return !(s & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_ICONIFIED));
}

gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* app = static_cast<App*>(data);
  if (normal_state(widget)) {
    gtk_window_get_size(app->window, &app->state.width, &app->state.height);
    int x = 0, y = 0;
    gtk_window_get_position(app->window, &x, &y);
    app->state.x = x;
    app->state.y = y;
  }
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* app = static_cast<App*>(data);
  app->state.maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  app->state.fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  return FALSE;
}

void save_state(App* app) {
  if (!app->state_file) return;
  if (!save_window_state(*app->state_file, app->state))
    spdlog::warn("Could not save the window state to {}", app->state_file->string());
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  save_state(static_cast<App*>(data));
  return FALSE;
}

// A remembered place that no monitor shows any more (a screen removed) is not restored.
bool visible_somewhere(const WindowState& s) {
  GdkDisplay* display = gdk_display_get_default();
  GdkRectangle title{*s.x, *s.y, s.width, 48};
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle m;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &m);
    if (gdk_rectangle_intersect(&m, &title, nullptr)) return true;
  }
  return false;
}

void apply_state(App* app, const WindowState& s) {
  gtk_window_set_default_size(app->window, s.width, s.height);
  if (s.x && s.y && visible_somewhere(s)) gtk_window_move(app->window, *s.x, *s.y);
  else gtk_window_set_position(app->window, GTK_WIN_POS_CENTER);
  if (s.maximized) gtk_window_maximize(app->window);
  if (s.fullscreen) gtk_window_fullscreen(app->window);
}

// ---- menu ------------------------------------------------------------------------------

struct EditAction {
  App* app;
  const char* command;
};

GtkWidget* add_item(GtkWidget* menu, const char* label, GCallback activate, gpointer data,
                    GtkAccelGroup* accel = nullptr, guint key = 0,
                    GdkModifierType mods = GDK_CONTROL_MASK) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
  g_signal_connect(item, "activate", activate, data);
  if (accel && key) gtk_widget_add_accelerator(item, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

GtkWidget* add_menu(GtkWidget* bar, const char* label) {
  GtkWidget* menu = gtk_menu_new();
  GtkWidget* top = gtk_menu_item_new_with_mnemonic(label);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  return menu;
}

void close_window(GtkMenuItem*, gpointer data) { gtk_window_close(static_cast<App*>(data)->window); }

void edit_command(GtkMenuItem*, gpointer data) {
  auto* a = static_cast<EditAction*>(data);
  webkit_web_view_execute_editing_command(a->app->view, a->command);
}

void minimize(GtkMenuItem*, gpointer data) { gtk_window_iconify(static_cast<App*>(data)->window); }

void maximize(GtkMenuItem*, gpointer data) {
  auto* app = static_cast<App*>(data);
  if (gtk_window_is_maximized(app->window)) gtk_window_unmaximize(app->window);
  else gtk_window_maximize(app->window);
}

void about(GtkMenuItem*, gpointer data) {
  gtk_show_about_dialog(static_cast<App*>(data)->window, "program-name", kProductName, "version", kVersion,
                        "comments", "Offline-first point of sale", "title", "About Dorvo POS", nullptr);
}

GtkWidget* build_app_menu(App* app, GtkAccelGroup* accel) {
  static EditAction edits[6];
  const char* commands[6] = {WEBKIT_EDITING_COMMAND_UNDO, WEBKIT_EDITING_COMMAND_REDO,
                             WEBKIT_EDITING_COMMAND_CUT,  WEBKIT_EDITING_COMMAND_COPY,
                             WEBKIT_EDITING_COMMAND_PASTE, WEBKIT_EDITING_COMMAND_SELECT_ALL};
  for (int i = 0; i < 6; ++i) edits[i] = {app, commands[i]};

  GtkWidget* bar = gtk_menu_bar_new();
  GtkWidget* file = add_menu(bar, "_File");
  add_item(file, "_Close Window", G_CALLBACK(close_window), app, accel, GDK_KEY_w);
  // Quit ends the program; with its one window that is closing it, state saved included.
  add_item(file, "_Quit", G_CALLBACK(close_window), app, accel, GDK_KEY_q);

  GtkWidget* edit = add_menu(bar, "_Edit");
  add_item(edit, "_Undo", G_CALLBACK(edit_command), &edits[0], accel, GDK_KEY_z);
  add_item(edit, "_Redo", G_CALLBACK(edit_command), &edits[1], accel, GDK_KEY_z,
           static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  gtk_menu_shell_append(GTK_MENU_SHELL(edit), gtk_separator_menu_item_new());
  add_item(edit, "Cu_t", G_CALLBACK(edit_command), &edits[2], accel, GDK_KEY_x);
  add_item(edit, "_Copy", G_CALLBACK(edit_command), &edits[3], accel, GDK_KEY_c);
  add_item(edit, "_Paste", G_CALLBACK(edit_command), &edits[4], accel, GDK_KEY_v);
  add_item(edit, "Select _All", G_CALLBACK(edit_command), &edits[5], accel, GDK_KEY_a);

  GtkWidget* window = add_menu(bar, "_Window");
  add_item(window, "Mi_nimize", G_CALLBACK(minimize), app, accel, GDK_KEY_m);
  add_item(window, "Ma_ximize", G_CALLBACK(maximize), app);
  add_item(window, "_Close Window", G_CALLBACK(close_window), app);

  GtkWidget* help = add_menu(bar, "_Help");
  add_item(help, "_About", G_CALLBACK(about), app);
  return bar;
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
  g_signal_connect(context, "initialize-notification-permissions",
                   G_CALLBACK(on_initialize_notification_permissions), nullptr);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download), nullptr);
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
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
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
    save_state(app);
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
  apply_state(&app, app.state);

  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(app.window, accel);
  app.view = build_web_view(&app, build_web_context());
  app.host.window = app.window;
  app.host.view = app.view;

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), build_app_menu(&app, accel), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(app.view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(app.window), box);

  g_signal_connect(app.window, "configure-event", G_CALLBACK(on_configure), &app);
  g_signal_connect(app.window, "window-state-event", G_CALLBACK(on_window_state), &app);
  g_signal_connect(app.window, "delete-event", G_CALLBACK(on_delete), &app);
  g_signal_connect(app.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_unix_signal_add(SIGTERM, on_stop_signal, &app);
  g_unix_signal_add(SIGINT, on_stop_signal, &app);

  gtk_widget_show_all(GTK_WIDGET(app.window));
  gtk_widget_grab_focus(GTK_WIDGET(app.view));
  webkit_web_view_load_uri(app.view, kEntryUri);
}

// Started from a menu there is no terminal: the reason (a data folder it cannot write, say)
// is shown before the window goes.
[[noreturn]] void show_start_failure(App& app, const std::string& why) {
  // The page would only tell of commands no core answers.
  gtk_widget_hide(GTK_WIDGET(app.view));
  GtkWidget* dialog = gtk_message_dialog_new(app.window, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE,
                                             "%s", "A program nem tud elindulni");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", why.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), "Bezárás", GTK_RESPONSE_CLOSE);
  // The window's own loop, so that a stop signal (which closes the window) ends it too.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_main_quit), nullptr);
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
  if (auto dir = app_config_dir()) app.state_file = window_state_file(*dir);
  else spdlog::warn("No configuration directory; the window state is not kept: {}", dir.error());
  app.state = app.state_file ? load_window_state(*app.state_file) : WindowState{};

  build_main_window(app);

  // The setup step runs before the loop, so no page command can be answered before it.
  auto core = Core::start();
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
