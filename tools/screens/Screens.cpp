// Takes a screenshot of every screen of the client against local services, for the pictures in
// docs/screens/. It starts korvala-server and the room service on free ports in temporary folders
// (as the end-to-end tests do), drives headless clients through the automation protocol (a new
// device on the start screen and through the Google stand-in, one that signed in before, a
// registered player on the menu and in an offline match) and saves each frame downscaled as a
// small PNG.
//
//   build/bin/korvala_screens docs/screens/after            # every screen
//   build/bin/korvala_screens OUT --only menu,board         # some of them
//   build/bin/korvala_screens OUT --scale 2                 # 360 x 640 instead of 240 x 427
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BrokerProcess.h"
#include "Client.h"
#include "RoomsProcess.h"
#include "ServerProcess.h"
#include "ServerTools.h"
#include "platform/sdl/Frontend.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// --- small PNG output ---------------------------------------------------------------------------

void Chunk(std::string& out, const char* type, const std::string& data) {
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 0xFF);
  };
  be32(uint32_t(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// An 8-bit RGB PNG, each row with the Paeth filter (flat and gradient areas compress well).
bool WriteRgbPng(const fs::path& path, int w, int h, const std::vector<uint8_t>& rgb) {
  std::string raw;
  raw.reserve(size_t(h) * (size_t(w) * 3 + 1));
  const size_t stride = size_t(w) * 3;
  for (int y = 0; y < h; ++y) {
    raw += char(4);
    const uint8_t* row = &rgb[size_t(y) * stride];
    const uint8_t* up = y > 0 ? row - stride : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      int a = i >= 3 ? row[i - 3] : 0, b = up ? up[i] : 0, c = (up && i >= 3) ? up[i - 3] : 0;
      int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      int pred = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
      raw += char(uint8_t(row[i] - pred));
    }
  }
  uLongf len = compressBound(uLong(raw.size()));
  std::string z(len, '\0');
  if (compress2(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()),
                uLong(raw.size()), 9) != Z_OK)
    return false;
  z.resize(len);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  for (uint32_t v : {uint32_t(w), uint32_t(h)})
    for (int s = 24; s >= 0; s -= 8) ihdr += char((v >> s) & 0xFF);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", "");
  std::ofstream f(path, std::ios::binary);
  f << png;
  return bool(f);
}

// The frame averaged over `scale` x `scale` pixel blocks, each channel kept to 5 bits so that the
// file stays small.
bool Downscale(const fs::path& from, const fs::path& to, int scale) {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  if (!eng::sdl::LoadPngPixels(from.string(), w, h, px)) return false;
  const int ow = w / scale, oh = h / scale;
  std::vector<uint8_t> rgb(size_t(ow) * size_t(oh) * 3);
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      uint32_t sum[3] = {0, 0, 0};
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx) {
          uint32_t c = px[size_t(y * scale + dy) * size_t(w) + size_t(x * scale + dx)];
          sum[0] += (c >> 24) & 0xFF;
          sum[1] += (c >> 16) & 0xFF;
          sum[2] += (c >> 8) & 0xFF;
        }
      for (int k = 0; k < 3; ++k) {
        uint32_t v = (sum[k] + uint32_t(scale * scale) / 2) / uint32_t(scale * scale);
        rgb[(size_t(y) * size_t(ow) + size_t(x)) * 3 + size_t(k)] = uint8_t(std::min<uint32_t>(255, (v & 0xF8) | (v >> 5)));
      }
    }
  return WriteRgbPng(to, ow, oh, rgb);
}

// --- driving the clients --------------------------------------------------------------------------

struct Shooter {
  fs::path out, temp;
  int scale = 3;
  std::set<std::string> only;
  int taken = 0, failed = 0;

  bool Wanted(const std::string& name) const { return only.empty() || only.count(name); }

  void Shot(e2e::Client& c, const std::string& name) {
    if (!Wanted(name)) return;
    const fs::path full = temp / (name + ".png");
    auto r = c.Send("screenshot " + full.string());
    if (!r.value("ok", false) || !Downscale(full, out / (name + ".png"), scale)) {
      std::cerr << "screens: " << name << " failed: " << r.dump() << "\n";
      ++failed;
      return;
    }
    std::cout << (out / (name + ".png")).string() << "\n";
    ++taken;
  }
};

bool Ok(e2e::Client& c, const std::string& command) {
  auto r = c.Send(command);
  if (!r.value("ok", false)) std::cerr << "screens: " << command << ": " << r.dump() << "\n";
  return r.value("ok", false);
}

bool Active(e2e::Client& c, const std::string& path) {
  auto o = c.Send("dump " + path)["object"];
  return o.is_object() && o.value("active", false);
}

void Settle(e2e::Client& c, double seconds = 0.5, int rounds = 3) {
  for (int i = 0; i < rounds; ++i) {
    c.Send("net-idle 5");
    c.Send("advance " + std::to_string(seconds));
  }
  c.Send("net-idle 5");
}

std::string CodeSentTo(const ServerProcess& server, const std::string& number) {
  auto out = json::parse(e2e::RunProgram({"curl", "-s", server.baseUrl() + "sms/outbox?numbers=" + number}), nullptr,
                         false);
  if (!out.is_object() || !out.contains("messages") || out["messages"].empty()) return {};
  std::smatch m;
  std::string text = out["messages"].back().value("message", "");
  return std::regex_search(text, m, std::regex("OTP Is (\\d{6}) ")) ? m[1].str() : std::string();
}

// The start screen and the phone road of a new device, up to the name step.
void StartScreens(Shooter& s, const ServerProcess& server, const std::vector<std::string>& common) {
  auto args = common;
  args.insert(args.end(), {"--data", (s.temp / "device-new").string()});
  e2e::Client c(args);
  Settle(c);
  s.Shot(c, "start");
  if (Ok(c, "key Escape down")) {
    c.Send("advance 0.1");
    c.Send("key Escape up");
    c.Send("advance 0.1");
    s.Shot(c, "start-quit");
    Ok(c, "tap ExitNo");
    c.Send("advance 0.1");
  }
  if (!Ok(c, "tap PhoneLoginButton")) return;
  c.Send("advance 0.2");
  s.Shot(c, "phone-number");
  const std::string number = "97" + std::to_string(10000000 + getpid() % 90000000);
  Ok(c, "type MobileNumber " + number);
  Ok(c, "tap GetOTPButton");
  Settle(c);
  s.Shot(c, "phone-code");
  Ok(c, "type OTPInput " + CodeSentTo(server, number));
  Ok(c, "tap VerifyOTPButton");
  Settle(c, 1.0);
  s.Shot(c, "phone-name");
  c.Quit();
}

// A new account made through the Google stand-in: the welcome panel asks for a refer code.
void WelcomeScreen(Shooter& s, const std::vector<std::string>& common) {
  if (!s.Wanted("welcome") && !s.Wanted("another-device")) return;
  auto args = common;
  args.insert(args.end(), {"--data", (s.temp / "device-provider").string()});
  e2e::Client c(args);
  Settle(c);
  if (!Ok(c, "tap GoogleButton")) return;
  Settle(c);
  if (Active(c, "RefererCodePanel")) s.Shot(c, "welcome");
  c.Quit();
  if (!s.Wanted("another-device")) return;
  // The same account from a second device: the backend keeps one device per account.
  auto other = common;
  other.insert(other.end(), {"--data", (s.temp / "device-second").string()});
  e2e::Client d(other);
  Settle(d);
  if (!Ok(d, "tap GoogleButton")) return;
  Settle(d);
  if (Active(d, "DeviceErrorPanel")) s.Shot(d, "another-device");
  d.Quit();
}

// A device that signed in before opens on the splash view while it signs in again.
void SplashScreen(Shooter& s, const std::vector<std::string>& common, const std::string& pid) {
  if (!s.Wanted("splash")) return;
  auto args = common;
  args.insert(args.end(), {"--data", (s.temp / "device-splash").string()});
  {
    e2e::Client first(args);
    Ok(first, "setpref PID text " + pid);
    Ok(first, "setpref LoggedType text phone");
    first.Quit();
  }
  e2e::Client c(args);
  s.Shot(c, "splash");
  c.Quit();
}

// Opens a window with `open` (taps in turn), shoots it, closes it with `close`.
void Window(Shooter& s, e2e::Client& c, const std::string& name, const std::vector<std::string>& open,
            const std::vector<std::string>& close) {
  if (!s.Wanted(name)) return;
  for (auto& t : open)
    if (!Ok(c, "tap " + t)) return;
  Settle(c, 0.3, 2);
  s.Shot(c, name);
  for (auto& t : close) Ok(c, "tap " + t);
  c.Send("advance 0.3");
}

std::string TextOf(e2e::Client& c, const std::string& path) {
  auto o = c.Send("dump " + path)["object"];
  return o.is_object() ? o.value("text", std::string()) : std::string();
}

bool IsRoomCode(const std::string& t) {
  return t.size() == 8 && t.find_first_not_of("0123456789") == std::string::npos;
}

// Waits on real time (the room service and the chat answer on it) until `done`, at most `seconds`.
bool Until(e2e::Client& c, double seconds, const std::function<bool()>& done) {
  for (double t = 0; t < seconds; t += 0.25) {
    if (done()) return true;
    c.Send("wait 0.25");
  }
  return done();
}

// The private tables of the registered player: the code dialog, its failure for a code no room
// has, and the host's waiting room of a four-seat table (its code, share, start and the invite
// controls of the three free seats).
void PrivateScreens(Shooter& s, e2e::Client& c) {
  if (s.Wanted("private-code") || s.Wanted("private-code-failed")) {
    if (Ok(c, "tap PrivateRoom") && Ok(c, "tap JoinWithCode")) {
      Ok(c, "type PrivateCodeInput 4821");
      Settle(c, 0.3, 2);
      s.Shot(c, "private-code");
      if (s.Wanted("private-code-failed")) {
        Ok(c, "type PrivateCodeInput 12345678");
        Ok(c, "tap PrivateCodeJoin");
        Until(c, 10, [&] { return Active(c, "PrivateCodeFailed"); });
        Settle(c, 0.3, 2);
        s.Shot(c, "private-code-failed");
        Ok(c, "tap PrivateCodeFailedClose");
      }
      if (Active(c, "PrivateCodeWindow")) Ok(c, "tap PrivateCodeWindowClose");
      Ok(c, "tap TablesPanelClose");
      c.Send("advance 0.3");
    }
  }
  if (!s.Wanted("private-waiting")) return;
  if (!Ok(c, "tap PrivateRoom") || !Ok(c, "toggle PrivateFourSeats on") || !Ok(c, "tap TableRow0")) return;
  const std::string code = "MenuScene/MatchPlayers/MatchPlayersCard/RoomIDObject/RoomIDText";
  if (Until(c, 15, [&] { return IsRoomCode(TextOf(c, code)); })) {
    Settle(c, 0.5, 2);
    s.Shot(c, "private-waiting");
  } else {
    std::cerr << "screens: no room code (is the room service there?)\n";
    ++s.failed;
  }
  Ok(c, "tap BackMatch");
  Settle(c);
  c.Send("advance 1");
  if (Active(c, "TablesPanel")) Ok(c, "tap TablesPanelClose");
  c.Send("advance 0.3");
}

void MenuScreens(Shooter& s, const std::vector<std::string>& common, const std::string& pid) {
  auto args = common;
  const std::string data = (s.temp / "device-player").string();
  args.insert(args.end(), {"--data", data});
  {
    e2e::Client first(args);
    Ok(first, "setpref PID text " + pid);
    Ok(first, "setpref session_token text " + e2e::SessionOf(pid));
    Ok(first, "setpref N text Nusrat");
    first.Quit();
  }
  args.insert(args.end(), {"--scene", "MenuScene"});
  e2e::Client c(args);
  Settle(c, 1.0, 4);
  s.Shot(c, "menu");
  Window(s, c, "tables-two", {"TwoPlayerOnline"}, {"TablesPanelClose"});
  Window(s, c, "tables-four", {"FourPlayerOnline"}, {"TablesPanelClose"});
  Window(s, c, "tables-private", {"PrivateRoom"}, {"TablesPanelClose"});
  Window(s, c, "fee-screen", {"TwoPlayerOnline", "ChooseFee"}, {"GameConfigurationClose", "TablesPanelClose"});
  Window(s, c, "quick-play", {"QuickPlayButton"}, {"TableSelectClose"});
  if (s.Wanted("matching")) {
    if (Ok(c, "tap TwoPlayerOnline") && Ok(c, "tap TableRow0")) {
      // The room service's answer comes on real time; the seats then fill on game time.
      for (int i = 0; i < 60; ++i) {
        c.Send("wait 0.25");
        if (Active(c, "MatchPlayers")) break;
      }
      c.Send("wait 1");
      c.Send("advance 3");
      s.Shot(c, "matching");
      Ok(c, "tap CancelMatch");
      Settle(c);
      c.Send("advance 1");
      Ok(c, "tap TablesPanelClose");
      c.Send("advance 0.3");
    }
  }
  PrivateScreens(s, c);
  Window(s, c, "wallet", {"WalletButton"}, {"WalletWindowClose"});
  Window(s, c, "deposit", {"WalletButton", "DepositButton"}, {"DepositWindowClose", "WalletWindowClose"});
  Window(s, c, "withdraw", {"WalletButton", "WithdrawButton"}, {"WithdrawWindowClose", "WalletWindowClose"});
  Window(s, c, "redeem", {"WalletButton", "RedeemButton"}, {"RedeemWindowClose", "WalletWindowClose"});
  Window(s, c, "transfer", {"TransferButton"}, {"TransferWindowClose"});
  Window(s, c, "shop", {"ShopButton"}, {"ShopPanelClose"});
  Window(s, c, "history", {"HistoryButton"}, {"HistoryPanelClose"});
  Window(s, c, "leaderboard", {"LeaderboardButton"}, {"LeaderboardPanelClose"});
  Window(s, c, "settings", {"SettingsButton"}, {"SettingsWindowClose"});
  Window(s, c, "profile", {"AvatarFrame"}, {"ProfileWindowClose"});
  Window(s, c, "share", {"InviteButton"}, {"InviteWindowClose"});
  Window(s, c, "contact", {"ContactButton"}, {"ContactWindowClose"});
  Window(s, c, "pass-and-play", {"PassAndPlay"}, {"CloseLocal"});
  Window(s, c, "sign-out", {"SignOutButton"}, {"SignOutDialogNo"});

  if (!s.Wanted("board") && !s.Wanted("finish")) return;
  // An offline match against one computer: the local player's dice and pawns are tapped until
  // the finish window shows.
  if (!Ok(c, "tap PlayComputer2")) return;
  Settle(c, 0.5, 2);
  bool boardShot = false;
  const auto start = std::chrono::steady_clock::now();
  for (int step = 0; step < 20000; ++step) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(90)) break;
    json st = c.Send("state")["match"];
    if (st.is_null()) {
      c.Send("advance 0.2");
      continue;
    }
    if (st.value("over", false)) {
      c.Send("advance 2");
      s.Shot(c, "finish");
      return;
    }
    int out = 0;
    for (auto& seat : st["seats"])
      for (auto& p : seat["pawns"]) out += p.get<int>() > 5 ? 1 : 0;
    if (!boardShot && out >= 3) {
      s.Shot(c, "board");
      boardShot = true;
    }
    const int current = st["current"];
    if (current == st["local"].get<int>()) {
      const int slot = st["seats"][size_t(current)]["slot"];
      if (c.Send("tap Dice" + std::to_string(slot)).value("ok", false)) {
        c.Send("advance 0.6");
        const json pawns = c.Send("dump Pawns");  // kept: the loop reads into it
        for (auto& p : pawns["object"]["children"])
          if (p.value("active", false) && p.value("interactable", false) &&
              c.Send("tap " + p["name"].get<std::string>()).value("ok", false))
            break;
        continue;
      }
      bool tapped = false;
      const json pawns = c.Send("dump Pawns");
      for (auto& p : pawns["object"]["children"])
        if (!tapped && p.value("active", false) && p.value("interactable", false))
          tapped = c.Send("tap " + p["name"].get<std::string>()).value("ok", false);
      if (tapped) continue;
    }
    c.Send("advance 0.5");
  }
  std::cerr << "screens: the offline match did not end in time\n";
  ++s.failed;
}

bool Logged(e2e::Client& c, const std::string& text) {
  const json answer = c.Send("log 3000");  // kept: the loop reads into it
  for (auto& l : answer["lines"])
    if (l.is_string() && l.get<std::string>().find(text) != std::string::npos) return true;
  return false;
}

// Two players signed in on their own devices, both on the chat: the host opens a private table,
// its invite control opens the friends list with the other player online, and the invitation
// sent from there shows on the other player's menu.
void ChatScreens(Shooter& s, const ServerProcess& server, const std::vector<std::string>& common,
                 const std::string& chatUrl) {
  if (!s.Wanted("friends") && !s.Wanted("invitation")) return;
  struct Player {
    std::string id;
    std::unique_ptr<e2e::Client> c;
  } host, guest;
  const std::string tag = std::to_string(getpid());
  for (auto [p, name] : std::initializer_list<std::pair<Player*, const char*>>{{&host, "Rafi"}, {&guest, "Tania"}}) {
    p->id = e2e::RegisterPlayer(server, name, std::string("chat-") + name + "-" + tag + "@example.org");
    if (p->id.empty()) throw std::runtime_error("could not register a chat player");
    auto args = common;
    args.insert(args.end(), {"--data", (s.temp / ("device-" + p->id)).string(), "--set", "chatServiceURL=" + chatUrl});
    p->c = std::make_unique<e2e::Client>(args);
    Ok(*p->c, "setpref PID text " + p->id);
    Ok(*p->c, "setpref session_token text " + e2e::SessionOf(p->id));
    Ok(*p->c, "setpref N text " + std::string(name));
    Ok(*p->c, "tap PlayButton");
  }
  // Both clients run frames while either waits: each one's chat and room traffic goes on.
  auto both = [&](const std::string& cmd) {
    std::thread t([&] { guest.c->Send(cmd); });
    host.c->Send(cmd);
    t.join();
  };
  auto until = [&](double seconds, const std::function<bool()>& done) {
    for (double t = 0; t < seconds; t += 0.25) {
      if (done()) return true;
      both("wait 0.25");
    }
    return done();
  };
  auto& h = *host.c;
  auto& g = *guest.c;
  if (!until(20, [&] { return Logged(h, "Status change for: " + guest.id + " to: 2"); })) {
    std::cerr << "screens: the players did not meet on the chat\n";
    ++s.failed;
    return;
  }
  const std::string code = "MenuScene/MatchPlayers/MatchPlayersCard/RoomIDObject/RoomIDText";
  if (!Ok(h, "tap PrivateRoom") || !Ok(h, "tap TableRow0") ||
      !until(15, [&] { return IsRoomCode(TextOf(h, code)); }) || !Ok(h, "tap InviteToJoin0") ||
      !until(10, [&] { return Active(h, "Invite_" + guest.id); })) {
    std::cerr << "screens: the friends list did not show the other player\n";
    ++s.failed;
    return;
  }
  Settle(h, 0.3, 2);
  s.Shot(h, "friends");
  if (!s.Wanted("invitation")) return;
  Ok(h, "tap Invite_" + guest.id);
  if (!until(10, [&] { return Active(g, "InvitationPanel"); })) {
    std::cerr << "screens: the invitation did not arrive\n";
    ++s.failed;
    return;
  }
  Settle(g, 0.3, 2);
  s.Shot(g, "invitation");
  Ok(g, "tap InvitationReject");
  both("advance 0.5");
  g.Quit();
  h.Quit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: korvala_screens OUTDIR [--scale N] [--only a,b,...]\n";
    return 2;
  }
  Shooter s;
  s.out = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--scale") s.scale = std::clamp(std::stoi(v), 1, 8);
    if (k == "--only") {
      std::stringstream ss(v);
      for (std::string n; std::getline(ss, n, ',');) s.only.insert(n);
    }
  }
  fs::create_directories(s.out);
  s.temp = fs::temp_directory_path() / ("korvala-screens-" + std::to_string(getpid()));
  fs::create_directories(s.temp);
  int rc = 0;
  try {
    // The test config's figures (sign-up bonus 1000, the SMS outbox readable), an account for the
    // Google stand-in to sign in to, and that account kept to its first device.
    // The chat broker, when mosquitto is there, for the friends list and the invitation.
    std::unique_ptr<BrokerProcess> broker;
    if (BrokerProcess::Available()) broker = std::make_unique<BrokerProcess>();
    const json overrides = {{"provider_account",
                           {{"id", "g-screens-" + std::to_string(getpid())},
                            {"email", "screens-" + std::to_string(getpid()) + "@example.org"},
                            {"name", "Provider Player"},
                            {"picture", ""}}},
                           {"provider_moves_device", false}};
    auto serverProcess = broker ? std::make_unique<ServerProcess>(overrides, broker->link())
                                : std::make_unique<ServerProcess>(overrides);
    const ServerProcess& server = *serverProcess;
    std::unique_ptr<e2e::RoomsProcess> rooms;
    if (e2e::RoomsProcess::Available()) rooms = std::make_unique<e2e::RoomsProcess>(0);
    std::vector<std::string> common = {"--seed", "7", "--set", "baseURL=" + server.baseUrl(), "--set",
                                       std::string("smsGatewayKey=") + ServerProcess::kSmsKey};
    if (rooms) common.insert(common.end(), {"--set", "roomServiceURL=" + rooms->url()});
    const std::string pid = e2e::RegisterPlayer(server, "Nusrat", "player-" + std::to_string(getpid()) + "@example.org");
    if (pid.empty()) throw std::runtime_error("could not register the player");
    StartScreens(s, server, common);
    WelcomeScreen(s, common);
    SplashScreen(s, common, pid);
    MenuScreens(s, common, pid);
    if (broker)
      ChatScreens(s, server, common, broker->url());
    else if (s.Wanted("friends") || s.Wanted("invitation"))
      std::cerr << "screens: no chat broker (mosquitto): the friends list and the invitation are not shot\n";
  } catch (const std::exception& ex) {
    std::cerr << "screens: " << ex.what() << "\n";
    rc = 1;
  }
  fs::remove_all(s.temp);
  std::cout << s.taken << " screenshots in " << s.out.string() << (s.failed ? ", some failed" : "") << "\n";
  return rc ? rc : s.failed ? 1 : 0;
}
