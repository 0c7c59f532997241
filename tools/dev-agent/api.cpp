#include "api.hpp"

#include "answers.hpp"

#include <cstdio>
#include <fstream>
#include <mutex>

namespace {

using nlohmann::json;

void send_json(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void send_error(httplib::Response& res, int status, const std::string& message) {
    send_json(res, status, {{"error", message}});
}

// Characters, not bytes: a code is typed by a person.
std::size_t utf8_length(const std::string& s) {
    // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), so "código" is 7 bytes but 6
    // characters.
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// On failure the 400 has already been sent, so callers only return.
std::optional<json> json_body(const httplib::Request& req, httplib::Response& res) {
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        send_error(res, 400, "El cuerpo de la solicitud no es un objeto JSON");
        return std::nullopt;
    }
    return body;
}

std::string text_field(const json& body, const char* key) {
    // A missing or non-string field reads as empty, so "target": 1 is rejected like an unknown
    // name.
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void pair(AgentState& state, const httplib::Request& req, httplib::Response& res) {
    auto body = json_body(req, res);
    if (!body) return;
    std::string target = text_field(*body, "target");
    if (target != "cloud" && target != "local") return send_error(res, 400, "Servidor desconocido: " + target);
    // When both are given, code is the one checked. A code that is not a string reads as empty,
    // with length 0, and is rejected.
    if (body->contains("code")) {
        if (utf8_length(text_field(*body, "code")) != 10)
            return send_error(res, 400, "El código de emparejamiento debe tener 10 caracteres");
    } else if (body->contains("apiKey")) {
        if (text_field(*body, "apiKey").empty()) return send_error(res, 400, "La API key está vacía");
    } else {
        return send_error(res, 400, "Falta el código de emparejamiento o la API key");
    }
    // The 200 does not wait for pairing; status reports CONNECTED later.
    state.start_pairing();
    send_json(res, 200, {{"ok", true}, {"target", target}});
}

void test_print(AgentState& state, const httplib::Request& req, httplib::Response& res) {
    auto body = json_body(req, res);
    if (!body) return;
    std::string queue = text_field(*body, "queue");
    if (queue.empty()) return send_error(res, 400, "Falta la impresora");
    // An empty queue gets 400 and a queue not among the printers gets 404; only a success records
    // a job.
    if (!state.has_printer(queue)) return send_error(res, 404, "Impresora no encontrada: " + queue);
    state.record_test_page(queue);
    send_json(res, 200, {{"message", "Página de prueba enviada a " + queue}});
}

}  // namespace

// state and port are held by reference for the server's whole life. Diagnostics reads port at each
// request.
void install_api(httplib::Server& server, AgentState& state, const int& port,
                 const std::optional<std::string>& request_log) {
    // Shared so every copy of the hook locks the same mutex, keeping concurrent requests' log
    // lines whole.
    auto log_mutex = std::make_shared<std::mutex>();
    server.set_pre_routing_handler([request_log, log_mutex](const httplib::Request& req, httplib::Response& res) {
        if (request_log) {
            std::string origin = req.has_header("Origin") ? req.get_header_value("Origin") : "-";
            std::lock_guard lock(*log_mutex);
            std::ofstream(*request_log, std::ios::app) << req.method << " " << req.path << " " << origin << "\n";
        }
        // Handled skips routing, so a set answer replaces even a route that exists.
        if (give_set_answer(req, res)) return httplib::Server::HandlerResponse::Handled;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // No credentials are sent, so any origin will do.
    server.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
    server.Options(R"(/api/.*)", [](const httplib::Request&, httplib::Response& res) {
        // 204 with no body; Max-Age lets a browser reuse this preflight answer for 600 s.
        res.status = 204;
        res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
        res.set_header("Access-Control-Allow-Headers", "Content-Type");
        res.set_header("Access-Control-Max-Age", "600");
    });

    server.Get("/api/status",
               [&state](const httplib::Request&, httplib::Response& res) { send_json(res, 200, state.status()); });
    server.Get("/api/printers", [&state](const httplib::Request&, httplib::Response& res) {
        json list = json::array();
        for (const auto& name : state.printers()) list.push_back({{"name", name}});
        send_json(res, 200, list);
    });
    server.Post("/api/pair", [&state](const httplib::Request& req, httplib::Response& res) { pair(state, req, res); });
    server.Post("/api/test-print",
                [&state](const httplib::Request& req, httplib::Response& res) { test_print(state, req, res); });
    server.Get("/api/diagnostics", [&state, &port](const httplib::Request&, httplib::Response& res) {
        res.set_content(state.diagnostics(port), "text/plain; charset=utf-8");
    });
    server.Get("/api/paths", [&state](const httplib::Request&, httplib::Response& res) {
        send_json(res, 200, {{"logsDir", state.logs_dir().string()}});
    });
    server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        // Fills the body only when it is empty, so a route's own error message stays; for example,
        // GET /api/nope gets 404 with {"error":"Sin ruta para GET /api/nope"}.
        if (res.body.empty()) send_error(res, res.status, "Sin ruta para " + req.method + " " + req.path);
    });
}
