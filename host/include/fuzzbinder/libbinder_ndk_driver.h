// The binder fuzzing driver of libbinder_random_parcel, declared as Android has it and defined
// nowhere on the host (Debian has no such library): the host build compiles
// fuzz/service/ServiceFuzzer.cpp against it to keep that source building, and links nothing.
#pragma once

#include <android/binder_ibinder.h>
#include <fuzzer/FuzzedDataProvider.h>

namespace android {

// Sends transactions made from provider's data to binder until the data runs out.
void fuzzService(AIBinder* binder, FuzzedDataProvider&& provider);

}  // namespace android
