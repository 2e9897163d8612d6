#include "src/shell/main_window.hpp"

#include <jsc/jsc.h>
#include <spdlog/spdlog.h>

#include <utility>

#include "core/glib_ptr.hpp"
#include "src/app/application.hpp"
#include "src/shell/bridge.hpp"
#include "src/shell/page_scheme.hpp"
#include "src/shell/permissions.hpp"
#include "src/shell/rendering_mode.hpp"
#include "src/shell/web_process_restarts.hpp"

namespace halvern {

namespace {

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};

}  // namespace

struct MainWindow::Private {
  MainWindow* owner = nullptr;
  Hooks hooks;
  std::string dev_origin;
  std::string page_url;
  WindowGeometry tracked;
  bool placed = false;   // `tracked` holds a real place: restored, or seen on screen
  bool closing = false;  // a close goes through: the window is about to be destroyed
  bool destroyed = false;
  WebProcessEnds web_process_ends;
  GObjectPtr<WebKitWebContext> web_context;
  GObjectPtr<WebKitUserContentManager> content;
  std::unique_ptr<WebKitUserScript, UserScriptUnref> init_script;  // the bridge, with the start theme
};

namespace {

// The page's call: checked against the permissions, then handed on with its way back.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer user_data) {
  auto* self = static_cast<MainWindow::Private*>(user_data);
  GObjectPtr<JSCContext> context(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))));
  // Shared handles: the way back may outlive this handler and the page itself.
  std::shared_ptr<WebKitScriptMessageReply> kept(webkit_script_message_reply_ref(reply),
                                                 webkit_script_message_reply_unref);
  auto deliver = [reply = std::move(kept),
                  context = share_gobject(context.release())](CommandAnswer answer) {
    const GObjectPtr<JSCValue> value = answer_value(context.get(), answer);
    webkit_script_message_reply_return_value(reply.get(), value.get());
  };

  GCharPtr text(jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr);
  auto parsed = parse_page_call(text ? text.get() : "");
  if (auto* refused = std::get_if<std::string>(&parsed)) {
    deliver({false, Json(*refused)});
    return TRUE;
  }
  auto& call = std::get<PageCall>(parsed);
  const gchar* uri = webkit_web_view_get_uri(self->owner->view());
  if (auto refusal = refuse_call(self->owner->label(), uri ? uri : "", self->dev_origin, call.command)) {
    deliver({false, Json(*refusal)});
    return TRUE;
  }
  auto command = std::make_shared<CommandCall>(std::move(call.command), std::move(call.args), std::move(deliver));
  if (self->hooks.on_command) self->hooks.on_command(std::move(command));
  return TRUE;
}

// Only our own origin loads in the window; links to other pages never do.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer user_data) {
  auto* self = static_cast<MainWindow::Private*>(user_data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const gchar* uri = webkit_uri_request_get_uri(request);
  if (uri && (is_own_origin(uri, self->dev_origin) || g_str_equal(uri, "about:blank"))) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer user_data) {
  auto* self = static_cast<MainWindow::Private*>(user_data);
  WindowEvent event{self->owner->label(), true, false};
  if (self->hooks.on_event) self->hooks.on_event(event);
  if (!event.close_prevented) {
    self->closing = true;
    return FALSE;
  }
  gtk_widget_hide(widget);
  return TRUE;
}

void on_hide(GtkWidget*, gpointer user_data) {
  auto* self = static_cast<MainWindow::Private*>(user_data);
  // A window being destroyed is hidden too; the close that ends it was its own event.
  if (!self->closing && self->hooks.on_hidden) self->hooks.on_hidden();
}

void on_destroy(GtkWidget*, gpointer user_data) {
  auto* self = static_cast<MainWindow::Private*>(user_data);
  self->destroyed = true;
  if (self->hooks.on_destroyed) self->hooks.on_destroyed();
}

// Only the shown window's changes are the user's; a hidden one may be moved by anyone.
void report_change(MainWindow::Private& self, GtkWidget* widget, const WindowGeometry& before) {
  if (gtk_widget_get_visible(widget) && self.tracked != before && self.hooks.on_geometry_changed) {
    self.hooks.on_geometry_changed();
  }
}

gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer user_data) {
  auto* self = static_cast<MainWindow::Private*>(user_data);
  auto* window = GTK_WINDOW(widget);
  gint x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(window, &x, &y);
  gtk_window_get_size(window, &width, &height);
  if (gtk_widget_get_visible(widget)) self->placed = true;
  const WindowGeometry before = self->tracked;
  self->tracked.x = x;
  self->tracked.y = y;
  // Size and the position to come back to are those of the normal window.
  if (!self->tracked.maximized && !self->tracked.fullscreen) {
    self->tracked.width = static_cast<std::uint32_t>(width);
    self->tracked.height = static_cast<std::uint32_t>(height);
    self->tracked.prev_x = x;
    self->tracked.prev_y = y;
  }
  report_change(*self, widget, before);
  return FALSE;
}

gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer user_data) {
  auto* self = static_cast<MainWindow::Private*>(user_data);
  const WindowGeometry before = self->tracked;
  self->tracked.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  self->tracked.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  report_change(*self, widget, before);
  return FALSE;
}

const char* termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "fallo";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "límite de memoria superado";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "terminado a petición";
  }
  return "desconocido";
}

// Shown in place of the page once its web process has ended too often. No script: the link
// loads the page again when the person asks for it.
std::string web_process_error_page(const std::string& page_url) {
  GCharPtr url(g_markup_escape_text(page_url.c_str(), -1));
  return "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>Service Halvern</title>"
         "<style>:root{color-scheme:light dark}body{font:15px system-ui,sans-serif;max-width:34em;margin:15vh auto;"
         "padding:0 1.5em;line-height:1.5}h1{font-size:1.3em}</style></head><body>"
         "<h1>Service Halvern no puede mostrar su página</h1>"
         "<p>El proceso que dibuja la ventana se ha detenido varias veces seguidas.</p>"
         "<p><a href=\"" + std::string(url.get()) + "\">Volver a intentarlo</a>, o reinicie el programa.</p>"
         "<hr><p lang=\"en\">Service Halvern cannot show its page: the process that draws the window stopped "
         "several times in a row. <a href=\"" + std::string(url.get()) + "\">Try again</a>, or restart the program.</p>"
         "</body></html>";
}

// The page's web process ended (killed, out of memory, a crash in the engine): load the page
// again, which starts a new process, unless it keeps ending.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer user_data) {
  auto* self = static_cast<MainWindow::Private*>(user_data);
  const bool reload = reload_after_web_process_end(self->web_process_ends, g_get_monotonic_time());
  if (auto logger = spdlog::get("service_halvern_lib")) {
    if (reload) {
      logger->warn("El proceso web de la ventana terminó ({}); se vuelve a cargar la página",
                   termination_reason(reason));
    } else {
      logger->warn("El proceso web de la ventana terminó ({}) {} veces en un minuto; se muestra una página de error",
                   termination_reason(reason), kWebProcessEndsBeforeGivingUp);
    }
  }
  if (reload) {
    webkit_web_view_load_uri(view, self->page_url.c_str());
  } else {
    webkit_web_view_load_html(view, web_process_error_page(self->page_url).c_str(), "about:blank");
  }
}

// Software-only OpenGL makes WebKit's compositing the costliest part of drawing the page.
GObjectPtr<WebKitSettings> web_view_settings() {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  const RenderingChoice rendering = choose_rendering_mode(read_rendering_facts());
  if (auto logger = spdlog::get("service_halvern_lib")) {
    logger->debug("Modo de renderizado: {} ({})", rendering_mode_name(rendering.mode), rendering.reason);
  }
  if (rendering.mode == RenderingMode::Software) {
    webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return settings;
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer user_data) {
  return static_cast<MainWindow::Private*>(user_data)->owner->view();
}

struct AutomationInfo {
  std::string name;
  std::string version;
};

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer user_data) {
  auto* self = static_cast<MainWindow::Private*>(user_data);
  auto* info = static_cast<AutomationInfo*>(g_object_get_data(G_OBJECT(self->web_context.get()), "halvern-app-info"));
  WebKitApplicationInfo* application = webkit_application_info_new();
  webkit_application_info_set_name(application, info->name.c_str());
  webkit_application_info_set_version(application, 0, 1, 0);
  webkit_automation_session_set_application_info(session, application);
  webkit_application_info_unref(application);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

GdkPixbuf* icon_pixbuf(const std::vector<unsigned char>& rgba) {
  if (rgba.size() != 32 * 32 * 4) return nullptr;
  auto* copy = new std::vector<unsigned char>(rgba);
  return gdk_pixbuf_new_from_data(copy->data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4,
                                  [](guchar*, gpointer data) { delete static_cast<std::vector<unsigned char>*>(data); },
                                  copy);
}

}  // namespace

Result<std::unique_ptr<MainWindow>> MainWindow::create(const WindowContext& context, std::string_view theme,
                                                       bool automation, const std::string& data_dir,
                                                       const std::string& cache_dir, Hooks hooks) {
  std::unique_ptr<MainWindow> self(new MainWindow());
  self->label_ = context.window_label;
  self->private_ = std::make_unique<Private>();
  Private& p = *self->private_;
  p.owner = self.get();
  p.hooks = std::move(hooks);
  p.dev_origin = context.dev_origin;
  p.page_url = context.page_url;
  p.tracked.width = static_cast<std::uint32_t>(context.width);
  p.tracked.height = static_cast<std::uint32_t>(context.height);

  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  p.web_context.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  if (!p.web_context) return CoreError::io("cannot create the web context");
  register_page_scheme(p.web_context.get(), context.files);
  if (automation) {
    webkit_web_context_set_automation_allowed(p.web_context.get(), TRUE);
    g_object_set_data_full(G_OBJECT(p.web_context.get()), "halvern-app-info",
                           new AutomationInfo{context.product_name, context.version},
                           [](gpointer info) { delete static_cast<AutomationInfo*>(info); });
    g_signal_connect(p.web_context.get(), "automation-started", G_CALLBACK(on_automation_started), &p);
  }

  p.content.reset(webkit_user_content_manager_new());
  const std::string handler(kBridgeHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(p.content.get(), handler.c_str(), nullptr);
  g_signal_connect(p.content.get(), ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(on_script_message), &p);
  self->set_page_theme(theme);

  const GObjectPtr<WebKitSettings> settings = web_view_settings();
  self->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", p.web_context.get(),
                                             "user-content-manager", p.content.get(), "settings", settings.get(),
                                             "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  g_signal_connect(self->view_, "decide-policy", G_CALLBACK(on_decide_policy), &p);
  g_signal_connect(self->view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &p);

  self->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (!self->window_ || !self->view_) return CoreError::io("cannot create the window");
  gtk_window_set_title(self->window_, context.title.c_str());
  gtk_window_set_default_size(self->window_, context.width, context.height);
  GdkGeometry limits{};
  limits.min_width = context.min_width;
  limits.min_height = context.min_height;
  gtk_window_set_geometry_hints(self->window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(self->window_, GTK_WIN_POS_CENTER);
  if (GObjectPtr<GdkPixbuf> icon{icon_pixbuf(context.icon_rgba)}) gtk_window_set_icon(self->window_, icon.get());
  gtk_container_add(GTK_CONTAINER(self->window_), GTK_WIDGET(self->view_));
  gtk_widget_show(GTK_WIDGET(self->view_));  // the window itself stays hidden

  g_signal_connect(self->window_, "delete-event", G_CALLBACK(on_delete), &p);
  g_signal_connect(self->window_, "hide", G_CALLBACK(on_hide), &p);
  g_signal_connect(self->window_, "destroy", G_CALLBACK(on_destroy), &p);
  g_signal_connect(self->window_, "configure-event", G_CALLBACK(on_configure), &p);
  g_signal_connect(self->window_, "window-state-event", G_CALLBACK(on_window_state), &p);

  webkit_web_view_load_uri(self->view_, context.page_url.c_str());
  return self;
}

MainWindow::~MainWindow() {
  if (private_ && !private_->destroyed && window_) {
    private_->hooks = {};
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

void MainWindow::restore(const WindowGeometry& g) {
  if (g.width > 0 && g.height > 0) {
    gtk_window_set_default_size(window_, static_cast<gint>(g.width), static_cast<gint>(g.height));
  }
  const bool normal = !g.maximized && !g.fullscreen;
  gtk_window_set_position(window_, GTK_WIN_POS_NONE);
  gtk_window_move(window_, normal ? g.x : g.prev_x, normal ? g.y : g.prev_y);
  gtk_window_set_decorated(window_, g.decorated);
  if (g.maximized) gtk_window_maximize(window_);
  if (g.fullscreen) gtk_window_fullscreen(window_);
  private_->tracked = g;
  private_->placed = true;
}

std::optional<WindowGeometry> MainWindow::geometry() const {
  if (!private_->placed) return std::nullopt;
  WindowGeometry g = private_->tracked;
  g.visible = gtk_widget_get_visible(GTK_WIDGET(window_));
  g.decorated = gtk_window_get_decorated(window_);
  return g;
}

void MainWindow::set_page_theme(std::string_view theme) {
  Private& p = *private_;
  if (p.init_script) webkit_user_content_manager_remove_script(p.content.get(), p.init_script.get());
  p.init_script.reset(webkit_user_script_new(bridge_script(theme).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(p.content.get(), p.init_script.get());
}

void MainWindow::show() {
  gtk_window_deiconify(window_);
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

void MainWindow::hide() { gtk_widget_hide(GTK_WIDGET(window_)); }

void MainWindow::evaluate(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace halvern
