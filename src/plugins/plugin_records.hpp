#pragma once
// The plugin manifests as the page receives them (GetPlugins, GetJSPlugins).
#include <string>
#include <vector>

#include "core/record.hpp"

namespace tulvo {

/// A script plugin's plugin.json, as GetPlugins answers it.
struct PluginManifest {
  std::string name;
  std::string description;
  std::string keyword;
  std::string icon;
  std::string author;   // left out when empty
  std::string version;  // left out when empty
  std::string command;
  bool operator==(const PluginManifest&) const = default;
};
constexpr auto recordDef(const PluginManifest*) {
  using M = PluginManifest;
  return record<M>("PluginManifest", field("name", &M::name), field("description", &M::description),
                   field("keyword", &M::keyword), field("icon", &M::icon),
                   field("author", &M::author, Presence::omitEmpty),
                   field("version", &M::version, Presence::omitEmpty),
                   field("command", &M::command));
}

/// A page plugin's plugin.json, as GetJSPlugins answers it.
struct JSPluginManifest {
  std::string name;
  std::string id;  // the folder's name unless given
  std::string icon;
  std::string description;
  std::vector<std::string> keywords;
  bool hasView = false;
  std::string version;
  std::string main = "index.js";
  std::string view = "view.html";
  std::string iconData;  // the icon file's picture as base64, when "icon" names one; else left out
  bool operator==(const JSPluginManifest&) const = default;
};
constexpr auto recordDef(const JSPluginManifest*) {
  using M = JSPluginManifest;
  return record<M>("JSPluginManifest", field("name", &M::name), field("id", &M::id),
                   field("icon", &M::icon), field("description", &M::description),
                   field("keywords", &M::keywords), field("hasView", &M::hasView),
                   field("version", &M::version), field("main", &M::main), field("view", &M::view),
                   field("iconData", &M::iconData, Presence::omitEmpty));
}

}  // namespace tulvo
