#include "pieces.h"

// For processors that run one thread at a time (the ARMv5 and ARMv6 boards of an armel build):
// threads would only add code, so every file streams.
bool convertInPieces(Emojizer &, int, const char *, Output &) { return true; }
bool convertInPieces(Demojizer &, int, const char *, Output &) { return true; }
