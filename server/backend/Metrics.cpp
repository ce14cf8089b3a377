/*
 * Collects counters and histograms while the server works and writes them out in the Prometheus
 * text format. A route gets an index from RouteIndex once, and RecordRequest uses that index to
 * count each reply and its duration without taking a lock. RecordBatch does the same for database
 * commits. Text reads the live atomics while others may be adding to them, so one output is not an
 * exact snapshot of a single moment. It reads routes_ without the mutex too, as RecordRequest
 * does, so routes must be added before either runs concurrently.
 */
#include "Metrics.h"

#include <cstdio>

namespace korvala {

namespace {

std::string Number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// Upper bounds in seconds, from 0.1 ms to 10 s. They must ascend, because Observe stops at the
// first bound that is not below the value.
std::vector<double> LatencyBounds() {
  return {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
}

}  // namespace

// One counter more than there are bounds: the last takes values above them all. Its size is read
// from bounds_, so the class must declare bounds_ before counts_.
Histogram::Histogram(std::vector<double> bounds)
    : bounds_(std::move(bounds)), counts_(new std::atomic<std::uint64_t>[bounds_.size() + 1]) {
  for (std::size_t i = 0; i <= bounds_.size(); ++i) counts_[i].store(0);
}

void Histogram::Observe(double value) {
  std::size_t i = 0;
  while (i < bounds_.size() && value > bounds_[i]) ++i;
  counts_[i].fetch_add(1, std::memory_order_relaxed);
  count_.fetch_add(1, std::memory_order_relaxed);
  // The sum is kept in whole microseconds so that an integer atomic can hold it; the fraction is
  // cut off, and the value must not be negative.
  sumMicros_.fetch_add(static_cast<std::uint64_t>(value * 1e6), std::memory_order_relaxed);
}

// Buckets are written cumulatively, as the format requires. For batches of 1, 3 and 3 requests,
// the lines for bounds 1, 2 and 4 show 1, 1 and 3, +Inf shows 3, and the sum is 7.
void Histogram::Write(std::string& out, const std::string& name, const std::string& labels) const {
  std::uint64_t cumulative = 0;
  std::string sep = labels.empty() ? "" : ",";
  for (std::size_t i = 0; i < bounds_.size(); ++i) {
    cumulative += counts_[i].load(std::memory_order_relaxed);
    out += name + "_bucket{" + labels + sep + "le=\"" + Number(bounds_[i]) + "\"} " + std::to_string(cumulative) + "\n";
  }
  cumulative += counts_[bounds_.size()].load(std::memory_order_relaxed);
  out += name + "_bucket{" + labels + sep + "le=\"+Inf\"} " + std::to_string(cumulative) + "\n";
  // Bucket lines need braces for "le" even without labels; the sum and count lines leave them out
  // when there are none.
  std::string braces = labels.empty() ? "" : "{" + labels + "}";
  out += name + "_sum" + braces + " " + Number(static_cast<double>(sumMicros_.load()) / 1e6) + "\n";
  out += name + "_count" + braces + " " + std::to_string(count_.load()) + "\n";
}

Metrics::Route::Route(std::string n) : name(std::move(n)), latency(LatencyBounds()) {}

Metrics::Metrics()
    : batchSize_({1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024}),
      commitTime_({0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.5, 1}) {}

// Asking again for a known name returns the same index, so callers with one name share their
// counters. Entries are only appended here, which keeps earlier indexes valid, and the unique_ptr
// keeps each Route in place when the vector grows.
int Metrics::RouteIndex(const std::string& route) {
  std::lock_guard<std::mutex> lock(routesMutex_);
  for (std::size_t i = 0; i < routes_.size(); ++i)
    if (routes_[i]->name == route) return static_cast<int>(i);
  routes_.push_back(std::make_unique<Route>(route));
  return static_cast<int>(routes_.size() - 1);
}

void Metrics::RecordRequest(int routeIndex, int status, double seconds) {
  // An index outside the list, such as -1, is ignored.
  if (routeIndex < 0 || routeIndex >= static_cast<int>(routes_.size())) return;
  Route& r = *routes_[static_cast<std::size_t>(routeIndex)];
  // Everything below 400 counts as ok, so a 302 redirect appears under the code "2xx" in Text.
  auto& counter = status >= 500 ? r.serverError : status >= 400 ? r.clientError : r.ok;
  counter.fetch_add(1, std::memory_order_relaxed);
  r.latency.Observe(seconds);
}

void Metrics::RecordBatch(std::size_t requests, double commitSeconds) {
  batchSize_.Observe(static_cast<double>(requests));
  commitTime_.Observe(commitSeconds);
}

std::string Metrics::Text() const {
  std::string out;
  out += "# HELP korvala_http_requests_total Requests answered, by route and status class.\n";
  out += "# TYPE korvala_http_requests_total counter\n";
  for (const auto& r : routes_) {
    std::string l = "route=\"" + r->name + "\"";
    out += "korvala_http_requests_total{" + l + ",code=\"2xx\"} " + std::to_string(r->ok.load()) + "\n";
    out += "korvala_http_requests_total{" + l + ",code=\"4xx\"} " + std::to_string(r->clientError.load()) + "\n";
    out += "korvala_http_requests_total{" + l + ",code=\"5xx\"} " + std::to_string(r->serverError.load()) + "\n";
  }
  out += "# HELP korvala_http_request_duration_seconds Time from a complete request to its reply, by route.\n";
  out += "# TYPE korvala_http_request_duration_seconds histogram\n";
  // A second pass over the routes, because the format wants all lines of one metric together under
  // its HELP and TYPE lines.
  for (const auto& r : routes_) r->latency.Write(out, "korvala_http_request_duration_seconds", "route=\"" + r->name + "\"");
  out += "# HELP korvala_http_open_connections Connections open now.\n";
  out += "# TYPE korvala_http_open_connections gauge\n";
  out += "korvala_http_open_connections " + std::to_string(open_.load()) + "\n";
  out += "# HELP korvala_http_refused_connections_total Connections closed at once because the limit was reached.\n";
  out += "# TYPE korvala_http_refused_connections_total counter\n";
  out += "korvala_http_refused_connections_total " + std::to_string(refused_.load()) + "\n";
  out += "# HELP korvala_http_refused_requests_total Requests refused for their size, count of headers or time.\n";
  out += "# TYPE korvala_http_refused_requests_total counter\n";
  out += "korvala_http_refused_requests_total " + std::to_string(refusedRequests_.load()) + "\n";
  out += "# HELP korvala_db_batch_requests Requests committed together in one write transaction.\n";
  out += "# TYPE korvala_db_batch_requests histogram\n";
  batchSize_.Write(out, "korvala_db_batch_requests", "");
  out += "# HELP korvala_db_commit_seconds Time of one group commit, durable on disk.\n";
  out += "# TYPE korvala_db_commit_seconds histogram\n";
  commitTime_.Write(out, "korvala_db_commit_seconds", "");
  // Without a callback the whole metric is left out rather than reported as 0. The callback
  // returns the main file's size first, then the log's.
  if (dbSize_) {
    auto [main, wal] = dbSize_();
    out += "# HELP korvala_db_size_bytes Size of the database file and of its write-ahead log.\n";
    out += "# TYPE korvala_db_size_bytes gauge\n";
    out += "korvala_db_size_bytes{file=\"main\"} " + std::to_string(main) + "\n";
    out += "korvala_db_size_bytes{file=\"wal\"} " + std::to_string(wal) + "\n";
  }
  if (openStreams_) {
    out += "# HELP korvala_db_streams_open Open event streams of the realtime database.\n";
    out += "# TYPE korvala_db_streams_open gauge\n";
    out += "korvala_db_streams_open " + std::to_string(openStreams_()) + "\n";
  }
  out += "# HELP korvala_db_streams_dropped_total Event streams closed because their reader fell too far behind.\n";
  out += "# TYPE korvala_db_streams_dropped_total counter\n";
  out += "korvala_db_streams_dropped_total " + std::to_string(droppedStreams_.load()) + "\n";
  return out;
}

}  // namespace korvala
