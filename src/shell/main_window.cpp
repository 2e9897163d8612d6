#include "src/shell/main_window.hpp"

#include <jsc/jsc.h>
#include <spdlog/spdlog.h>

#include <utility>

#include "core/glib_ptr.hpp"
#include "src/app/application.hpp"
#include "src/shell/bridge.hpp"
#include "src/shell/kept_events.hpp"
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
  // The geometry as it was when the window ended: what is remembered of it from then on.
  std::optional<WindowGeometry> last;
  // GTK lets go of a window it destroys; this reference keeps the object until we go.
  GObjectPtr<GtkWindow> window_ref;
  WebProcessEnds web_process_ends;
  GObjectPtr<WebKitWebContext> web_context;
  GObjectPtr<WebKitUserContentManager> content;
  // Taken the first time the window gives up on its page, so that either can leave the window
  // and come back.
  GObjectPtr<GtkWidget> kept_view;
  GObjectPtr<GtkWidget> gone_message;
  GtkWidget* try_again = nullptr;  // inside `gone_message`
  std::unique_ptr<WebKitUserScript, UserScriptUnref> init_script;  // the bridge, with the start theme
  std::optional<KeptEvents> kept_events;  // events kept until the page takes them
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

// The page began listening to an event: what was kept for it while nobody listened comes now.
void on_page_listens(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer user_data) {
  auto* self = static_cast<MainWindow::Private*>(user_data);
  const gchar* uri = webkit_web_view_get_uri(self->owner->view());
  if (!uri || !is_own_origin(uri, self->dev_origin)) return;
  JSCValue* name = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(name)) return;
  GCharPtr text(jsc_value_to_string(name));
  self->kept_events->page_listens(text.get());
}

// The page's answer to an offered event: true when a listener took it. An error (the web process
// ended, no document yet) takes nothing.
void on_offered(GObject* view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::function<void(bool)>> done(static_cast<std::function<void(bool)>*>(data));
  ErrorSlot error;
  const GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
  (*done)(value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get()));
}

// Hands an event to the page's listeners; `done` learns whether one took it. A window that is
// gone or has given up on its page, or a page of another origin, takes nothing; a page whose
// web process has ended answers with an error.
void offer_to_page(MainWindow::Private& self, const std::string& script, std::function<void(bool)> done) {
  WebKitWebView* view = self.owner->view();
  const gchar* uri = self.destroyed ? nullptr : webkit_web_view_get_uri(view);
  if (self.web_process_ends.given_up || !uri || !is_own_origin(uri, self.dev_origin)) {
    done(false);
    return;
  }
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, on_offered, new std::function<void(bool)>(std::move(done)));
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
    // Taken now, while it is shown: destroying it hides it, then frees it.
    self->last = self->owner->geometry();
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
  if (!self->closing) self->last = self->owner->geometry();
  self->destroyed = true;
  if (self->hooks.on_destroyed) self->hooks.on_destroyed();
}

// Only the shown window's changes are the user's: a hidden one may be moved by anyone, and a
// window manager clears the state of a window withdrawn from the screen (a maximized window
// hidden to the tray would be remembered unmaximized).
void report_change(MainWindow::Private& self, const WindowGeometry& before) {
  if (self.tracked != before && self.hooks.on_geometry_changed) self.hooks.on_geometry_changed();
}

gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer user_data) {
  if (!gtk_widget_get_visible(widget)) return FALSE;
  auto* self = static_cast<MainWindow::Private*>(user_data);
  auto* window = GTK_WINDOW(widget);
  gint x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(window, &x, &y);
  gtk_window_get_size(window, &width, &height);
  self->placed = true;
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
  report_change(*self, before);
  return FALSE;
}

gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer user_data) {
  if (!gtk_widget_get_visible(widget)) return FALSE;
  auto* self = static_cast<MainWindow::Private*>(user_data);
  const WindowGeometry before = self->tracked;
  self->tracked.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  self->tracked.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  report_change(*self, before);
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

// "1 vez", "3 veces".
std::string times_text(int count) { return std::to_string(count) + (count == 1 ? " vez" : " veces"); }

// Puts `child` in the window in place of what it holds; the one taken out lives on through the
// references kept in Private.
void hold_in_window(GtkWindow* window, GtkWidget* child) {
  GtkWidget* current = gtk_bin_get_child(GTK_BIN(window));
  if (current == child) return;
  if (current) gtk_container_remove(GTK_CONTAINER(window), current);
  gtk_container_add(GTK_CONTAINER(window), child);
  gtk_widget_show(child);
}

// The person asks for the page again: it is loaded once, and its ends are counted afresh.
void on_try_again(GtkButton*, gpointer user_data) {
  auto* self = static_cast<MainWindow::Private*>(user_data);
  start_web_process_ends_afresh(self->web_process_ends);
  GtkWidget* view = GTK_WIDGET(self->owner->view());
  hold_in_window(self->owner->window(), view);
  gtk_widget_grab_focus(view);
  webkit_web_view_load_uri(self->owner->view(), self->page_url.c_str());
}

// Shown in place of the view once the page's web process has ended too often. Plain GTK: any
// page, even an error page, would start another web process.
GtkWidget* web_process_gone_message(MainWindow::Private* self) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  GtkWidget* title = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(title),
                       "<span size=\"large\" weight=\"bold\">Service Halvern no puede mostrar su página</span>");
  GtkWidget* text = gtk_label_new("El proceso que dibuja la ventana se ha detenido varias veces seguidas.");
  gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(text), 50);
  gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
  GtkWidget* button = gtk_button_new_with_label("Volver a intentarlo");
  gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
  g_signal_connect(button, "clicked", G_CALLBACK(on_try_again), self);
  self->try_again = button;
  gtk_box_pack_start(GTK_BOX(box), title, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), text, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  gtk_widget_show_all(box);
  return box;
}

void show_web_process_gone(MainWindow::Private& self) {
  if (!self.kept_view) self.kept_view.reset(GTK_WIDGET(g_object_ref(self.owner->view())));
  if (!self.gone_message) self.gone_message.reset(GTK_WIDGET(g_object_ref_sink(web_process_gone_message(&self))));
  hold_in_window(self.owner->window(), self.gone_message.get());
  gtk_widget_grab_focus(self.try_again);  // Enter or Space tries again
}

// The page's web process ended (killed, out of memory, a crash in the engine): load the page
// again, which starts a new process, unless it keeps ending; then nothing starts one until the
// person asks for the page.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer user_data) {
  auto* self = static_cast<MainWindow::Private*>(user_data);
  const WebProcessEndVerdict verdict = record_web_process_end(self->web_process_ends, g_get_monotonic_time());
  if (auto logger = spdlog::get("service_halvern_lib")) {
    const char* outcome = "la página sigue sin cargarse";
    if (verdict.answer == WebProcessEndAnswer::Reload) outcome = "se vuelve a cargar la página";
    if (verdict.answer == WebProcessEndAnswer::GiveUp) outcome = "no se vuelve a cargar la página hasta que se pida";
    logger->warn("El proceso web de la ventana terminó ({}), {} en el último minuto; {}", termination_reason(reason),
                 times_text(verdict.ends_within_window), outcome);
  }
  switch (verdict.answer) {
    case WebProcessEndAnswer::Reload: webkit_web_view_load_uri(view, self->page_url.c_str()); break;
    case WebProcessEndAnswer::GiveUp: show_web_process_gone(*self); break;
    case WebProcessEndAnswer::StayGivenUp: break;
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
  p.kept_events.emplace([&p](const std::string& script, std::function<void(bool)> done) {
    offer_to_page(p, script, std::move(done));
  });
  const std::string listening(kListeningHandlerName);
  g_signal_connect(p.content.get(), ("script-message-received::" + listening).c_str(), G_CALLBACK(on_page_listens),
                   &p);
  webkit_user_content_manager_register_script_message_handler(p.content.get(), listening.c_str());
  self->set_page_theme(theme);

  const GObjectPtr<WebKitSettings> settings = web_view_settings();
  self->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", p.web_context.get(),
                                             "user-content-manager", p.content.get(), "settings", settings.get(),
                                             "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  g_signal_connect(self->view_, "decide-policy", G_CALLBACK(on_decide_policy), &p);
  g_signal_connect(self->view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &p);

  self->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (!self->window_ || !self->view_) return CoreError::io("cannot create the window");
  p.window_ref.reset(GTK_WINDOW(g_object_ref(self->window_)));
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
  if (private_->destroyed || private_->closing) return private_->last;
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
  if (private_->destroyed) return;
  gtk_window_deiconify(window_);
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

void MainWindow::hide() {
  if (!private_->destroyed) gtk_widget_hide(GTK_WIDGET(window_));
}

void MainWindow::evaluate(const std::string& script) {
  if (private_->destroyed) return;  // the view went with the window
  // Given up, the page is gone until the person asks for it, and nothing may start a web process
  // meanwhile.
  if (private_->web_process_ends.given_up) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void MainWindow::hand_over(std::string name, std::string script) {
  private_->kept_events->send(std::move(name), std::move(script));
}

}  // namespace halvern
