#include "Http.h"

namespace korvala {

std::optional<std::string> OptionalField(const httplib::Request& req, const std::string& name) {
  if (req.has_param(name)) return req.get_param_value(name);
  if (req.has_file(name)) {
    auto part = req.get_file_value(name);
    if (part.filename.empty()) return part.content;  // a text part, not a file
  }
  return std::nullopt;
}

std::string Field(const httplib::Request& req, const std::string& name) {
  return OptionalField(req, name).value_or(std::string());
}

void ReplyJson(httplib::Response& res, const nlohmann::json& body, int status) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void ReplyText(httplib::Response& res, const std::string& body, int status) {
  res.status = status;
  res.set_content(body, "text/plain; charset=utf-8");
}

void ReplyHtml(httplib::Response& res, const std::string& body, int status) {
  res.status = status;
  res.set_content(body, "text/html; charset=utf-8");
}

}  // namespace korvala
