// The window and its web view: geometry from the window record, the page from
// the application's own origin, page calls through the "ipc" message handler.
#include "gtk/web_window.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "app_core.hpp"
#include "gtk/gobject_ptr.hpp"
#include "gtk/pixbuf.hpp"

namespace fw::detail {

namespace {

std::string origin_of(const char* uri) {
    if (!uri) return "";
    std::string u(uri);
    auto scheme_end = u.find("://");
    if (scheme_end == std::string::npos) return "";
    auto host_end = u.find_first_of("/?#", scheme_end + 3);
    return u.substr(0, host_end);
}

// The page waits on a call's reply object until it is answered: answered
// once, or refused when the last holder lets it go unanswered.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* js)
        : reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(js))) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() {
        if (reply_) webkit_script_message_reply_return_error_message(reply_.get(), "the call was not answered");
    }

    void answer(const std::string& text) {
        if (!reply_) return;
        GObjectPtr<JSCValue> result(jsc_value_new_from_json(js_.get(), text.c_str()));
        webkit_script_message_reply_return_value(reply_.get(), result.get());
        reply_.reset();
    }

private:
    Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply_;
    GObjectPtr<JSCContext> js_;
};

class WebWindow : public WindowBackend {
public:
    WebWindow(WindowSink sink) : sink_(std::move(sink)) {}
    // GTK owns a toplevel until it is destroyed; the view inside goes with it.
    ~WebWindow() override {
        // The content manager may outlive the view; a call it passes on
        // after this is refused, not handed to a window that is gone.
        if (view_) {
            WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
            g_signal_handlers_disconnect_by_data(content, this);
            g_signal_connect(content, "script-message-with-reply-received::ipc", G_CALLBACK(on_late_call), nullptr);
        }
        if (window_) gtk_widget_destroy(window_);
    }

    Result<void> build(const WindowConfig& config, AppCore& app, WebKitWebContext* context) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* win = GTK_WINDOW(window_);
        gtk_window_set_title(win, config.title.c_str());
        gtk_window_set_default_size(win, int(config.width), int(config.height));
        gtk_window_set_resizable(win, config.resizable);
        gtk_window_set_decorated(win, config.decorations);
        gtk_window_set_skip_taskbar_hint(win, config.skip_taskbar);
        gtk_window_set_keep_above(win, config.always_on_top);
        gtk_window_set_accept_focus(win, config.focusable);
        gtk_window_set_focus_on_map(win, config.focus);
        if (config.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
        if (config.x && config.y) gtk_window_move(win, int(*config.x), int(*config.y));
        GdkGeometry hints{};  // NOLINT(bugprone-invalid-enum-default-initialization): no gravity hint is set
        int mask = 0;
        if (config.min_width || config.min_height) {
            hints.min_width = int(config.min_width.value_or(0));
            hints.min_height = int(config.min_height.value_or(0));
            mask |= GDK_HINT_MIN_SIZE;
        }
        if (config.max_width || config.max_height) {
            hints.max_width = int(config.max_width.value_or(G_MAXSHORT));
            hints.max_height = int(config.max_height.value_or(G_MAXSHORT));
            mask |= GDK_HINT_MAX_SIZE;
        }
        if (mask) gtk_window_set_geometry_hints(win, nullptr, &hints, GdkWindowHints(mask));
        if (auto icon = app.context.default_window_icon; icon && icon->rgba)
            gtk_window_set_icon(win, pixbuf_from(*icon).get());
        g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);

        GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
        g_signal_connect(content.get(), "script-message-with-reply-received::ipc", G_CALLBACK(on_page_call), this);
        webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), "ipc", nullptr);
        view_ = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content.get(), nullptr));

        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
        webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
        webkit_settings_set_enable_developer_extras(settings, config.devtools.value_or(false));
        if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());
        if (!config.zoom_hotkeys_enabled) {
            // The web view offers no switch for pinch zoom; hold the level at 1.
            g_signal_connect(view_, "notify::zoom-level", G_CALLBACK(on_zoom), nullptr);
            g_signal_connect(view_, "scroll-event", G_CALLBACK(on_scroll), nullptr);
            g_signal_connect(view_, "event", G_CALLBACK(on_pinch), nullptr);
        }
        g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
        if (config.drag_drop_enabled) {
            // The view acts on what is dropped on it (it loads links and
            // files); the window takes the drops instead and keeps only files.
            gtk_drag_dest_unset(GTK_WIDGET(view_));
            gtk_drag_dest_set(window_, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
            gtk_drag_dest_add_uri_targets(window_);
            g_signal_connect(window_, "drag-data-received", G_CALLBACK(on_drop), this);
        }
        // The window owns the view from here on.
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

        std::string url = std::string(AppCore::kLocalOrigin) + "/" + config.url;
        webkit_web_view_load_uri(view_, url.c_str());
        gtk_widget_show(GTK_WIDGET(view_));
        if (config.visible) {
            gtk_widget_show(window_);
            if (config.focus) gtk_window_present(win);
        }
        return success();
    }

    Result<void> show() override {
        gtk_widget_show(window_);
        return success();
    }
    Result<void> hide() override {
        gtk_widget_hide(window_);
        return success();
    }
    Result<void> set_focus() override {
        gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME);
        return success();
    }
    Result<bool> is_visible() override { return bool(gtk_widget_get_visible(window_)); }

    void deliver_event(const std::string& envelope) override {
        // The page's bridge module defines the receiver; the envelope is JSON.
        std::string script = "window.__fwEvent && window.__fwEvent(" + envelope + ")";
        webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }

private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) {
        auto* w = static_cast<WebWindow*>(self);
        return w->sink_.close_requested && w->sink_.close_requested() ? TRUE : FALSE;
    }

    static gboolean on_page_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                 gpointer self) {
        auto* w = static_cast<WebWindow*>(self);
        GCharPtr json(jsc_value_to_json(value, 0));
        std::string envelope = json ? json.get() : "null";
        std::string origin = origin_of(webkit_web_view_get_uri(w->view_));
        auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
        w->sink_.page_call(envelope, origin, [pending](const std::string& answer) { pending->answer(answer); });
        return TRUE;
    }

    static gboolean on_late_call(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply* reply, gpointer) {
        webkit_script_message_reply_return_error_message(reply, "the window is gone");
        return TRUE;
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) {
        auto* w = static_cast<WebWindow*>(self);
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string target = uri ? uri : "";
        const auto& rule = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ? w->sink_.navigation_allowed
                                                                                 : w->sink_.window_allowed;
        if (rule && rule(target)) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        // From the commit on, the old document runs no more and the new one has not run yet.
        auto* w = static_cast<WebWindow*>(self);
        if (event == WEBKIT_LOAD_COMMITTED && w->sink_.document_started) w->sink_.document_started();
    }

    static void on_drop(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer self) {
        auto* w = static_cast<WebWindow*>(self);
        std::vector<std::string> paths;
        // Only local files have a file name; links and other URIs are left out.
        GStrvPtr uris(gtk_selection_data_get_uris(data));
        for (gchar** uri = uris.get(); uri && *uri; ++uri) {
            GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
            if (path) paths.emplace_back(path.get());
        }
        if (w->sink_.files_dropped) w->sink_.files_dropped(paths);
    }

    static void on_zoom(WebKitWebView* view, GParamSpec*, gpointer) {
        if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
    }

    static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer) {
        // Ctrl with the wheel would zoom; swallow it.
        return (event->state & GDK_CONTROL_MASK) ? TRUE : FALSE;
    }

    static gboolean on_pinch(GtkWidget*, GdkEvent* event, gpointer) {
        // A touchpad pinch scales the page without touching the zoom level.
        return event->type == GDK_TOUCHPAD_PINCH ? TRUE : FALSE;
    }

    WindowSink sink_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
};

}  // namespace

Result<std::unique_ptr<WindowBackend>> make_web_window(const WindowConfig& config, AppCore& app,
                                                       WebKitWebContext* context, WindowSink sink) {
    auto w = std::make_unique<WebWindow>(std::move(sink));
    if (auto r = w->build(config, app, context); !r) return r.error();
    return std::unique_ptr<WindowBackend>(std::move(w));
}

}  // namespace fw::detail
