#pragma once
// Answers a test has set for given routes, so that the stand-in can give any
// answer at all: DEV_AGENT_ANSWERS names a JSON file, read anew at every
// request, that maps "METHOD /path" to {"status": n, "json": value} or
// {"status": n, "text": "body"}. Routes it does not name are served as usual.
#include <httplib.h>

// True when the file has an answer for the request and it was given.
bool give_set_answer(const httplib::Request& req, httplib::Response& res);
