// The client side of the event-stream fan-out benchmark (bench/server/realtime): opens N event
// streams on one korvala-server over 127.0.0.1 (a few reading threads, each with its own epoll), waits until every one has had
// its first "put", reads the server's resident memory, then makes W writes that every stream
// listens to and measures, for each stream and write, the time from just before the write was sent
// to the frame's arrival. Prints the figures as "key value" lines. Bounded in time: gives up after
// --limit-seconds.
//
//   db_fanout --port P --pid SERVER_PID --token T --admin-key K [--streams 10000] [--writes 20] [--readers 4]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int port = 0;
  int pid = 0;
  std::string token;
  std::string adminKey;
  int streams = 10000;
  int writes = 20;
  int limitSeconds = 180;
};

// Scans the process's status file word by word; the number after the "VmRSS:" key is its resident
// memory in kB. Gives -1 when the file can't be read or has no such key.
long RssKb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (in >> key) {
    if (key == "VmRSS:") {
      long kb = 0;
      in >> kb;
      return kb;
    }
  }
  return -1;
}

// Gives a loopback socket, or -1 on failure. For a non-blocking socket EINPROGRESS counts as
// success: the handshake is still running, and the reader's first EPOLLOUT tells that it ended.
// TCP_NODELAY sends small requests at once, so Nagle's delay doesn't enter the measured times.
int Connect(int port, bool nonBlocking) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Main sets fd before adding the socket to an epoll; from then on just the one reader thread that
// owns that epoll changes the stream, so its fields need no lock.
struct Stream {
  int fd = -1;
  bool sent = false;     // the request is out
  bool ready = false;    // the first put has arrived
  bool closed = false;
  std::string in;        // bytes not yet matched
  int nextWrite = 0;     // the write whose frame this stream waits for
};

// A blocking keep-alive connection for the writes.
struct Writer {
  int fd = -1;
  // Opens the connection at the first call and keeps it for later ones. True means a complete
  // reply with status 200. The body is read to its end too, as bytes left over would be taken for
  // the start of the next reply.
  bool Put(int port, const std::string& target, const std::string& body) {
    if (fd < 0) fd = Connect(port, false);
    if (fd < 0) return false;
    std::string req = "PUT " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body;
    if (send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) return false;
    std::string reply;
    char buf[4096];
    while (true) {
      auto end = reply.find("\r\n\r\n");
      if (end != std::string::npos) {
        auto at = reply.find("Content-Length: ");
        std::size_t length = at == std::string::npos ? 0 : std::stoul(reply.substr(at + 16));
        // Header end, the 4 bytes of the blank line, then the body: with the headers ending at 80
        // and a length of 2, the reply is whole at 86 bytes.
        if (reply.size() >= end + 4 + length) return reply.rfind("HTTP/1.1 200", 0) == 0;
      }
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      reply.append(buf, static_cast<std::size_t>(n));
    }
  }
};

// Nearest-rank percentile, 0 for no values. Sorts the caller's vector in place, so its original
// order is lost. For 20 values and p = 0.5 the index is int(0.5 * 19 + 0.5) = 10, the eleventh
// smallest.
double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

// One reading thread: its own epoll over its share of the streams.
struct Reader {
  int ep = -1;
  std::vector<Stream*> streams;
  // Sized before the threads start and appended to by this reader's thread alone; main reads it
  // after the join.
  std::vector<std::vector<double>> latencies;  // per write
  // Atomic because main polls these counts while the thread is running.
  std::atomic<int> ready{0};
  std::atomic<int> closed{0};
};

int main(int argc, char** argv) {
  Options o;
  int readers = 4;
  // Arguments are taken as key and value pairs; an unknown key is skipped together with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--port") o.port = std::atoi(v.c_str());
    else if (k == "--pid") o.pid = std::atoi(v.c_str());
    else if (k == "--token") o.token = v;
    else if (k == "--admin-key") o.adminKey = v;
    else if (k == "--streams") o.streams = std::atoi(v.c_str());
    else if (k == "--writes") o.writes = std::atoi(v.c_str());
    else if (k == "--limit-seconds") o.limitSeconds = std::atoi(v.c_str());
    else if (k == "--readers") readers = std::max(1, std::atoi(v.c_str()));
  }
  if (o.port <= 0 || o.pid <= 0 || o.token.empty() || o.adminKey.empty()) {
    std::fprintf(stderr, "usage: db_fanout --port P --pid PID --token T --admin-key K [--streams N] [--writes W] [--readers R]\n");
    return 2;
  }
  // One deadline covers both the opening of the streams and the writes.
  const auto deadline = Clock::now() + std::chrono::seconds(o.limitSeconds);
  const std::string request = "GET /db/depnumber.json?auth=" + o.token +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n";
  long rssBefore = RssKb(o.pid);

  // Sized once and never grown: the readers find streams by index while main is still connecting
  // others.
  std::vector<Stream> streams(static_cast<std::size_t>(o.streams));
  std::vector<std::unique_ptr<Reader>> pool;
  for (int r = 0; r < readers; ++r) {
    // Held by pointer because the atomics make a Reader immovable, and each thread keeps its
    // address.
    pool.push_back(std::make_unique<Reader>());
    pool.back()->ep = epoll_create1(EPOLL_CLOEXEC);
    pool.back()->latencies.resize(static_cast<std::size_t>(o.writes));
  }
  std::vector<Clock::time_point> writeStart(static_cast<std::size_t>(o.writes));
  std::vector<std::atomic<int>> reached(static_cast<std::size_t>(o.writes));
  std::atomic<int> writesSent{0};
  std::atomic<bool> stop{false};
  std::vector<std::string> markers;
  // The quotes are part of the marker, so that "seq-1" isn't found inside "seq-10".
  for (int w = 0; w < o.writes; ++w) markers.push_back("\"seq-" + std::to_string(w) + "\"");

  // Runs on the reader's thread: drains the socket, gets past the first put, then matches the
  // writes' markers in order. The time passed in was taken before the bytes were read.
  auto onReadable = [&](Reader& rd, Stream& s, Clock::time_point now) {
    char buf[8192];
    while (true) {
      ssize_t n = recv(s.fd, buf, sizeof buf, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        if (!s.closed) {
          s.closed = true;
          ++rd.closed;
          // Without the removal, epoll would report the hang-up again at every wait. The
          // descriptor itself stays open until the end of main.
          epoll_ctl(rd.ep, EPOLL_CTL_DEL, s.fd, nullptr);
        }
        return;
      }
      if (n < 0) break;
      s.in.append(buf, static_cast<std::size_t>(n));
    }
    if (!s.ready) {
      auto at = s.in.find("event: put\ndata: ");
      if (at != std::string::npos && s.in.find("\n\n", at) != std::string::npos) {
        s.ready = true;
        ++rd.ready;
        // Drops the first put before any marker is looked for: it may carry a value left by an
        // earlier run, which would pass for a delivery.
        s.in.erase(0, s.in.find("\n\n", at) + 2);
      }
    }
    // Pairs with the release store in main: once write w is counted here, writeStart[w] is visible
    // as well.
    int sent = writesSent.load(std::memory_order_acquire);
    // One read may bring the frames of several writes, so this goes on until a marker is missing.
    // A marker cut in two stays in the buffer until its rest arrives.
    while (s.ready && s.nextWrite < sent) {
      auto w = static_cast<std::size_t>(s.nextWrite);
      auto at = s.in.find(markers[w]);
      if (at == std::string::npos) break;
      rd.latencies[w].push_back(std::chrono::duration<double, std::milli>(now - writeStart[w]).count());
      reached[w].fetch_add(1);
      s.in.erase(0, at + markers[w].size());
      ++s.nextWrite;
    }
    if (s.in.size() > 65536) s.in.erase(0, s.in.size() - 4096);  // keep-alives and such
  };

  std::vector<std::thread> threads;
  for (auto& reader : pool) {
    threads.emplace_back([&, rd = reader.get()] {
      std::vector<epoll_event> events(512);
      while (!stop.load()) {
        // The 20 ms timeout lets an idle thread notice the stop flag.
        int n = epoll_wait(rd->ep, events.data(), static_cast<int>(events.size()), 20);
        for (int i = 0; i < n; ++i) {
          auto now = Clock::now();  // per socket: the time its bytes are taken
          Stream& s = streams[events[static_cast<std::size_t>(i)].data.u32];
          if (s.closed) continue;
          // The first EPOLLOUT means the connection is up, so the request goes out now. Interest
          // then narrows to EPOLLIN, because a level-triggered EPOLLOUT would fire on nearly every
          // wait.
          if (!s.sent && (events[static_cast<std::size_t>(i)].events & EPOLLOUT)) {
            send(s.fd, request.data(), request.size(), MSG_NOSIGNAL);
            s.sent = true;
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.u32 = events[static_cast<std::size_t>(i)].data.u32;
            epoll_ctl(rd->ep, EPOLL_CTL_MOD, s.fd, &ev);
          }
          if (events[static_cast<std::size_t>(i)].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) onReadable(*rd, s, now);
        }
      }
    });
  }
  auto total = [&](auto field) {
    int sum = 0;
    for (auto& r : pool) sum += ((*r).*field).load();
    return sum;
  };

  // Open in steps, so that the server's listen queue never overflows.
  auto openStart = Clock::now();
  int opened = 0;
  while (opened < o.streams && Clock::now() < deadline) {
    int batch = std::min(200, o.streams - opened);
    for (int k = 0; k < batch; ++k) {
      Stream& s = streams[static_cast<std::size_t>(opened)];
      s.fd = Connect(o.port, true);
      if (s.fd < 0) {
        std::fprintf(stderr, "connect failed at %d: %s\n", opened, std::strerror(errno));
        // The threads must be joined before any return: destroying a joinable std::thread ends the
        // program, and they use main's locals.
        stop = true;
        for (auto& t : threads) t.join();
        return 1;
      }
      epoll_event ev{};
      ev.events = EPOLLOUT | EPOLLIN;
      ev.data.u32 = static_cast<uint32_t>(opened);
      // Streams are dealt out in turn: with 4 readers, stream 5 goes to reader 1. The index in
      // data.u32 leads the reader back to its stream.
      epoll_ctl(pool[static_cast<std::size_t>(opened % readers)]->ep, EPOLL_CTL_ADD, s.fd, &ev);
      ++opened;
    }
    // Lets about 400 streams be pending before the next batch: after 600 opened, it waits until
    // 200 are ready or closed. Closed ones count so that a lost stream can't hold up the opening.
    while (total(&Reader::ready) + total(&Reader::closed) < opened - 400 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  while (total(&Reader::ready) + total(&Reader::closed) < o.streams && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  double openSeconds = std::chrono::duration<double>(Clock::now() - openStart).count();
  int ready = total(&Reader::ready);
  // The later figures are per requested stream, so a partial opening ends the run.
  if (ready < o.streams) {
    std::fprintf(stderr, "only %d of %d streams opened (%d closed)\n", ready, o.streams, total(&Reader::closed));
    stop = true;
    for (auto& t : threads) t.join();
    return 1;
  }
  // Let the server settle before its memory is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  long rssAfter = RssKb(o.pid);

  // The writes: one every 250 ms, each waited for at every stream (or the deadline).
  Writer writer;
  std::vector<double> ackMs;
  for (int w = 0; w < o.writes && Clock::now() < deadline; ++w) {
    std::string target = "/db/depnumber/settings.json?admin_key=" + o.adminKey;
    std::string body = "{\"BkashNumber\":\"seq-" + std::to_string(w) + "\",\"NagadNumber\":\"01700000003\"}";
    // The order matters: the start time is stored first, then the count is released, then the
    // request is sent. A frame can reach a reader before the writer has its reply, and must
    // already find its write counted.
    writeStart[static_cast<std::size_t>(w)] = Clock::now();
    writesSent.store(w + 1, std::memory_order_release);
    if (!writer.Put(o.port, target, body)) {
      std::fprintf(stderr, "write %d failed\n", w);
      stop = true;
      for (auto& t : threads) t.join();
      return 1;
    }
    // Write 0's time includes opening the writer's connection.
    ackMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - writeStart[static_cast<std::size_t>(w)]).count());
    // A closed stream can't deliver any more, so it counts towards the total: with 3 of 10000
    // closed, 9997 arrivals end the wait.
    while (reached[static_cast<std::size_t>(w)].load() + total(&Reader::closed) < o.streams && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  // After the joins the latency lists can be read without a lock.
  stop = true;
  for (auto& t : threads) t.join();
  // Fewer than asked for if the deadline came first; the sums below cover just the writes made.
  int writesMade = writesSent.load();

  std::vector<double> all;
  std::vector<double> lastPerWrite;  // the time until a write had reached every stream
  std::size_t delivered = 0;
  for (int w = 0; w < writesMade; ++w) {
    double last = 0;
    for (auto& r : pool) {
      auto& l = r->latencies[static_cast<std::size_t>(w)];
      delivered += l.size();
      all.insert(all.end(), l.begin(), l.end());
      for (double x : l) last = std::max(last, x);
    }
    lastPerWrite.push_back(last);
  }
  int closedCount = total(&Reader::closed);
  std::printf("streams %d\n", o.streams);
  std::printf("readers %d\n", readers);
  std::printf("open_seconds %.2f\n", openSeconds);
  std::printf("writes %d\n", writesMade);
  std::printf("deliveries %zu of %zu\n", delivered, static_cast<std::size_t>(writesMade) * static_cast<std::size_t>(o.streams));
  std::printf("dropped_streams %d\n", closedCount);
  std::printf("write_ack_p50_ms %.2f\n", Percentile(ackMs, 0.5));
  std::printf("delivery_p50_ms %.2f\n", Percentile(all, 0.5));
  std::printf("delivery_p99_ms %.2f\n", Percentile(all, 0.99));
  std::printf("delivery_max_ms %.2f\n", all.empty() ? 0.0 : *std::max_element(all.begin(), all.end()));
  std::printf("all_reached_p50_ms %.2f\n", Percentile(lastPerWrite, 0.5));
  std::printf("server_rss_before_kb %ld\n", rssBefore);
  std::printf("server_rss_after_kb %ld\n", rssAfter);
  // Memory growth shared over the streams: 100000 kB more for 10000 streams is 10240 bytes each.
  std::printf("bytes_per_stream %.0f\n", static_cast<double>(rssAfter - rssBefore) * 1024.0 / o.streams);
  for (auto& s : streams)
    if (s.fd >= 0) close(s.fd);
  // Success needs every write at every stream: 20 writes to 10000 streams must give 200000
  // deliveries.
  return delivered == static_cast<std::size_t>(writesMade) * static_cast<std::size_t>(o.streams) ? 0 : 1;
}
