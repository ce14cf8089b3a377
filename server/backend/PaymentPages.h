// The HTML of the hosted payment page's local counterpart: the order form, its result pages
// and the small pages the links of the remote configuration point at. Every value shown is
// HTML-escaped.
#pragma once

#include <cstdint>
#include <string>

namespace korvala {

std::string PaymentFormPage(const std::string& gameName, const std::string& orderId, std::int64_t amount,
                            const std::string& name, const std::string& email);
std::string PaymentResultPage(bool success);
std::string PaymentRefusedPage(const std::string& reason);
std::string InfoPage(const std::string& title, const std::string& text);

}  // namespace korvala
