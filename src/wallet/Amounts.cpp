/*
 * Delegates to the backend's decimal parser; callers check the amount's limits.
 */
#include "wallet/Amounts.h"

#include "backend/ReplyReading.h"

namespace wallet {

std::optional<int> TypedAmount(std::string_view text) { return backend::ParseDecimal(text); }

}  // namespace wallet
