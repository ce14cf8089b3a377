/*
 * Builds the form post to the SMS gateway, the JSON post to the redeem service and the link to the
 * payment page. Addresses and the gateway key are asked from StaticStrings at each call, so
 * nothing is kept here between calls. SendOtpSms wraps SendSms, which keeps the gateway's answer
 * as plain text, while Redeem reads its JSON with the shared tolerant readers.
 */
#include "OutsideServices.h"

#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace backend {

using eng::net::HttpMethod;
using eng::net::HttpRequest;
using nlohmann::json;

std::string SmsGatewayUrl() { return StaticStrings::SmsGatewayURL(); }

std::string SmsGatewayKey() {
  std::string key = StaticStrings::Deployment().smsGatewayKey;
  eng::Log::AddSecret(key);
  return key;
}

std::string RedeemUrl() { return StaticStrings::RedeemURL(); }

eng::Reply<TextAnswer> SendSms(const std::string& numbers, const std::string& message) {
  return CallText<TextAnswer>(
      FormPost(SmsGatewayUrl(),
               {{"apikey", SmsGatewayKey()}, {"numbers", numbers}, {"sender", "QORVAX"}, {"message", message}}),
      [](TextAnswer& a, const std::string& body) { a.text = body; });
}

std::string OtpMessage(const std::string& code) {
  return "Hii Ludouser Your OTP Is " + code + " Please Enter & Login LudoGame";
}

eng::Reply<TextAnswer> SendOtpSms(const std::string& numbers, const std::string& code) {
  // Registered before the message is built, so the code is already a known secret when the call
  // starts.
  eng::Log::AddSecret(code);
  return SendSms(numbers, OtpMessage(code));
}

eng::Reply<RedeemAnswer> Redeem(const std::string& code) {
  HttpRequest r;
  r.method = HttpMethod::PostJson;
  r.url = RedeemUrl();
  // A code typed with bytes that are not UTF-8 is sent with those bytes replaced, not refused.
  r.json = json{{"redeem_code", code}, {"user_id", PlayerId()}}.dump(-1, ' ', false, json::error_handler_t::replace);
  return CallJson<RedeemAnswer>(std::move(r), [](RedeemAnswer& a, const json& j) {
    a.status = Text(j, "status");
    // Going through Text lets the amount arrive as a number or a string: 250, 250.0 and "250" all
    // give 250, and "12.5" gives 12.
    a.amount = TolerantInt(Text(j, "amount"));
    // Text gives "" for an absent key as well, so presence is tested first to keep "no message"
    // apart from an empty one.
    if (j.contains("message")) a.message = Text(j, "message");
  });
}

std::string PaymentPageAddress(const std::string& amount) {
  auto& prefs = eng::prefs();
  return WithQuery(StaticStrings::paymentURl + "cashfree/payment", {{"Player_ID", PlayerId()},
                                                                    {"amount", amount},
                                                                    {"name", ReadPrefText(prefs, PrefKeys::g_name)},
                                                                    {"email", ReadPrefText(prefs, PrefKeys::g_email)}});
}

}  // namespace backend
