// The tray on GtkStatusIcon, the XEmbed system tray's icon. It reports raw
// presses and releases; the portable core decides what they mean. GTK docks
// the icon again by itself when a new tray host appears.
#include "gtk/tray.hpp"

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "gtk/gobject_ptr.hpp"
#include "gtk/pixbuf.hpp"

// GtkStatusIcon is deprecated in favour of desktop-specific protocols, but it
// is GTK's only client of the XEmbed tray.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace fw::detail {

namespace {

class GtkTray : public TrayBackend {
public:
    explicit GtkTray(TraySink sink) : sink_(std::move(sink)) {}

    ~GtkTray() override {
        if (icon_) {
            g_signal_handlers_disconnect_by_data(icon_.get(), this);
            gtk_status_icon_set_visible(icon_.get(), FALSE);
        }
        // A menu attached to no widget has nobody else to destroy it.
        if (menu_) gtk_widget_destroy(menu_.get());
    }

    bool build(const TrayAttributes& attrs) {
        icon_ = GObjectPtr<GtkStatusIcon>(gtk_status_icon_new());
        GtkStatusIcon* icon = icon_.get();
        if (!icon) return false;
        if (attrs.icon && attrs.icon->rgba) gtk_status_icon_set_from_pixbuf(icon, pixbuf_from(*attrs.icon).get());
        if (attrs.tooltip) gtk_status_icon_set_tooltip_text(icon, attrs.tooltip->c_str());
        else gtk_status_icon_set_has_tooltip(icon, FALSE);
        if (attrs.title) gtk_status_icon_set_title(icon, attrs.title->c_str());
        g_signal_connect(icon, "button-press-event", G_CALLBACK(on_button), this);
        g_signal_connect(icon, "button-release-event", G_CALLBACK(on_button), this);
        if (attrs.menu) build_menu(*attrs.menu);
        gtk_status_icon_set_visible(icon, TRUE);
        return true;
    }

    // At the pointer, the menu's bottom-left corner on it; GTK flips it where
    // the screen's edge is in the way.
    void popup_menu_at_cursor() override {
        if (!menu_) return;
        GdkEvent* event = gtk_get_current_event();
        GdkWindow* window = event ? gdk_event_get_window(event) : nullptr;
        GdkDevice* device = event ? gdk_event_get_device(event) : nullptr;
        if (window && device) {
            double x = 0, y = 0;
            gdk_window_get_device_position_double(window, device, &x, &y, nullptr);
            GdkRectangle at{int(x), int(y), 1, 1};
            gtk_menu_popup_at_rect(GTK_MENU(menu_.get()), window, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_SOUTH_WEST,
                                   event);
        } else {
            gtk_menu_popup_at_pointer(GTK_MENU(menu_.get()), event);
        }
        if (event) gdk_event_free(event);
    }

private:
    void build_menu(const Menu& menu) {
        menu_ = sink_floating(gtk_menu_new());
        for (const auto& item : menu.items()) {
            GtkWidget* widget = gtk_menu_item_new_with_label(item.text().c_str());
            gtk_widget_set_sensitive(widget, item.enabled());
            ids_.push_back(item.id());
            g_object_set_data(G_OBJECT(widget), "fw-index", GSIZE_TO_POINTER(ids_.size() - 1));
            g_signal_connect(widget, "activate", G_CALLBACK(on_activate), this);
            // The menu owns its items.
            gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), widget);
            gtk_widget_show(widget);
        }
    }

    static gboolean on_button(GtkStatusIcon* icon, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<GtkTray*>(data);
        TrayIconEvent e;
        switch (event->button) {
            case GDK_BUTTON_PRIMARY: e.button = MouseButton::Left; break;
            case GDK_BUTTON_MIDDLE: e.button = MouseButton::Middle; break;
            case GDK_BUTTON_SECONDARY: e.button = MouseButton::Right; break;
            default: return FALSE;
        }
        switch (event->type) {
            case GDK_BUTTON_PRESS:
                e.kind = TrayIconEvent::Kind::Click;
                e.button_state = ButtonState::Down;
                break;
            case GDK_BUTTON_RELEASE:
                e.kind = TrayIconEvent::Kind::Click;
                e.button_state = ButtonState::Up;
                break;
            case GDK_2BUTTON_PRESS: e.kind = TrayIconEvent::Kind::DoubleClick; break;
            default: return TRUE;  // a triple press: its single presses were reported
        }
        e.position = {event->x_root, event->y_root};
        GdkRectangle area{};
        if (gtk_status_icon_get_geometry(icon, nullptr, &area, nullptr))
            e.rect = {{double(area.x), double(area.y)}, double(area.width), double(area.height)};
        if (self->sink_.icon_event) self->sink_.icon_event(e);
        // Handled: GTK's own activate and popup-menu signals stay silent.
        return TRUE;
    }

    static void on_activate(GtkMenuItem* item, gpointer data) {
        auto* self = static_cast<GtkTray*>(data);
        auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), "fw-index"));
        if (index < self->ids_.size() && self->sink_.menu_item) self->sink_.menu_item(self->ids_[index]);
    }

    TraySink sink_;
    GObjectPtr<GtkStatusIcon> icon_;
    GObjectPtr<GtkWidget> menu_;
    std::vector<std::string> ids_;
};

}  // namespace

std::unique_ptr<TrayBackend> make_gtk_tray(const TrayAttributes& attrs, TraySink sink) {
    auto tray = std::make_unique<GtkTray>(std::move(sink));
    if (!tray->build(attrs)) return nullptr;
    return tray;
}

}  // namespace fw::detail

G_GNUC_END_IGNORE_DEPRECATIONS
