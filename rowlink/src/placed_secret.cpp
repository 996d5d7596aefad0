/*
 * Overwrites the secret in place, first in whole copies of the carrier, then in a partial one
 * ending the text.
 */
#include "placed_secret.h"

#include <algorithm>
#include <cstring>

namespace rowlink {
namespace {

constexpr char kMask = '*';

}  // namespace

void MaskPlacedSecret(char* text, const PlacedSecret& placed) {
    const std::string_view carrier = placed.carrier;
    // An empty carrier would match forever without advancing, and its size less one would wrap.
    if (carrier.empty() || placed.at + placed.length > carrier.size())
        return;
    const std::string_view whole(text);
    for (std::size_t found = whole.find(carrier); found != std::string_view::npos;
         found = whole.find(carrier, found + carrier.size()))
        std::memset(text + found + placed.at, kMask, placed.length);
    // A message cut short may end inside an echo of the carrier.
    for (std::size_t kept = std::min(whole.size(), carrier.size() - 1); kept > placed.at; --kept) {
        if (whole.substr(whole.size() - kept) == carrier.substr(0, kept)) {
            // With carrier PWD={abc}, at 5 and length 3, a text ending in PWD={ab matches at kept
            // 7, so 2 bytes are masked.
            std::memset(text + whole.size() - kept + placed.at, kMask,
                        std::min(placed.length, kept - placed.at));
            break;
        }
    }
}

}  // namespace rowlink
