/*
 * Passes each fuzz input to the payment history reader, returning zero.
 */
#include "Readers.h"
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::History(data, size);
  return 0;
}
