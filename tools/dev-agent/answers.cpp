/*
 * Reads the answers file at every call and, when it maps this request's method and path to an
 * object, fills the response from that object.
 */
#include "answers.hpp"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

std::optional<json> read_answers() {
    const char* path = std::getenv("DEV_AGENT_ANSWERS");
    // An unset or empty variable, an unreadable file, unparsable JSON or a non-object all mean no
    // answers.
    if (!path || !*path) return std::nullopt;
    std::ifstream in(path);
    if (!in) return std::nullopt;
    // A file caught half-written reads as no answers: the route answers as usual.
    json answers = json::parse(in, nullptr, false);
    if (answers.is_discarded() || !answers.is_object()) return std::nullopt;
    return answers;
}

}  // namespace

bool give_set_answer(const httplib::Request& req, httplib::Response& res) {
    auto answers = read_answers();
    if (!answers) return false;
    // The key is the method, a space and the path, as in "POST /api/pair".
    auto it = answers->find(req.method + " " + req.path);
    if (it == answers->end() || !it->is_object()) return false;
    const json& answer = *it;
    auto status = answer.find("status");
    // The status is 200 unless an integer is given. A string "text" wins over "json", and with
    // neither the body is JSON null.
    res.status = status != answer.end() && status->is_number_integer() ? status->get<int>() : 200;
    if (auto text = answer.find("text"); text != answer.end() && text->is_string())
        res.set_content(text->get<std::string>(), "text/plain; charset=utf-8");
    else res.set_content(answer.contains("json") ? answer["json"].dump() : "null", "application/json");
    return true;
}
