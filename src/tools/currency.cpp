#include "tools/currency.hpp"

#include <re2/re2.h>

#include <mutex>

#include "core/json.hpp"
#include "core/strutil.hpp"
#include "core/user_error.hpp"
#include "tools/calc.hpp"
#include "tools/converter.hpp"

namespace tulvo {

namespace {

struct CurrencyRow {
  const char* code;
  const char* name;
};

constexpr CurrencyRow kCurrencies[] = {
    {"USD", "US Dollar"},          {"EUR", "Euro"},
    {"GBP", "British Pound"},      {"JPY", "Japanese Yen"},
    {"CHF", "Swiss Franc"},        {"CAD", "Canadian Dollar"},
    {"AUD", "Australian Dollar"},  {"NZD", "New Zealand Dollar"},
    {"CNY", "Chinese Yuan"},       {"HKD", "Hong Kong Dollar"},
    {"SGD", "Singapore Dollar"},   {"SEK", "Swedish Krona"},
    {"NOK", "Norwegian Krone"},    {"DKK", "Danish Krone"},
    {"KRW", "South Korean Won"},   {"INR", "Indian Rupee"},
    {"RUB", "Russian Ruble"},      {"BRL", "Brazilian Real"},
    {"ZAR", "South African Rand"}, {"MXN", "Mexican Peso"},
    {"PLN", "Polish Zloty"},       {"THB", "Thai Baht"},
    {"TRY", "Turkish Lira"},       {"TWD", "Taiwan Dollar"},
    {"CZK", "Czech Koruna"},       {"HUF", "Hungarian Forint"},
    {"ILS", "Israeli Shekel"},     {"PHP", "Philippine Peso"},
    {"IDR", "Indonesian Rupiah"},  {"MYR", "Malaysian Ringgit"},
    {"AED", "UAE Dirham"},         {"SAR", "Saudi Riyal"},
    {"GEL", "Georgian Lari"},      {"UAH", "Ukrainian Hryvnia"},
    {"KZT", "Kazakhstani Tenge"},  {"AZN", "Azerbaijani Manat"},
    {"AMD", "Armenian Dram"},      {"BYN", "Belarusian Ruble"},
    {"UZS", "Uzbekistani Som"},    {"BTC", "Bitcoin"},
    {"ETH", "Ethereum"},
};
static_assert(std::size(kCurrencies) == 41);

// The rates object of the service's answer; any other shape is an error.
Result<RatesMap> parseRates(const std::string& body) {
  auto parsed = parseJsonBounded(body);
  if (!parsed) return fail("invalid JSON in rates response");
  const json& j = *parsed;
  if (!j.is_object()) return fail("rates response is not an object");
  RatesMap rates;
  auto it = j.find("rates");
  if (it != j.end() && !it->is_null()) {
    if (!it->is_object()) return fail("rates is not an object");
    for (auto& [code, v] : it->items()) {
      if (!v.is_number()) return fail("rate of " + code + " is not a number");
      rates[code] = v.get<double>();
    }
  }
  if (rates.empty()) return fail("empty rates response");
  return rates;
}

}  // namespace

std::optional<std::string> currencyName(std::string_view code) {
  for (const auto& c : kCurrencies)
    if (code == c.code) return std::string(c.name);
  return std::nullopt;
}

std::string formatCurrencyResult(double v) {
  if (v >= 1000) return formatFixed(v, 2);
  if (v >= 1) return formatFixed(v, 4);
  return formatFixed(v, 6);
}

Item currencyItem(const CurrencyConversion& c) {
  return Item{c.result + " " + c.to,
              formatShortNumber(c.amount) + " " + c.from + " \u2192 " + c.to,
              c.result,
              "convert",
              "calc",
              "Currency",
              ""};
}

CurrencyConverter::CurrencyConverter(std::shared_ptr<os::HttpClient> http,
                                     std::shared_ptr<const Clock> clock,
                                     std::function<std::string()> baseUrl)
    : http_(std::move(http)), clock_(std::move(clock)), baseUrl_(std::move(baseUrl)) {}

Result<std::shared_ptr<const RatesMap>> CurrencyConverter::fetchRates() {
  std::shared_ptr<const RatesMap> cached;
  {
    std::shared_lock lock(mu_);
    cached = rates_;
    if (cached && clock_->monotonic() - fetchedAt_ < kCacheTtl) return cached;
  }
  if (!http_) return fail("network unavailable");
  auto resp = http_->get(baseUrl_() + "/v6/latest/USD", kTimeout);
  if (!resp) {
    if (cached) return cached;  // stale rates beat none while offline
    return fail("network unavailable: " + resp.error());
  }
  auto parsed = parseRates(resp->body);
  if (!parsed) return fail(parsed.error());
  auto fresh = std::make_shared<const RatesMap>(std::move(*parsed));
  std::unique_lock lock(mu_);
  rates_ = fresh;
  fetchedAt_ = clock_->monotonic();
  return fresh;
}

Result<double> CurrencyConverter::getRate(std::string_view from, std::string_view to) {
  auto rates = fetchRates();
  if (!rates) return fail(rates.error());
  auto lookup = [&](std::string_view code) -> std::optional<double> {
    if (code == "USD") return 1.0;
    auto it = (*rates)->find(code);
    if (it == (*rates)->end()) return std::nullopt;
    return it->second;
  };
  auto f = lookup(from), t = lookup(to);
  if (!f || !t) return fail("unknown currency pair " + std::string(from) + "/" + std::string(to));
  if (*f == 0) return fail("zero rate for " + std::string(from));
  return *t / *f;
}

std::optional<CurrencyConversion> CurrencyConverter::tryCurrency(std::string_view query) {
  static const RE2 pattern(
      R"((?i)^([\d.]+)\s*([a-zA-Z]{3})\s+(?:to|into|in|as|=)\s+([a-zA-Z]{3})$)");
  std::string amount, from, to;
  if (!RE2::FullMatch(trim(query), pattern, &amount, &from, &to)) return std::nullopt;
  auto x = parseDecimal(amount);
  if (!x || !(*x > 0)) return std::nullopt;
  CurrencyConversion c;
  c.from = toUpperAscii(from);
  c.to = toUpperAscii(to);
  if (!currencyName(c.from) || !currencyName(c.to)) return std::nullopt;
  c.amount = *x;
  auto rate = getRate(c.from, c.to);
  if (!rate) {
    c.error = userFailure("currency", rate.error());  // the row's words; the log keeps the rest
    return c;
  }
  c.rate = *rate;
  c.value = *rate * *x;
  c.result = formatCurrencyResult(c.value);
  return c;
}

}  // namespace tulvo
