#pragma once

#include <cstring>
#include <string>

namespace aidl::vendor::zelvo::hardware::tp {

// The text a device wrote into a buffer: up to its first NUL, never past the buffer's end.
inline std::string BoundedText(const char* buffer, size_t size) {
    return std::string(buffer, strnlen(buffer, size));
}

}  // namespace aidl::vendor::zelvo::hardware::tp
