/*
 * Hands each input from libFuzzer unchanged to the program reader.
 */
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/reader/programReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    runProgram(data, size);
    return 0;
}
