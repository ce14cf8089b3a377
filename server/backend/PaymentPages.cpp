/*
 * Builds complete HTML documents as strings and holds no state. Every page goes through one shared
 * shell, which escapes the title but inserts the body as it stands, so each builder escapes its
 * own values before joining them. The order form also carries a return address, but only one that
 * passes the loopback check.
 */
#include "PaymentPages.h"

#include "Values.h"

#include <string_view>

namespace korvala {

namespace {

// `body` is raw markup: a caller must already have escaped any outside value in it.
std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" + HtmlEscape(title) + "</title>"
         "<style>body{font-family:sans-serif;max-width:28em;margin:2em auto;padding:0 1em}"
         "button{font-size:1.1em;padding:.5em 1.5em;margin:.3em}</style></head><body>\n" +
         body + "\n</body></html>\n";
}

}  // namespace

bool IsLoopbackReturn(const std::string& url) {
  std::string_view rest = url;
  bool host = false;
  for (std::string_view prefix : {"http://127.0.0.1:", "http://[::1]:"})
    if (rest.substr(0, prefix.size()) == prefix) {
      rest.remove_prefix(prefix.size());
      host = true;
      break;
    }
  if (!host) return false;
  std::size_t digits = 0;
  long port = 0;
  // Six digits are enough to see that a port is too large, and the cap keeps `port` from
  // overflowing on a long run of digits.
  while (digits < rest.size() && digits < 6 && rest[digits] >= '0' && rest[digits] <= '9')
    port = port * 10 + (rest[digits++] - '0');
  // The digit count is tested first, so `rest[0]` is never read from an empty view. Refusing a
  // leading zero rules out port 0 and forms such as "080".
  if (digits == 0 || rest[0] == '0' || port > 65535) return false;
  rest.remove_prefix(digits);
  // One slash and 32 digits: the exact length leaves no room for a query, a fragment or a further
  // path.
  if (rest.size() != 33 || rest[0] != '/') return false;
  for (char c : rest.substr(1))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// One `amount` serves as both coins and rupees, so 50 is shown as "50 coins (50 ₹)".
std::string PaymentFormPage(const std::string& gameName, const std::string& orderId, std::int64_t amount,
                            const std::string& name, const std::string& email, const std::string& returnUrl) {
  // Both forms carry the order and, when the client asked for it, where its result pages are.
  std::string hidden = "<input type=\"hidden\" name=\"order\" value=\"" + HtmlEscape(orderId) + "\">";
  // An empty or refused address is left out without an error, and the form then posts the order
  // alone.
  if (IsLoopbackReturn(returnUrl))
    hidden += "<input type=\"hidden\" name=\"return_url\" value=\"" + HtmlEscape(returnUrl) + "\">";
  // The forms post next to this page ("pay", "cancel"); the server answers with a redirect to
  // the success or failure page.
  std::string body = "<h1>" + HtmlEscape(gameName) + " coins</h1>\n"
                     "<p>Amount: <b id=\"amount\">" + std::to_string(amount) + "</b> coins (" + std::to_string(amount) +
                     " \u20b9)</p>\n"
                     "<p>Name: " + HtmlEscape(name) + "<br>E-mail: " + HtmlEscape(email) + "</p>\n"
                     "<form method=\"post\" action=\"pay\">" + hidden +
                     "<button type=\"submit\" id=\"pay\">Pay</button></form>\n"
                     "<form method=\"post\" action=\"cancel\">" + hidden +
                     "<button type=\"submit\" id=\"cancel\">Cancel</button></form>";
  return Page("Payment", body);
}

std::string PaymentResultPage(bool success) {
  return success ? Page("Payment successful", "<h1>Payment successful</h1><p>The coins are in your account.</p>")
                 : Page("Payment failed", "<h1>Payment failed</h1><p>No money was taken.</p>");
}

std::string PaymentRefusedPage(const std::string& reason) {
  return Page("Payment", "<h1>Payment not possible</h1><p>" + HtmlEscape(reason) +
                             "</p><p><a href=\"/pay//payment/failed\">Back</a></p>");
}

std::string InfoPage(const std::string& title, const std::string& text) {
  return Page(title, "<h1>" + HtmlEscape(title) + "</h1><p>" + HtmlEscape(text) + "</p>");
}

std::string TextPage(const std::string& title, const std::vector<std::string>& paragraphs) {
  std::string body = "<h1>" + HtmlEscape(title) + "</h1>";
  for (const auto& p : paragraphs) body += "<p>" + HtmlEscape(p) + "</p>";
  return Page(title, body);
}

}  // namespace korvala
