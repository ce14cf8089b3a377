// The outside services the client calls directly over plain HTTP: the SMS gateway that carries the
// one-time sign-in code, the redeem service, and the address of the hosted payment page. Their
// addresses and the gateway key are deployment settings (eng::Settings):
//   smsGatewayURL  default baseURL + "sms/send"
//   smsGatewayKey  no built-in value; the local default comes from the settings file
//   redeemURL      default baseURL + "redeem"
// The gateway key and every code sent through the gateway are registered as log secrets.
#pragma once

#include <optional>
#include <string>

#include "Conventions.h"
#include "Endpoints.h"

namespace backend {

std::string SmsGatewayUrl();
std::string SmsGatewayKey();  // registered with Log::AddSecret when read
std::string RedeemUrl();

// The gateway's "send" call: form POST "apikey" (the key), "numbers", "sender" ("QORVAX"),
// "message". The answer text is only logged by the caller.
eng::Reply<TextAnswer> SendSms(const std::string& numbers, const std::string& message);
// The sign-in message for `code` ("Hii Ludouser Your OTP Is " + code + " Please Enter & Login
// LudoGame"), sent with SendSms; the code becomes a log secret first.
std::string OtpMessage(const std::string& code);
eng::Reply<TextAnswer> SendOtpSms(const std::string& numbers, const std::string& code);

struct RedeemAnswer : Answer {
  std::string status;                  // "success" when the code was accepted
  int amount = 0;                      // tolerant reading: 0 when missing or not a number
  std::optional<std::string> message;  // the refusal text, when the reply has one
};
// Raw JSON POST {"redeem_code": code, "user_id": PID} to the redeem address.
eng::Reply<RedeemAnswer> Redeem(const std::string& code);

// The hosted payment page for a coin pack: paymentURl + "cashfree/payment" + "?Player_ID=" PID +
// "&amount=" amount + "&name=" "g_name" + "&email=" "g_email", each value percent-encoded.
std::string PaymentPageAddress(const std::string& amount);

}  // namespace backend
