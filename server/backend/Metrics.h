// The operator's figures, served as Prometheus text on GET /metrics: requests and their
// latencies per route, open connections, group-commit batch sizes and the database's size.
// Counting is lock-free (relaxed atomics); routes are registered before serving starts.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korvala {

// A histogram with fixed bucket bounds; Observe is thread-safe.
class Histogram {
 public:
  explicit Histogram(std::vector<double> bounds);
  void Observe(double value);
  // Prometheus lines "<name>_bucket{<labels>le=...} n", "_sum", "_count".
  void Write(std::string& out, const std::string& name, const std::string& labels) const;

 private:
  std::vector<double> bounds_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> counts_;  // one per bound, plus +Inf
  std::atomic<std::uint64_t> count_{0};
  std::atomic<std::uint64_t> sumMicros_{0};  // values are kept in millionths
};

class Metrics {
 public:
  Metrics();

  // The index of a route name (registering it the first time); call before serving.
  int RouteIndex(const std::string& route);
  void RecordRequest(int routeIndex, int status, double seconds);

  void ConnectionOpened() { open_.fetch_add(1, std::memory_order_relaxed); }
  void ConnectionClosed() { open_.fetch_sub(1, std::memory_order_relaxed); }
  void ConnectionRefused() { refused_.fetch_add(1, std::memory_order_relaxed); }
  void RequestRefused() { refusedRequests_.fetch_add(1, std::memory_order_relaxed); }
  std::int64_t OpenConnections() const { return open_.load(std::memory_order_relaxed); }

  void RecordBatch(std::size_t requests, double commitSeconds);
  // Reads the database size (bytes of the main file and of the WAL) when the figures are served.
  void SetDatabaseSize(std::function<std::pair<std::int64_t, std::int64_t>()> size) { dbSize_ = std::move(size); }

  // The realtime database's event streams: how many are open (read when the figures are served)
  // and how many were dropped for a reader that fell too far behind.
  void SetOpenStreams(std::function<std::int64_t()> count) { openStreams_ = std::move(count); }
  void StreamDropped() { droppedStreams_.fetch_add(1, std::memory_order_relaxed); }

  std::string Text() const;

 private:
  struct Route {
    std::string name;
    std::atomic<std::uint64_t> ok{0}, clientError{0}, serverError{0};
    Histogram latency;
    explicit Route(std::string n);
  };
  std::mutex routesMutex_;
  std::vector<std::unique_ptr<Route>> routes_;
  std::atomic<std::int64_t> open_{0};
  std::atomic<std::uint64_t> refused_{0};
  std::atomic<std::uint64_t> refusedRequests_{0};
  Histogram batchSize_;
  Histogram commitTime_;
  std::function<std::pair<std::int64_t, std::int64_t>()> dbSize_;
  std::function<std::int64_t()> openStreams_;
  std::atomic<std::uint64_t> droppedStreams_{0};
};

}  // namespace korvala
