/*
 * Serves requests for the "app" scheme through serve_asset and turns the HttpResponse into a
 * WebKit scheme response carrying its status, headers and body.
 */
#include "gtk/scheme.hpp"

#include <libsoup/soup.h>

#include <memory>

#include "app_core.hpp"
#include "framework/asset_server.hpp"
#include "gtk/gobject_ptr.hpp"

namespace fw::detail {

namespace {

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    // This is the AppCore passed at registration, so it must outlive the context's use of the
    // scheme.
    auto* app = static_cast<AppCore*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // A null URI is served as the empty string.
    HttpResponse response =
        serve_asset(*app->context.assets, app->context.config.security.csp, AppCore::kLocalOrigin, uri ? uri : "");

    // The body moves to the heap so GBytes can point at it without a copy; the free function
    // deletes it when the last reference drops, which the stream may hold past this return.
    auto* body = new std::vector<std::uint8_t>(std::move(response.body));
    GBytesPtr bytes(g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> reply(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_status(reply.get(), response.status, nullptr);

    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        // Content-Type is also set on the response itself, and it stays in the header list.
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(reply.get(), value.c_str());
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, AppCore& app) {
    webkit_web_context_register_uri_scheme(context, "app", on_request, &app, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Marking the scheme secure and CORS-enabled lets pages on it behave as a secure origin that
    // can make cross-origin requests to itself.
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

}  // namespace fw::detail
