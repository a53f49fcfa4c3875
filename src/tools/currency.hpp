#pragma once
// Currency conversion with exchange rates against the US dollar, fetched from the configured
// exchange-rate service and cached for 30 minutes in memory.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/item.hpp"
#include "core/result.hpp"
#include "os/http_client.hpp"

namespace tulvo {

/// Units of each currency per US dollar.
using RatesMap = std::map<std::string, double, std::less<>>;

struct CurrencyConversion {
  std::string from;    // upper-case code
  std::string to;      // upper-case code
  std::string result;  // formatCurrencyResult(value)
  double amount = 0;
  double rate = 0;  // units of `to` per unit of `from`
  double value = 0;
  /// Set when the query is a conversion of two supported codes but no rate could be had
  /// (offline with nothing cached, a malformed answer, a pair the service lacks); the other
  /// numbers are then empty. The page shows it as a failure, never as an answer.
  std::string error;
};

/// Name of a supported currency ("USD" → "US Dollar"), or nothing for the other codes.
std::optional<std::string> currencyName(std::string_view code);

/// 1000 or more: two decimals; 1 or more: four; below: six (trailing zeros kept).
std::string formatCurrencyResult(double v);

/// The currency item: "<result> <TO>", desc "<amount> <FROM> → <TO>", extra "Currency".
Item currencyItem(const CurrencyConversion& c);

/// One per process (held by the dispatcher's owner). Thread-safe: the cache is read under a
/// shared lock and replaced under the exclusive lock; the request itself runs without a lock,
/// so concurrent stale queries may each fetch and the last to finish wins.
class CurrencyConverter {
 public:
  static constexpr std::chrono::minutes kCacheTtl{30};
  static constexpr std::chrono::milliseconds kTimeout{5000};

  /// `baseUrl` answers the service address at the time of each fetch (exchangeRateUrl of the
  /// live settings), e.g. "https://open.er-api.com".
  CurrencyConverter(std::shared_ptr<os::HttpClient> http, std::shared_ptr<const Clock> clock,
                    std::function<std::string()> baseUrl);

  /// "<amount> <code> to|in|as|= <code>" for two supported codes; nothing otherwise. When no
  /// rate can be had the answer carries `error`. Unsupported codes or a zero amount never touch the
  /// network. May block up to kTimeout while fetching.
  std::optional<CurrencyConversion> tryCurrency(std::string_view query);

  /// Rate of `to` per unit of `from` (upper-case codes).
  Result<double> getRate(std::string_view from, std::string_view to);

  /// The cached map while fresh; otherwise a fetch. A failed request answers the old map,
  /// however old; a malformed answer is an error and leaves the cache as it was.
  Result<std::shared_ptr<const RatesMap>> fetchRates();

 private:
  std::shared_ptr<os::HttpClient> http_;
  std::shared_ptr<const Clock> clock_;
  std::function<std::string()> baseUrl_;

  mutable std::shared_mutex mu_;
  std::shared_ptr<const RatesMap> rates_;  // null until the first successful fetch
  Clock::MonoTime fetchedAt_{};
};

}  // namespace tulvo
