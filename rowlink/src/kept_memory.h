// One released piece of memory kept for the next one of its kind, so that a
// request does not allocate again what the last one freed. A piece records
// the bytes allocated for it in its field size. Any thread may take or give
// back at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace rowlink {

// The piece kept in kept when it holds size bytes (one too small is freed),
// else a new one with its size recorded; its contents are not cleared. Null
// when memory is short.
template <typename Piece>
Piece* TakeKept(std::atomic<Piece*>& kept, std::size_t size) {
    Piece* piece = kept.exchange(nullptr);
    if (piece != nullptr && piece->size >= size)
        return piece;
    std::free(piece);
    piece = static_cast<Piece*>(std::malloc(size));
    if (piece != nullptr)
        piece->size = size;
    return piece;
}

// Keeps piece in kept for the next taker, or frees it when one is kept
// already. Under AddressSanitizer none is kept, so that it sees every use of
// a released piece.
template <typename Piece>
void KeepOrFree(std::atomic<Piece*>& kept, Piece* piece) {
#if defined(__SANITIZE_ADDRESS__)
    static_cast<void>(kept);
    std::free(piece);
#else
    Piece* none = nullptr;
    if (!kept.compare_exchange_strong(none, piece))
        std::free(piece);
#endif
}

}  // namespace rowlink
