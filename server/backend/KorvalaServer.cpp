#include "KorvalaServer.h"

#include <filesystem>

namespace korvala {

namespace {

// The data folder must exist before the database opens in it.
const std::string& Prepared(const std::string& dataDir) {
  std::filesystem::create_directories(dataDir);
  return dataDir;
}

}  // namespace

KorvalaServer::KorvalaServer(ServerConfig config, const std::string& dataDir)
    : config_(std::move(config)),
      dataDir_(Prepared(dataDir)),
      db_(dataDir_ + "/korvala.db"),
      pictures_(dataDir_ + "/pictures"),
      accounts_(db_, config_, pictures_),
      wallet_(db_, config_),
      history_(db_, config_),
      sms_(config_.sms, dataDir_ + "/sms-outbox.jsonl"),
      redeem_(db_, config_),
      services_{config_, accounts_, wallet_, history_, sms_, redeem_, pictures_, log_} {
  log_.OpenFile(dataDir_ + "/korvala-server.log");
  log_.AddSecret(config_.sms.apiKey);
  log_.AddSecret(config_.adminKey);
  for (const auto& [code, amount] : config_.redeem.codes) log_.AddSecret(code);

  CreateSchema(db_);

  http_.new_task_queue = [threads = config_.threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  http_.set_payload_max_length(config_.maxBodyBytes);
  http_.set_read_timeout(10, 0);
  http_.set_write_timeout(10, 0);
  InstallErrorHandling(http_, log_);
  RegisterRoutes(http_, services_);
}

int KorvalaServer::Bind(const std::string& host, int port) {
  if (port == 0) return http_.bind_to_any_port(host);
  return http_.bind_to_port(host, port) ? port : -1;
}

bool KorvalaServer::Run() {
  log_.Line("serving " + std::to_string(config_.redeem.codes.size()) + " redeem codes, data in " + dataDir_);
  return http_.listen_after_bind();
}

void KorvalaServer::Stop() { http_.stop(); }

}  // namespace korvala
