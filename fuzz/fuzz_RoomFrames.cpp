/*
 * Hands each libFuzzer input, unchanged, to fuzz::RoomFrames and reports it as handled.
 */
#include "Readers.h"
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RoomFrames(data, size);
  return 0;
}
