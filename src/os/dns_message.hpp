#pragma once
// Reading the answer section of a DNS reply (RFC 1035 wire format), for resolvers that hand
// back raw messages. Bounds are checked on every read: a short or looping message is an error.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tulvo::os {

enum class DnsType : uint16_t { kA = 1, kNS = 2, kCNAME = 5, kMX = 15, kTXT = 16, kAAAA = 28 };

struct DnsAnswer {
  DnsType type = DnsType::kA;
  std::string name;      // owner name, with its final "."
  std::string text;      // A/AAAA numeric; NS/CNAME/MX host with final "."; TXT strings joined
  int preference = 0;    // MX only
};

/// Answers of the reply whose type is `want` (other records, CNAME chains included, skipped).
Result<std::vector<DnsAnswer>> parseDnsAnswers(std::string_view message, DnsType want);

}  // namespace tulvo::os
