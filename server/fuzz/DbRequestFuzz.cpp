// libFuzzer target for what the realtime database reads from a request: the first line of the
// input is a request target ("/db/<path>.json"), the rest a write's JSON body. The path and body
// parsers must refuse what they do not accept without crashing, reading out of bounds or looping,
// and what they accept must keep their promises: valid keys only, nesting within the limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backend/DbPath.h"
#include "backend/DbStreams.h"

namespace {

using nlohmann::json;

std::size_t Depth(const json& v) {
  if (!v.is_object()) return 0;
  std::size_t deepest = 0;
  for (const auto& [key, child] : v.items()) {
    if (!korvala::db::IsValidKey(key)) std::abort();
    deepest = std::max(deepest, Depth(child));
  }
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t eol = input.find('\n');
  std::string_view target = input.substr(0, eol);
  std::string_view body = eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1);

  korvala::db::Limits limits;
  limits.maxBodyBytes = 16 * 1024;
  limits.maxDepth = 16;
  limits.maxLeaves = 1000;
  auto path = korvala::db::ParsePath(target, limits.maxDepth);
  if (path) {
    if (path->size() > limits.maxDepth) std::abort();
    for (const auto& key : *path)
      if (!korvala::db::IsValidKey(key)) std::abort();
  }
  std::size_t at = path ? path->size() : 0;
  auto value = korvala::db::ParseBody(body, at, limits);
  if (value && at + Depth(*value) > limits.maxDepth) std::abort();
  auto patch = korvala::db::ParsePatch(body, at, limits);
  if (patch && !patch->is_object()) std::abort();

  // The frames a listener above, at and below the written path is sent.
  if (path && value) {
    korvala::db::Event event{"put", *path, *value};
    korvala::db::Path listen;
    for (std::size_t n = 0; n <= path->size() + 1; ++n) {
      if (auto change = korvala::db::EventFor(listen, event)) (void)korvala::db::Frame(change->first, change->second);
      listen.push_back(n < path->size() ? (*path)[n] : std::string("child"));
    }
    if (patch) {
      korvala::db::Event patched{"patch", *path, *patch};
      (void)korvala::db::EventFor({}, patched);
    }
  }
  return 0;
}
