// The files of the controller page, carried inside the host at build time:
// the page's HTML, style and script, the grown-up's page, and the creature
// sprite sheets the display draws. Nothing is read from disk at run time.
#pragma once

#include <span>
#include <string_view>

namespace host {

struct WebAsset {
  std::string_view path;  // as requested, e.g. "/controller.js" or "/sprites/sparkit.png"
  std::span<const unsigned char> bytes;
  bool grownUpOnly = false;  // served only to the PC itself
};

// Every embedded file, in a fixed order.
std::span<const WebAsset> WebAssets();
// The file served at exactly `path`, or null.
const WebAsset* FindWebAsset(std::string_view path);
// The species a child may start as (those that are nobody's evolution), as
// a JSON array of keys whose sheets are among the assets.
std::string_view StarterSpeciesJson();

}  // namespace host
