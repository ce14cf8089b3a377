// Small helpers shared by the handlers: reading form fields and writing replies.
#pragma once

#include <optional>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace korvala {

// A field of a form POST (url-encoded body), of the query string, or a text part of a
// multipart body; empty when absent.
std::string Field(const httplib::Request& req, const std::string& name);
std::optional<std::string> OptionalField(const httplib::Request& req, const std::string& name);

void ReplyJson(httplib::Response& res, const nlohmann::json& body, int status = 200);
void ReplyText(httplib::Response& res, const std::string& body, int status = 200);
void ReplyHtml(httplib::Response& res, const std::string& body, int status = 200);

}  // namespace korvala
