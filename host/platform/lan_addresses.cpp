/*
 * Filters a list of IPv4 numbers, reorders it and only then turns it into text, so every
 * comparison works on host-order integers.
 */
#include "host/platform/lan_addresses.h"

#include <algorithm>

namespace host {

namespace {

bool inBlock(unsigned long address, unsigned long block, int prefix) {
  const unsigned long mask = prefix == 0 ? 0 : (0xffffffffUL << (32 - prefix)) & 0xffffffffUL;
  return (address & mask) == block;
}

bool isPrivate(unsigned long address) {
  return inBlock(address, 0x0a000000UL, 8) || inBlock(address, 0xac100000UL, 12) ||
         inBlock(address, 0xc0a80000UL, 16);
}

std::string dotted(unsigned long address) {
  return std::to_string((address >> 24) & 0xff) + "." + std::to_string((address >> 16) & 0xff) +
         "." + std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}

}  // namespace

std::vector<std::string> OrderReachable(const std::vector<unsigned long>& addresses) {
  std::vector<unsigned long> kept;
  for (unsigned long address : addresses) {
    if (address == 0 || inBlock(address, 0x7f000000UL, 8) || inBlock(address, 0xa9fe0000UL, 16))
      continue;
    if (std::find(kept.begin(), kept.end(), address) == kept.end()) kept.push_back(address);
  }
  std::stable_partition(kept.begin(), kept.end(), isPrivate);
  std::vector<std::string> texts;
  for (unsigned long address : kept) texts.push_back(dotted(address));
  return texts;
}

}  // namespace host
