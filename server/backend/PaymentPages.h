// The HTML of the hosted payment page's local counterpart: the order form, its result pages
// and the small pages the links of the remote configuration point at. Every value shown is
// HTML-escaped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvala {

// `returnUrl`: where the result pages are, when the client that opened the page asked for its own
// (see IsLoopbackReturn); empty for this server's own result pages.
std::string PaymentFormPage(const std::string& gameName, const std::string& orderId, std::int64_t amount,
                            const std::string& name, const std::string& email, const std::string& returnUrl = {});
// A desktop client opens the page in the system browser and learns the end from the browser landing
// on an address of its own: "http://127.0.0.1:PORT/<32 lower-case hex>" (or "[::1]"). Nothing else
// is accepted as a place to send the browser, so the page can never redirect anywhere else.
bool IsLoopbackReturn(const std::string& url);
std::string PaymentResultPage(bool success);
std::string PaymentRefusedPage(const std::string& reason);
std::string InfoPage(const std::string& title, const std::string& text);
// A page of a heading and paragraphs (the terms, the privacy notice).
std::string TextPage(const std::string& title, const std::vector<std::string>& paragraphs);

}  // namespace korvala
