#pragma once
// Network tools answered as result items: addresses and public identity, adapters and busiest
// peers, DNS records, reachability (ICMP echo, else a TCP probe). Each call works on fresh
// snapshots; all are thread-safe.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/item.hpp"
#include "core/json.hpp"
#include "os/http_client.hpp"
#include "os/network.hpp"
#include "os/ping.hpp"
#include "tools/system_records.hpp"

namespace tulvo {

/// The non-loopback IPv4 addresses of the interfaces (IPv4-mapped IPv6 forms as dotted IPv4).
std::vector<std::string> localIPv4Addresses(const std::vector<os::NetInterface>& ifaces);
/// "aa:bb:cc:00:11:22"; empty for no address.
std::string formatHardwareAddress(const std::vector<uint8_t>& mac);

/// Fills the public fields from an ip-geolocation answer ("ip", "city", "country_name", "org").
void applyGeoAnswer(NetworkInfo& info, const std::string& body);
/// The English name of an ISO 3166 two-letter code ("NO" → "Norway"); other text as it is.
std::string countryName(const std::string& code);

/// Host name, local addresses, and the public identity from `ipGeoBase` + "/json/" (a request
/// of at most `geoLimit`, waited for a second longer on a background task; a late answer is
/// dropped).
NetworkInfo getNetworkInfo(os::Network& net, const std::string& hostname,
                           std::shared_ptr<os::HttpClient> http, const std::string& ipGeoBase,
                           std::chrono::milliseconds geoLimit = std::chrono::seconds(3));
/// The network items of an info record and the interfaces (addresses, public IP, ISP, host,
/// adapters).
std::vector<Item> networkItems(const NetworkInfo& info,
                               const std::vector<os::NetInterface>& ifaces);

/// Adapters that are up with their link speed, then the five busiest remote peers.
std::vector<Item> getNetworkStats(os::Network& net);
/// Addresses, mail exchangers, name servers and TXT records of a name; never empty.
std::vector<Item> dnsLookup(os::Network& net, const std::string& name);
/// One item: an ICMP echo of the host's first IPv4 address (else its first address), three
/// seconds; where ICMP cannot be sent (`pinger` null or unavailable), and for "host:port", a TCP
/// probe of port 80, then 443 (or that port), three seconds each, labelled as such. A refused
/// connection is the host answering.
std::vector<Item> pingHost(os::Network& net, os::Pinger* pinger, const std::string& host);

}  // namespace tulvo
